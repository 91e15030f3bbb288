#include "app/AppDelegate.h"
#include "app/ApplicationClasses.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
    registerApplicationClasses();
    applicationMain(argc, argv, std::nullopt, AppDelegate::className());
    return 0;
}
