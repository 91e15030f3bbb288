/*
 * Helpers with which screen tests find widgets, wait for queued work and control a pack fetch.
 * holdTheFetches() points the shared ResourceManager at a local server that does not answer, and
 * releaseContentPackScreen() ends that fetch and clears the setting again. The waits run the event
 * loop, so call them on the main thread.
 */
#include "support/ScreenProbes.h"

#include "content/ResourceManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/ui/AlertController.h"
#include "screens/ContentPackViewController.h"
#include "support/HoldingHttpServer.h"
#include "support/WindowFixture.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>

namespace ScreenProbes {

namespace {
// Generous: under the sanitizers the event loop that runs the queue and the fetch is slow.
constexpr int timeout = 30000;
} // namespace

QAbstractButton* buttonTitled(QWidget* view, const QString& title) {
    const QList<QAbstractButton*> buttons = view->findChildren<QAbstractButton*>();
    const auto found = std::ranges::find(buttons, title, &QAbstractButton::text);
    return found == buttons.end() ? nullptr : *found;
}

bool transitionRunning(QWidget* overlay) {
    const QList<QAbstractAnimation*> animations = overlay->findChildren<QAbstractAnimation*>();
    return std::ranges::any_of(animations, [](QAbstractAnimation* animation) {
        return animation->state() == QAbstractAnimation::Running;
    });
}

void flushMainQueue() {
    // The flag is shared with the block because the wait can time out and return first; the block
    // may then still run and needs somewhere to write.
    auto ran = std::make_shared<bool>(false);
    OperationQueue::mainQueue().addOperationWithBlock([ran] { *ran = true; });
    QTRY_VERIFY_WITH_TIMEOUT(*ran, timeout);
}

std::shared_ptr<AlertController> presentedOKAlert(const ViewController& screen,
                                                  const QString& title, const QString& message,
                                                  AlertAction::Style okStyle) {
    const auto alert = std::dynamic_pointer_cast<AlertController>(screen.presentedViewController());
    // The check macros leave the function they stand in with a plain return, which does not fit
    // one that returns a pointer, so they run inside a lambda.
    [&] {
        QVERIFY2(alert, "no alert is presented");
        QCOMPARE(alert->title(), title);
        QCOMPARE(alert->message(), message);
        QCOMPARE(alert->preferredStyle(), AlertController::Style::Alert);
        QCOMPARE(alert->actions().size(), std::size_t(1));
        QCOMPARE(alert->actions().front()->title(), QStringLiteral("OK"));
        QCOMPARE(alert->actions().front()->style(), okStyle);
    }();
    // A failed check has only left the lambda, so the outcome is asked for here. An earlier
    // failure in the same test gives null as well.
    return QTest::currentTestFailed() ? nullptr : alert;
}

std::unique_ptr<HoldingHttpServer> holdTheFetches() {
    auto server = std::make_unique<HoldingHttpServer>();
    if (!server->listen()) {
        QTest::qFail("the holding server does not listen", __FILE__, __LINE__);
        return nullptr;
    }
    ResourceManager::shared().setFetchSettings(PackFetchSettings::standard(server->url()));
    return server;
}

void releaseContentPackScreen(std::shared_ptr<ContentPackViewController> screen,
                              std::unique_ptr<WindowFixture> stage,
                              std::unique_ptr<HoldingHttpServer> server) {
    // Whatever the waits find, the next test fetches from the real place.
    const auto realContent =
        qScopeGuard([] { ResourceManager::shared().setFetchSettings(std::nullopt); });
    if (server)
        server->answerAll(404);
    if (!screen)
        return;
    // On a timeout the macro returns from here, and the guard above still restores the settings.
    QTRY_VERIFY_WITH_TIMEOUT(screen->progressView->isHidden(), timeout);
    const std::weak_ptr<ContentPackViewController> released = screen;
    // Drops only this function's reference. The caller must have given up its own, or the wait
    // below runs out.
    screen.reset();
    stage.reset();
    QTRY_VERIFY_WITH_TIMEOUT(released.expired(), timeout);
}

ShowCounter::ShowCounter(QWidget* widget) {
    widget->installEventFilter(this);
}

bool ShowCounter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        ++m_shows;
    // The base class returns false, so the widget still receives the event.
    return QObject::eventFilter(watched, event);
}

} // namespace ScreenProbes
