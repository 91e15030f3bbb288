/*
 * Registers the classes first, because applicationMain gets the delegate only by its class name,
 * then supplies a step that turns the command line's content URL into fetch settings.
 */
#include "app/AppDelegate.h"
#include "content/ResourceManager.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommandLine.h"
#include "screens/ApplicationClasses.h"

int main(int argc, char** argv) {
    registerApplicationClasses();
    return applicationMain(argc, argv, AppDelegate::className(), [](const CommandLine& options) {
        ResourceManager::shared().setFetchSettings(PackFetchSettings::standard(options.contentURL));
    });
}
