#include "app/AppDelegate.h"
#include "platform/ui/Application.h"
#include "screens/ApplicationClasses.h"

int main(int argc, char** argv) {
    registerApplicationClasses();
    return applicationMain(argc, argv, AppDelegate::className());
}
