/*
 * Gives the shared conservation page a class name of its own to be registered under, and adds no
 * behaviour.
 */
#pragma once

#include "screens/info/ConservationPageViewController.h"

// The conservation page on the brink.
class BrinkViewController : public ConservationPageViewController {
public:
    static void registerClass() {
        definePage<BrinkViewController>(QStringLiteral("BrinkViewController"));
    }

    BrinkViewController()
        : ConservationPageViewController("BrinkViewController") {}
};
