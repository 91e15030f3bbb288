/*
 * Registers one more page on the shared base class, differing from its siblings in the class name
 * it passes on.
 */
#pragma once

#include "screens/info/ConservationPageViewController.h"

// The conservation page on extinction.
class ExtinctionViewController : public ConservationPageViewController {
public:
    static void registerClass() {
        definePage<ExtinctionViewController>(QStringLiteral("ExtinctionViewController"));
    }

    ExtinctionViewController()
        : ConservationPageViewController("ExtinctionViewController") {}
};
