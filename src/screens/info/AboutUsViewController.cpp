/*
 * Ties the scene's names to this screen's scroll view, button and press action, and hands the
 * press to the gate helpers. The press goes through openGatedLink, which gives the helper both
 * this screen and the page's address; presentParentalGate gives it the screen alone.
 */
#include "screens/info/AboutUsViewController.h"

#include "app/AppDelegate.h"
#include "gate/ExternalLinks.h"
#include "gate/GatedLink.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewControllerClass.h"

void AboutUsViewController::registerClass() {
    // The scene finds these members by the strings, so each must match it exactly, the action's
    // colon included.
    ViewControllerClass::define<AboutUsViewController>(QStringLiteral("AboutUsViewController"))
        .outlet(QStringLiteral("Scroller"), &AboutUsViewController::Scroller)
        .outlet(QStringLiteral("facebookButton"), &AboutUsViewController::facebookButton)
        .action(QStringLiteral("facebookButtonPressed:"),
                &AboutUsViewController::facebookButtonPressed);
}

AboutUsViewController::AboutUsViewController()
    : appDelegate(AppDelegate::requireShared("AboutUsViewController")) {}

void AboutUsViewController::facebookButtonPressed(Button*) {
    openGatedLink();
}

void AboutUsViewController::openGatedLink() {
    GatedLink::openGatedLink(*this, facebookPageURL);
}

void AboutUsViewController::presentParentalGate() {
    GatedLink::presentParentalGate(*this);
}
