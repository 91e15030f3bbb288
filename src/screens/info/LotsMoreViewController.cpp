/*
 * Opens the grown-ups' corner from a button, directly or by way of the gate's question. The
 * delegate's parentalGateEnabled flag decides twice: at the press, and again when the gate calls
 * back. Both ways end in showGrownUpsCorner.
 */
#include "screens/info/LotsMoreViewController.h"

#include "app/AppDelegate.h"
#include "gate/GatedLink.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewControllerClass.h"
#include "platform/ui/Window.h"

void LotsMoreViewController::registerClass() {
    ViewControllerClass::define<LotsMoreViewController>(QStringLiteral("LotsMoreViewController"))
        .action(QStringLiteral("forGrownUpsButtonPressed:"),
                &LotsMoreViewController::forGrownUpsButtonPressed);
}

LotsMoreViewController::LotsMoreViewController()
    : appDelegate(AppDelegate::requireShared("LotsMoreViewController")) {}

void LotsMoreViewController::forGrownUpsButtonPressed(Button*) {
    if (!appDelegate->parentalGateEnabled) {
        showGrownUpsCorner();
        return;
    }
    // The gate may outlast this screen, so the callback holds it weakly and does nothing once it
    // has gone.
    GatedLink::presentParentalGate(
        *this, [weakSelf = std::weak_ptr<ViewController>(shared_from_this())] {
            const auto self = std::static_pointer_cast<LotsMoreViewController>(weakSelf.lock());
            // The flag is read afresh here: while it is still set, the corner stays closed.
            if (self && !self->appDelegate->parentalGateEnabled)
                self->showGrownUpsCorner();
        });
}

void LotsMoreViewController::showGrownUpsCorner() {
    // Outside a window there is nothing to push onto, and the request is dropped.
    if (Window* shownIn = window())
        shownIn->pushViewController(Storyboard::mainStoryboard().instantiateViewController(
            QStringLiteral("GrownUpsViewController")));
}
