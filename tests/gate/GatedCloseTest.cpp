/*
 * Closes a real window and follows what the parental gate puts in the way. The random source is
 * fixed at 0, so the question is known beforehand and 64 is its right answer. Each test sends a
 * close through askToClose, finds the alert on top with shownAlert, and goes on with choose or
 * answer. The outcome is read from the window's visibility, the presenting chain and the
 * delegate's parentalGateEnabled flag. The delegate, window and root screen are new for each row,
 * so a gate lifted in one does not carry over.
 */
#include "gate/GatedClose.h"

#include "app/AppDelegate.h"
#include "gate/UIAlertControllerParentalGate.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Random.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "screens/ApplicationClasses.h"
#include "support/ScreenProbes.h"
#include "support/TestSupport.h"

#include <QWindow>
#include <QtTest>

using ScreenProbes::transitionRunning;

// The kiosk's close through the parental gate: the application delegate's window, a real scene,
// the real gate alerts.
namespace {
// Milliseconds, as an upper limit: the waits end as soon as their condition holds.
constexpr int timeout = 10000;
const QString question = QStringLiteral("PARENTAL GATE: 16 x 4 = ?"); // the first draw
const QString disabledTitle = QStringLiteral("Parental Gate Disabled");
const QString activeTitle = QStringLiteral("Parental Gate Remains Active");

// None means that no question may come up at all, not that a question is left unanswered.
enum class Answer { None, Cancel, Wrong, Right };
} // namespace

// Lets the enum travel through a QVariant, which addColumn and QFETCH need. The macro has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Answer)

class GatedCloseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void closes_data();
    void closes();
    void asksFromTheTopMostScreenOnce();

private:
    // What the window manager sends for the window's close button.
    void askToClose() { m_window->windowHandle()->close(); }
    // The alert on top of the presenting chain once its transition has finished; null if none.
    std::shared_ptr<AlertController> shownAlert();
    void choose(const std::shared_ptr<AlertController>& alert, const QString& title);
    // Answers the question on screen and returns the result alert.
    std::shared_ptr<AlertController> answer(const QString& text);

    std::unique_ptr<TemporaryHome> m_home;
    std::shared_ptr<AppDelegate> m_delegate;
    std::shared_ptr<ViewController> m_root;
    std::shared_ptr<Window> m_window;
};

void GatedCloseTest::init() {
    m_home = std::make_unique<TemporaryHome>();
    // Has to be in place before a question is drawn, or its title and answer would vary from run
    // to run.
    Random::setSource([](quint32) { return 0u; });
    registerApplicationClasses();
    // The delegate is created by its class name, so the classes must have been registered by now.
    m_delegate = std::dynamic_pointer_cast<AppDelegate>(
        ClassRegistry<ApplicationDelegate>::create(AppDelegate::className()));
    QVERIFY(m_delegate);
    Application::shared().setDelegate(m_delegate);
    m_window = std::make_shared<Window>();
    m_root = std::make_shared<ViewController>();
    m_window->setRootViewController(m_root);
    m_delegate->setWindow(m_window);
}

void GatedCloseTest::cleanup() {
    // Undoes init from the top down: the delegate gives up the window before the window and its
    // root screen are released. The temporary home goes last, so that it outlives what was made
    // while it was in use.
    m_delegate->setWindow(nullptr);
    m_window.reset();
    m_root.reset();
    Application::shared().setDelegate(nullptr);
    m_delegate.reset();
    Random::setSource({});
    m_home.reset();
}

// Having no alert counts as settled, so this returns null at once instead of waiting for one to
// appear; a caller that expects a later alert has to poll. Null also comes back when the
// transition outlasts the timeout.
std::shared_ptr<AlertController> GatedCloseTest::shownAlert() {
    std::shared_ptr<AlertController> alert;
    const bool settled = QTest::qWaitFor(
        [&] {
            // The chain is walked again at each poll, since alerts come and go meanwhile. With
            // root, covering alert and question stacked, the question is the one found.
            std::shared_ptr<ViewController> top = m_root;
            while (top->presentedViewController())
                top = top->presentedViewController();
            alert = std::dynamic_pointer_cast<AlertController>(top);
            QWidget* overlay = alert ? alert->view()->parentWidget() : nullptr;
            // An alert whose view has no parent yet is not on screen, so the wait goes on.
            return !alert || (overlay && !transitionRunning(overlay));
        },
        timeout);
    return settled ? alert : nullptr;
}

// Runs the first action with this title, without keyboard or mouse. If there is none, QFAIL marks
// the test as failed but returns only from this method; the caller runs on.
void GatedCloseTest::choose(const std::shared_ptr<AlertController>& alert, const QString& title) {
    for (const std::shared_ptr<AlertAction>& action : alert->actions()) {
        if (action->title() == title) {
            alert->chooseAction(action);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("the alert has no action ") + title));
}

std::shared_ptr<AlertController> GatedCloseTest::answer(const QString& text) {
    // The cast gives null for a plain alert, so a result alert is never answered as if it were a
    // question.
    const auto asked = std::dynamic_pointer_cast<UIAlertControllerParentalGate>(shownAlert());
    if (!asked)
        return nullptr;
    asked->textFields().front()->setText(text);
    choose(asked, QStringLiteral("OK"));
    std::shared_ptr<AlertController> result;
    const bool shown = QTest::qWaitFor(
        [&] {
            result = shownAlert();
            // The question can still be on top just after OK, so only a different alert counts as
            // the result.
            return result && result != asked;
        },
        timeout);
    return shown ? result : nullptr;
}

void GatedCloseTest::closes_data() {
    QTest::addColumn<bool>("kiosk");
    QTest::addColumn<bool>("gateEnabled");
    QTest::addColumn<Answer>("given");
    QTest::addColumn<QString>("resultTitle"); // empty: no result alert
    QTest::addColumn<bool>("closed");
    // The gate is in force in this row, which shows that outside kiosk mode it does not hold back
    // the close.
    QTest::newRow("not a kiosk: closes as any window")
        << false << true << Answer::None << QString() << true;
    QTest::newRow("kiosk, gate passed before: closes at once")
        << true << false << Answer::None << QString() << true;
    QTest::newRow("kiosk, question cancelled: stays open")
        << true << true << Answer::Cancel << QString() << false;
    QTest::newRow("kiosk, wrong answer: stays open")
        << true << true << Answer::Wrong << activeTitle << false;
    QTest::newRow("kiosk, right answer: closes once the result is closed")
        << true << true << Answer::Right << disabledTitle << true;
}

void GatedCloseTest::closes() {
    QFETCH(bool, kiosk);
    QFETCH(bool, gateEnabled);
    QFETCH(Answer, given);
    QFETCH(QString, resultTitle);
    QFETCH(bool, closed);
    if (kiosk)
        m_window->enterKioskMode();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_delegate->parentalGateEnabled = gateEnabled;

    askToClose();
    if (given == Answer::None) {
        // Checked without waiting: when no question is due, the window has to be closed by the
        // time askToClose returns.
        QCOMPARE(!m_window->isVisible(), closed);
        QVERIFY(!m_root->presentedViewController());
        return;
    }
    // The close has to be refused first; the answer decides later whether it goes through.
    QVERIFY(m_window->isVisible());
    const auto asked = std::dynamic_pointer_cast<UIAlertControllerParentalGate>(shownAlert());
    QVERIFY2(asked, "the close asks no question");
    QCOMPARE(asked->title(), question);
    if (given == Answer::Cancel) {
        choose(asked, QStringLiteral("Cancel"));
    } else {
        // 16 x 4 is 64, so 65 is a readable number that misses by one.
        const auto result =
            answer(given == Answer::Right ? QStringLiteral("64") : QStringLiteral("65"));
        QVERIFY2(result, "no result alert");
        QCOMPARE(result->title(), resultTitle);
        QVERIFY2(m_window->isVisible(), "closed before the result alert was read");
        choose(result, QStringLiteral("OK"));
    }
    // When the window is to stay, this holds at the first look; the window is checked once more
    // after the second close below.
    QTRY_COMPARE_WITH_TIMEOUT(!m_window->isVisible(), closed, timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!m_root->presentedViewController(), timeout);
    // Only the right answer lifts the gate. Cancel and a wrong answer leave the flag true, and the
    // rows without a question have returned above.
    QCOMPARE(m_delegate->parentalGateEnabled, given != Answer::Right);
    if (closed)
        return;

    // Still in force: the next close asks again.
    askToClose();
    QVERIFY(m_window->isVisible());
    QVERIFY(std::dynamic_pointer_cast<UIAlertControllerParentalGate>(shownAlert()));
}

// Covers two rules: the question goes on top of whatever the root already presents, and a second
// close does not stack a second question. The flag is not set here, so this also relies on a new
// delegate starting with the gate in force.
void GatedCloseTest::asksFromTheTopMostScreenOnce() {
    m_window->enterKioskMode();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Something already covers the screen, as the story screen's "still downloading" alert does.
    auto covering = AlertController::alertControllerWithTitle(QStringLiteral("Downloading"),
                                                              QStringLiteral("Please wait"),
                                                              AlertController::Style::Alert);
    covering->addAction(
        AlertAction::actionWithTitle(QStringLiteral("OK"), AlertAction::Style::Default, nullptr));
    m_root->presentViewController(covering, false, nullptr);

    askToClose();
    const auto asked = std::dynamic_pointer_cast<UIAlertControllerParentalGate>(shownAlert());
    QVERIFY2(asked, "the close asks no question over what is shown");
    // The question must hang from the covering alert, giving the chain root, covering alert,
    // question.
    QCOMPARE(covering->presentedViewController(), asked);
    askToClose(); // once more while the question is up: the same question stays
    QVERIFY(m_window->isVisible());
    // Compares pointers: a new question with the same title would not pass.
    QCOMPARE(shownAlert(), asked);
    QVERIFY(!asked->presentedViewController());

    const auto result = answer(QStringLiteral("64"));
    QVERIFY(result);
    QCOMPARE(result->title(), disabledTitle);
    choose(result, QStringLiteral("Cancel")); // either button of the result lets the close go on
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), timeout);
}

QTEST_MAIN(GatedCloseTest)
#include "GatedCloseTest.moc"
