/*
 * Sets up the bundle, the screen classes and the shared application's delegate for a test, and
 * clears the delegate again afterwards.
 */
#include "support/StoryboardApplication.h"

#include "app/AppDelegate.h"
#include "platform/ui/Application.h"
#include "screens/ApplicationClasses.h"

StoryboardApplication::StoryboardApplication() {
    loadBuildMainBundle();
    registerApplicationClasses();
    Application::shared().setDelegate(std::make_shared<AppDelegate>());
}

StoryboardApplication::~StoryboardApplication() {
    Application::shared().setDelegate(nullptr);
}
