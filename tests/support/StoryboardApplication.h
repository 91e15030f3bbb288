#pragma once

#include "support/TestSupport.h"

// The application as the screens find it when they are loaded from the real storyboard: a home
// of its own, the built bundle, the screen classes registered and an AppDelegate as the
// application's delegate, which goes with the fixture. Main thread only.
class StoryboardApplication {
public:
    StoryboardApplication();
    ~StoryboardApplication();
    StoryboardApplication(const StoryboardApplication&) = delete;
    StoryboardApplication& operator=(const StoryboardApplication&) = delete;

private:
    TemporaryHome m_home;
};
