/*
 * Enters AppDelegate in the delegate registry under its own class name.
 */
#include "app/ApplicationClasses.h"

#include "app/AppDelegate.h"
#include "platform/foundation/ClassRegistry.h"

void registerApplicationClasses() {
    ClassRegistry<ApplicationDelegate>::registerClass<AppDelegate>(AppDelegate::className());
}
