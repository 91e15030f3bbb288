#pragma once

#include "platform/foundation/Thread.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Window.h"

#include <QObject>

#include <functional>
#include <memory>

class MprisService;

// The application delegate: holds the window and the parental-gate flag shared by the screens,
// and runs the launch policy (count the launch, ask for a review when due, hold the launch
// screen). From the first thing Kel plays on, the desktop's media controls are offered what it
// plays.
class AppDelegate : public ApplicationDelegate {
public:
    static QString className() { return QStringLiteral("AppDelegate"); }

    // The shared application's delegate; stops the application if it is missing or of another
    // class, since every screen that asks for it relies on it.
    static std::shared_ptr<AppDelegate> requireShared(const char* askingClass);

    // What guards a window's closes; the one who registers the delegate chooses it (the kiosk's
    // parental gate), so that the delegate needs nothing from the layers above it.
    using CloseGuardFactory = std::function<Window::CloseGuard(Window&)>;

    // What holds the launch screen for that many seconds; the real one blocks the main thread,
    // tests pass one that records the hold instead.
    using LaunchHold = std::function<void(double seconds)>;

    explicit AppDelegate(CloseGuardFactory guardCloses = {},
                         LaunchHold holdLaunch = &Thread::sleepForTimeInterval);
    ~AppDelegate() override;

    std::shared_ptr<Window> window() const override { return m_window; }
    // Takes the window, and guards its closes with the delegate's close guard, if it has one.
    void setWindow(std::shared_ptr<Window> window) override;

    bool applicationDidFinishLaunchingWithOptions(Application& application,
                                                  const QVariantMap& launchOptions) override;

    void requestReviewIfDue();

    bool parentalGateEnabled;

private:
    void offerMediaControlsOnceSomethingPlays();

    CloseGuardFactory m_guardCloses;
    LaunchHold m_holdLaunch;
    std::shared_ptr<Window> m_window;
    QMetaObject::Connection m_firstPlayback;
    std::unique_ptr<MprisService> m_mediaControls; // from the first playback on
};
