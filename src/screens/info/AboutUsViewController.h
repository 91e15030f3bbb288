#pragma once

#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

#include <memory>

class AppDelegate;
class Button;
class ScrollView;

// The about screen: its content in a scroll view, and the gated link to the story's social page.
class AboutUsViewController : public ViewController {
public:
    static void registerClass();

    AboutUsViewController();

    void facebookButtonPressed(Button* sender);
    // Opens the social page once the parental gate has been passed; asks the gate's question
    // until then.
    void openGatedLink();
    void presentParentalGate();

    Outlet<ScrollView> Scroller;
    Outlet<Button> facebookButton;
    std::shared_ptr<AppDelegate> appDelegate;
};
