/*
 * Counts each launch, asks for a review when one is due, and then holds the launch screen. The
 * count and the version last asked about live in the user defaults, so they carry over between
 * runs. Media controls are set up later, from a signal of the shared media session, and the
 * delegate keeps that connection so that it can cut it.
 */
#include "app/AppDelegate.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MediaSession.h"
#include "platform/media/MprisService.h"
#include "platform/store/ReviewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <QGuiApplication>

#include <limits>

namespace {
const QString launchCountKey = QStringLiteral("numberOfTimesLaunched");
const QString lastVersionKey = QStringLiteral("lastVersion");
constexpr double launchHoldSeconds = 3.0;
} // namespace

// The cast gives null both for a missing delegate and for one of another class, so one check
// covers both.
std::shared_ptr<AppDelegate> AppDelegate::requireShared(const char* askingClass) {
    auto delegate = std::dynamic_pointer_cast<AppDelegate>(Application::shared().delegate());
    if (!delegate)
        qFatal("%s: the application's delegate is missing or is not the AppDelegate", askingClass);
    return delegate;
}

// guardCloses may be empty, as setWindow tests it; holdLaunch must be callable, as the launch
// calls it untested.
AppDelegate::AppDelegate(CloseGuardFactory guardCloses, LaunchHold holdLaunch)
    : parentalGateEnabled(true)
    , m_guardCloses(std::move(guardCloses))
    , m_holdLaunch(std::move(holdLaunch)) {}

// The connection's context is the session, not this object, so without this the lambda could run
// with a dangling this.
AppDelegate::~AppDelegate() {
    QObject::disconnect(m_firstPlayback);
}

void AppDelegate::setWindow(std::shared_ptr<Window> window) {
    m_window = std::move(window);
    if (m_window && m_guardCloses)
        m_window->setCloseGuard(m_guardCloses(*m_window));
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(Application&, const QVariantMap&) {
    const qint64 launches = UserDefaults::standardUserDefaults().integerForKey(launchCountKey);
    // At the largest count the counter stays put rather than wrapping to a negative count.
    const qint64 next = launches == std::numeric_limits<qint64>::max() ? launches : launches + 1;
    // Stored before the review check, which reads it back, so the current launch counts: 3 becomes
    // 4, and 4 passes the test for more than 3.
    UserDefaults::standardUserDefaults().setInteger(next, launchCountKey);
    requestReviewIfDue();
    offerMediaControlsOnceSomethingPlays();
    m_holdLaunch(launchHoldSeconds);
    return true;
}

// The desktop's media keys and panel play, pause and stop what Kel plays. Kel joins them when it
// first plays something: a start that plays nothing never connects to the session bus.
void AppDelegate::offerMediaControlsOnceSomethingPlays() {
    MediaSession& session = MediaSession::shared();
    m_firstPlayback =
        QObject::connect(&session, &MediaSession::changed, &session, [this, &session] {
            if (!session.hasEntry() || m_mediaControls)
                return;
            QObject::disconnect(m_firstPlayback);
            m_mediaControls = std::make_unique<MprisService>(session, QDBusConnection::sessionBus(),
                                                             QGuiApplication::desktopFileName());
            m_mediaControls->start();
        });
}

void AppDelegate::requestReviewIfDue() {
    const QVariant version =
        Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion"));
    if (!version.isValid() || version.typeId() != QMetaType::QString)
        return;
    const QString bundleVersion = version.toString();
    const std::optional<QString> lastVersion =
        UserDefaults::standardUserDefaults().stringForKey(lastVersionKey);
    const qint64 launches = UserDefaults::standardUserDefaults().integerForKey(launchCountKey);
    // A version never stored is an empty optional, which differs from every string. Launch 4
    // therefore asks, launch 5 of the same version does not, and the first launch of a new version
    // asks again, since the count is not reset.
    if (launches > 3 && lastVersion != bundleVersion) {
        ReviewController::requestReview();
        UserDefaults::standardUserDefaults().setObject(bundleVersion, lastVersionKey);
    }
}
