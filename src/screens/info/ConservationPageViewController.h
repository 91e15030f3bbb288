#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerClass.h"
#include "screens/info/FadingScrollView.h"

#include <memory>

class AppDelegate;

// What the four conservation pages share: a content image in a fading scroll view and four topic
// buttons, each of which shows its topic's image. Every page has the same outlets and actions,
// under the same names, whatever its own topic.
//
// The content view's height has no constraint object here: it follows the content image, whose
// image view takes the height its width and the image's proportions call for.
class ConservationPageViewController : public ViewController {
public:
    // Defines a page class for the storyboards with the family's table.
    template <class Page> static void definePage(const QString& name) {
        using Base = ConservationPageViewController;
        ViewControllerClass::define<Page>(name)
            .template outlet<FadingScrollView>(QStringLiteral("extinctionScrollView"),
                                               &Base::extinctionScrollView)
            .template outlet<QWidget>(QStringLiteral("extinctionContentView"),
                                      &Base::extinctionContentView)
            .template outlet<ImageView>(QStringLiteral("extinctionContentImageView"),
                                        &Base::extinctionContentImageView)
            .template outlet<Button>(QStringLiteral("aboutExtinctionButton"),
                                     &Base::aboutExtinctionButton)
            .template outlet<Button>(QStringLiteral("aboutBiodiversityButton"),
                                     &Base::aboutBiodiversityButton)
            .template outlet<Button>(QStringLiteral("naturalWorldButton"),
                                     &Base::naturalWorldButton)
            .template outlet<Button>(QStringLiteral("brinkButton"), &Base::brinkButton)
            .action(QStringLiteral("aboutExtinctionButtonPressed:"),
                    &Base::aboutExtinctionButtonPressed)
            .action(QStringLiteral("aboutBiodiversityButtonPressed:"),
                    &Base::aboutBiodiversityButtonPressed)
            .action(QStringLiteral("naturalWorldButtonPressed:"), &Base::naturalWorldButtonPressed)
            .action(QStringLiteral("brinkButtonPressed:"), &Base::brinkButtonPressed);
    }

    // Each shows its topic's content image, the same on every page.
    void aboutExtinctionButtonPressed(Button* sender);
    void aboutBiodiversityButtonPressed(Button* sender);
    void naturalWorldButtonPressed(Button* sender);
    void brinkButtonPressed(Button* sender);

    // Shows the image asset of that name (none when there is no such asset), then jumps back to
    // the top of the page at once.
    void showContentImage(const QString& imageName);

    Outlet<FadingScrollView> extinctionScrollView;
    Outlet<QWidget> extinctionContentView;
    Outlet<ImageView> extinctionContentImageView;
    Outlet<Button> aboutExtinctionButton;
    Outlet<Button> aboutBiodiversityButton;
    Outlet<Button> naturalWorldButton;
    Outlet<Button> brinkButton;
    std::shared_ptr<AppDelegate> appDelegate;

protected:
    explicit ConservationPageViewController(const char* className);
};
