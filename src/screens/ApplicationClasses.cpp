/*
 * Fills the registries by which the application loop and the storyboards find classes by name. The
 * delegate is registered as a factory, the screens each through their own registerClass, and the
 * scroll view in the registry of view classes. It has to run before the first of these names is
 * looked up.
 */
#include "screens/ApplicationClasses.h"

#include "app/AppDelegate.h"
#include "gate/GatedClose.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ViewClassRegistry.h"
#include "screens/grownups/GrownUpsViewController.h"
#include "screens/info/AboutUsViewController.h"
#include "screens/info/BiodiversityViewController.h"
#include "screens/info/BrinkViewController.h"
#include "screens/info/ExtinctionViewController.h"
#include "screens/info/FadingScrollView.h"
#include "screens/info/LotsMoreViewController.h"
#include "screens/info/NaturalWorldViewController.h"
#include "screens/music/MusicViewController.h"
#include "screens/story/StoryViewController.h"

void registerApplicationClasses() {
    // Kel runs as a kiosk: the window's closes go through the parental gate.
    ClassRegistry<ApplicationDelegate>::registerFactory(AppDelegate::className(), [] {
        // The guard maker is handed over as a function, so AppDelegate receives the gate from
        // here.
        return std::make_shared<AppDelegate>(&GatedClose::guardFor);
    });

    StoryViewController::registerClass();
    MusicViewController::registerClass();
    NaturalWorldViewController::registerClass();
    BiodiversityViewController::registerClass();
    BrinkViewController::registerClass();
    ExtinctionViewController::registerClass();
    AboutUsViewController::registerClass();
    LotsMoreViewController::registerClass();
    GrownUpsViewController::registerClass();

    // A view, not a controller, so it has a registry of its own.
    ViewClassRegistry::registerClass<FadingScrollView>(QStringLiteral("FadingScrollView"));
}
