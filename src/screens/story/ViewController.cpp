#include "screens/story/ViewController.h"

#include "app/AppDelegate.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewControllerClass.h"

namespace story {

void ViewController::registerClass() {
    ViewControllerClass::define<ViewController>(QStringLiteral("ViewController"))
        .outlet(QStringLiteral("progressView"), &ViewController::progressView)
        .action(QStringLiteral("playChapter:"), &ViewController::playChapter)
        .action(QStringLiteral("facebookButtonPressed:"), &ViewController::facebookButtonPressed)
        .action(QStringLiteral("newPartOutNowButtonPressed:"),
                &ViewController::newPartOutNowButtonPressed);
}

ViewController::ViewController()
    : appDelegate(AppDelegate::requireShared("ViewController")) {}

void ViewController::playChapter(Button*) {}

void ViewController::facebookButtonPressed(Button*) {}

void ViewController::newPartOutNowButtonPressed(Button*) {}

} // namespace story
