#include "screens/info/ConservationPageViewController.h"

#include "app/AppDelegate.h"

ConservationPageViewController::ConservationPageViewController(const char* className)
    : appDelegate(AppDelegate::requireShared(className)) {}

void ConservationPageViewController::aboutExtinctionButtonPressed(Button*) {}

void ConservationPageViewController::aboutBiodiversityButtonPressed(Button*) {}

void ConservationPageViewController::naturalWorldButtonPressed(Button*) {}

void ConservationPageViewController::brinkButtonPressed(Button*) {}
