#pragma once

#include "platform/ui/ScrollView.h"

// A scroll view whose content fades out towards its top and bottom edges: over the top tenth and
// the bottom twentieth of its visible height. The storyboards make it by its class name.
class FadingScrollView : public ScrollView {
    Q_OBJECT

public:
    explicit FadingScrollView(QWidget* parent = nullptr);

    // Masks the view's layer with a gradient at the visible area of the moment, so that the bands
    // stay at the edges while the content moves under them.
    void layoutSubviews() override;
};
