#include "screens/info/AboutUsViewController.h"

#include "app/AppDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewControllerClass.h"

void AboutUsViewController::registerClass() {
    ViewControllerClass::define<AboutUsViewController>(QStringLiteral("AboutUsViewController"))
        .outlet(QStringLiteral("Scroller"), &AboutUsViewController::Scroller)
        .outlet(QStringLiteral("facebookButton"), &AboutUsViewController::facebookButton)
        .action(QStringLiteral("facebookButtonPressed:"),
                &AboutUsViewController::facebookButtonPressed);
}

AboutUsViewController::AboutUsViewController()
    : appDelegate(AppDelegate::requireShared("AboutUsViewController")) {}

void AboutUsViewController::facebookButtonPressed(Button*) {}
