#pragma once

#include "platform/ui/ViewController.h"

#include <memory>

class AppDelegate;
class Button;

// The "more" screen: everything on it comes from its scene, but for the way into the grown-ups'
// corner, which is behind the parental gate like the links that leave Kel: while the gate is in
// force a press asks its question, and a right answer opens the corner once its result has been
// read; a wrong answer or Cancel leaves the child here. Once passed, the corner opens at once.
class LotsMoreViewController : public ViewController {
public:
    static void registerClass();

    LotsMoreViewController();

    void forGrownUpsButtonPressed(Button* sender);

    std::shared_ptr<AppDelegate> appDelegate;

private:
    void showGrownUpsCorner();
};
