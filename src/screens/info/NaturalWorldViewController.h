/*
 * Supplies a class name to the shared conservation page, for registration and for construction;
 * the base class does the rest.
 */
#pragma once

#include "screens/info/ConservationPageViewController.h"

// The conservation page on the natural world.
class NaturalWorldViewController : public ConservationPageViewController {
public:
    static void registerClass() {
        definePage<NaturalWorldViewController>(QStringLiteral("NaturalWorldViewController"));
    }

    NaturalWorldViewController()
        : ConservationPageViewController("NaturalWorldViewController") {}
};
