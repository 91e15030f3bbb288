/*
 * Swaps the picture on a conservation page. The four button handlers differ only in the image name
 * they pass; showContentImage does the work for all of them, setting the picture first and moving
 * the scroll view second.
 */
#include "screens/info/ConservationPageViewController.h"

#include "app/AppDelegate.h"
#include "platform/ui/Image.h"

ConservationPageViewController::ConservationPageViewController(const char* className)
    : appDelegate(AppDelegate::requireShared(className)) {}

void ConservationPageViewController::aboutExtinctionButtonPressed(Button*) {
    showContentImage(QStringLiteral("Extinction Content"));
}

void ConservationPageViewController::aboutBiodiversityButtonPressed(Button*) {
    showContentImage(QStringLiteral("Biodiversity Content"));
}

void ConservationPageViewController::naturalWorldButtonPressed(Button*) {
    showContentImage(QStringLiteral("Natural World Content"));
}

void ConservationPageViewController::brinkButtonPressed(Button*) {
    showContentImage(QStringLiteral("Brink Content"));
}

void ConservationPageViewController::showContentImage(const QString& imageName) {
    // The image is set before the scroll view is read: a page without its scroll view stops
    // having changed it.
    ImageView& imageView = *extinctionContentImageView;
    imageView.setImage(Image::imageNamed(imageName));

    FadingScrollView& scrollView = *extinctionScrollView;
    // Without this, a reader who had scrolled down would meet the new picture partway through;
    // false asks for the move without animation.
    scrollView.setContentOffset(QPoint(0, 0), false);
}
