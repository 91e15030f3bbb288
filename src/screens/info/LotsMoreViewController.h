#pragma once

#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerClass.h"

// The "more" screen: everything on it comes from its scene.
class LotsMoreViewController : public ViewController {
public:
    static void registerClass() {
        ViewControllerClass::define<LotsMoreViewController>(
            QStringLiteral("LotsMoreViewController"));
    }
};
