#include "platform/ui/ProgressView.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include <algorithm>
#include <cmath>

namespace {
constexpr int steps = 10000;

// Qt's own interface for a bar reads out the raw step count; a family hears the bar's text.
class ProgressViewAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressViewAccessible(ProgressView* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return bar()->text();
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant&) override {} // read only: the fetch sets it
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    ProgressView* bar() const { return static_cast<ProgressView*>(widget()); }
};

QAccessibleInterface* progressViewInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("ProgressView") || !object->isWidgetType())
        return nullptr;
    return new ProgressViewAccessible(static_cast<ProgressView*>(object));
}
} // namespace

ProgressView::ProgressView(QWidget* parent)
    : QProgressBar(parent) {
    static const bool interfaceInstalled = [] {
        QAccessible::installFactory(progressViewInterface);
        return true;
    }();
    Q_UNUSED(interfaceInstalled);
    setRange(0, steps);
    setValue(0);
    setTextVisible(false);
    setFormat(QStringLiteral("%p %"));
}

void ProgressView::setProgress(float progress) {
    m_progress = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    const int value = int(std::lround(m_progress * steps));
    if (value == this->value())
        return;
    // QProgressBar paints the whole window at once when its bar moves by a chunk; a fetch's
    // reports come in bursts, so the bar waits for the next frame instead, like everything else.
    setUpdatesEnabled(false);
    setValue(value);
    setUpdatesEnabled(true);
}
