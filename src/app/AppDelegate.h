#pragma once

#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>

class MprisService;

// The application delegate: holds the window and the parental-gate flag shared by the screens,
// and runs the launch policy (count the launch, ask for a review when due, offer the desktop's
// media controls what Kel plays, hold the launch screen).
class AppDelegate : public ApplicationDelegate {
public:
    static QString className() { return QStringLiteral("AppDelegate"); }

    // The shared application's delegate; stops the application if it is missing or of another
    // class, since every screen that asks for it relies on it.
    static std::shared_ptr<AppDelegate> requireShared(const char* askingClass);

    // What guards a window's closes; the one who registers the delegate chooses it (the kiosk's
    // parental gate), so that the delegate needs nothing from the layers above it.
    using CloseGuardFactory = std::function<Window::CloseGuard(Window&)>;

    explicit AppDelegate(CloseGuardFactory guardCloses = {});
    ~AppDelegate() override;

    std::shared_ptr<Window> window() const override { return m_window; }
    // Takes the window, and guards its closes with the delegate's close guard, if it has one.
    void setWindow(std::shared_ptr<Window> window) override;

    bool applicationDidFinishLaunchingWithOptions(Application& application,
                                                  const QVariantMap& launchOptions) override;

    void requestReviewIfDue();

    bool parentalGateEnabled;

private:
    void offerMediaControls();

    CloseGuardFactory m_guardCloses;
    std::shared_ptr<Window> m_window;
    std::unique_ptr<MprisService> m_mediaControls; // from the launch on
};
