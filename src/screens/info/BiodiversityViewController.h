/*
 * Registers a page under its own class name; its outlets, actions and behaviour all come from the
 * shared base class.
 */
#pragma once

#include "screens/info/ConservationPageViewController.h"

// The conservation page on biodiversity.
class BiodiversityViewController : public ConservationPageViewController {
public:
    static void registerClass() {
        definePage<BiodiversityViewController>(QStringLiteral("BiodiversityViewController"));
    }

    BiodiversityViewController()
        : ConservationPageViewController("BiodiversityViewController") {}
};
