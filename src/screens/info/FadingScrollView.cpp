#include "screens/info/FadingScrollView.h"

#include "platform/ui/Color.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Layer.h"

FadingScrollView::FadingScrollView(QWidget* parent)
    : ScrollView(parent) {}

void FadingScrollView::layoutSubviews() {
    ScrollView::layoutSubviews();
    const QColor transparent = colorWithWhite(0.0, 0.0);
    const QColor opaque = colorWithWhite(0.0, 1.0);

    const auto container = Layer::layer();
    container->setFrame(bounds());

    // At x = 0 in the container, which already sits at the bounds: placed at the bounds' own x,
    // a view scrolled sideways would show nothing in its leftmost part.
    const auto gradient = GradientLayer::layer();
    gradient->setFrame(QRectF(0, 0, bounds().width(), bounds().height()));
    gradient->setColors({transparent, opaque, opaque, transparent});
    gradient->setLocations({0.0f, 0.1f, 0.95f, 1.0f});
    container->addSublayer(gradient);

    layer().setMask(container);
}
