#pragma once

#include "platform/ui/ScrollView.h"

// The scroll view of the conservation pages, made by the storyboards by its class name. For now
// it scrolls like any other; its faded edges come with its own layout pass.
class FadingScrollView : public ScrollView {
    Q_OBJECT

public:
    explicit FadingScrollView(QWidget* parent = nullptr);
};
