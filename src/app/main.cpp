/*
 * Registers the classes first, then starts the application with its delegate's name.
 */
#include "app/AppDelegate.h"
#include "app/ApplicationClasses.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
    registerApplicationClasses();
    return applicationMain(argc, argv, std::nullopt, AppDelegate::className());
}
