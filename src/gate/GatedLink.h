#pragma once

#include "app/AppDelegate.h"

#include <QString>

#include <functional>

class ViewController;

// The steps between a press of a button that leaves the application and the opened link, shared
// by every screen that has such a button.
class GatedLink {
public:
    // A screen's `openGatedLink`: while the gate is in force, asks the screen to present the gate
    // and opens nothing, whatever the answer (the next press opens the link); once it has been
    // passed, opens the link at once. `Screen` has the `appDelegate` and `presentParentalGate()`
    // of such a screen.
    template <class Screen> static void openGatedLink(Screen& screen, const QString& link) {
        if (screen.appDelegate->parentalGateEnabled)
            screen.presentParentalGate();
        else
            open(link);
    }

    // Presents a fresh gate's question from `presenter`. Its outcome is only the shared flag: a
    // right answer lifts the gate, and whoever asked reads the flag on the next press, or in
    // `whenJudged`, which runs once an answer has been judged and its result alert closed (never
    // after Cancel).
    static void presentParentalGate(ViewController& presenter,
                                    std::function<void()> whenJudged = {});

    // Hands the link to the desktop's handler; whether anything opens is not looked at.
    static void open(const QString& link);
};
