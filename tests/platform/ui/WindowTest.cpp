/*
 * Drives real windows through showing, key presses, close requests and changes of root scene, and
 * checks what the user would see after each. Nearly everything starts with showActive, because
 * keys and the native window handle are of use only once the window is up. The close tests install
 * a guard that counts or stores its calls, then compare visibility before and after the stored
 * answer is run. The prepared-root tests follow widgets and controllers with QPointer and
 * weak_ptr, so that they can tell who still keeps them alive.
 */
#include "platform/ui/Window.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <functional>

namespace {
// The ways a user asks the window to close.
enum class Route { CloseButton, AltF4, CtrlQ };
// What the close guard does with the request.
enum class Guard { None, AllowsNow, Refuses, AsksThenAllows, AllowsWhileAsking };
} // namespace
// These stand outside the unnamed namespace because the macro specialises a Qt template and has to
// be used at global scope.
Q_DECLARE_METATYPE(Route)
Q_DECLARE_METATYPE(Guard)

// The window's kiosk mode and the one hook every close goes through.
class WindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void kioskModeFillsTheScreenWithoutDecorations();
    void opensInsideTheAvailableAreaAndKeepsItsPlace();
    void f11TogglesFullScreenOutsideTheKiosk_data();
    void f11TogglesFullScreenOutsideTheKiosk();
    void closesGoThroughTheGuardInKioskModeOnly_data();
    void closesGoThroughTheGuardInKioskModeOnly();
    void proceedActsOnceAndOutlivesTheWindow();
    void aPreparedRootWaitsHiddenThenShowsAsItIs();
    void aPreparedRootNotShownIsLetGo_data();
    void aPreparedRootNotShownIsLetGo();
};

namespace {
// The window must have been shown first: windowHandle() is null until the native window exists.
// The close button goes through that handle, while the two shortcuts are sent to the widget as key
// clicks.
void askToClose(Window& window, Route route) {
    switch (route) {
    case Route::CloseButton: // what the window manager sends for its close button
        window.windowHandle()->close();
        break;
    case Route::AltF4:
        QTest::keyClick(&window, Qt::Key_F4, Qt::AltModifier);
        break;
    case Route::CtrlQ:
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        break;
    }
}

// A scene with a line of text, so that drawing it needs a font.
class TextController : public ViewController {
public:
    // Counts the viewDidLoad calls, so that a test can tell a view that was loaded once from one
    // that was loaded again.
    int loads = 0;

protected:
    // The view is returned without a parent; the layout and the label belong to it and are deleted
    // with it.
    QWidget* loadView() override {
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        layout->addWidget(new QLabel(QStringLiteral("The Thistle Gloop"), view));
        return view;
    }
    void viewDidLoad() override { ++loads; }
};

// Returns false if the window has not become active within QTest's time limit. Callers wrap it in
// QVERIFY, so a test stops here and does not go on to send keys to a window that cannot take them.
bool showActive(Window& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}
} // namespace

void WindowTest::kioskModeFillsTheScreenWithoutDecorations() {
    Window window;
    window.enterKioskMode();
    QVERIFY(showActive(window));
    QVERIFY(window.isInKioskMode());
    QVERIFY(window.isFullScreen());
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    // This is the whole screen and not its available area, so the window covers panels as well.
    QCOMPARE(window.geometry(), window.screen()->geometry());
}

void WindowTest::opensInsideTheAvailableAreaAndKeepsItsPlace() {
    Window window;
    window.openWhereItFits(std::nullopt);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(area.contains(window.geometry()), "the window is larger than the screen");
    QVERIFY(showActive(window));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(window.placement(), (WindowPlacement{window.geometry(), false}));

    Window maximised;
    const WindowPlacement saved{QRect(area.topLeft(), area.size() / 2), true};
    maximised.openWhereItFits(saved);
    QVERIFY(showActive(maximised));
    QVERIFY(maximised.isMaximized());
    // The window fills the screen by now, yet placement() must give the smaller rectangle it was
    // opened with: that is what it returns to when it is no longer maximised.
    QCOMPARE(maximised.placement(), saved);
}

void WindowTest::f11TogglesFullScreenOutsideTheKiosk_data() {
    QTest::addColumn<bool>("kiosk");
    QTest::newRow("window") << false;
    QTest::newRow("kiosk") << true;
}

void WindowTest::f11TogglesFullScreenOutsideTheKiosk() {
    QFETCH(bool, kiosk);
    Window window;
    if (kiosk)
        window.enterKioskMode();
    QVERIFY(showActive(window));
    QTest::keyClick(&window, Qt::Key_F11);
    QVERIFY(window.isFullScreen());
    QTest::keyClick(&window, Qt::Key_F11);
    // The second press brings an ordinary window back from full screen but leaves the kiosk as it
    // was, so the column doubles as the expected value.
    QCOMPARE(window.isFullScreen(), kiosk);
}

void WindowTest::closesGoThroughTheGuardInKioskModeOnly_data() {
    QTest::addColumn<bool>("kiosk");
    QTest::addColumn<Route>("route");
    QTest::addColumn<Guard>("guard");
    QTest::addColumn<int>("guardCalls");
    // The state right after the request, as against the next column, which is the state after a
    // stored answer, if there is one, has been run.
    QTest::addColumn<bool>("closedAtOnce");
    QTest::addColumn<bool>("closedOnceAllowed");

    const std::pair<const char*, Route> routes[] = {
        {"close button", Route::CloseButton}, {"Alt+F4", Route::AltF4}, {"Ctrl+Q", Route::CtrlQ}};
    for (const auto& [name, route] : routes) {
        QTest::addRow("%s, kiosk, no guard", name)
            << true << route << Guard::None << 0 << true << true;
        QTest::addRow("%s, kiosk, guard allows now", name)
            << true << route << Guard::AllowsNow << 1 << true << true;
        QTest::addRow("%s, kiosk, guard refuses", name)
            << true << route << Guard::Refuses << 1 << false << false;
        QTest::addRow("%s, kiosk, guard asks, then allows", name)
            << true << route << Guard::AsksThenAllows << 1 << false << true;
        // The guard calls proceed before it returns false. The window must be closed all the same:
        // the false may not undo a permission already given.
        QTest::addRow("%s, kiosk, guard allows while asking", name)
            << true << route << Guard::AllowsWhileAsking << 1 << true << true;
        // A guard that refuses is used here on purpose: if the window asked it, the window would
        // stay open and the row would fail.
        QTest::addRow("%s, window, guard never asked", name)
            << false << route << Guard::Refuses << 0 << true << true;
    }
}

void WindowTest::closesGoThroughTheGuardInKioskModeOnly() {
    QFETCH(bool, kiosk);
    QFETCH(Route, route);
    QFETCH(Guard, guard);
    QFETCH(int, guardCalls);
    QFETCH(bool, closedAtOnce);
    QFETCH(bool, closedOnceAllowed);

    Window window;
    if (kiosk)
        window.enterKioskMode();
    int calls = 0;
    // Filled only by the guard that answers later; in the other rows it stays empty and the two
    // visibility checks see the same state.
    std::function<void()> later;
    if (guard != Guard::None) {
        window.setCloseGuard([&](std::function<void()> proceed) {
            ++calls;
            switch (guard) {
            case Guard::AllowsNow:
                return true;
            case Guard::AsksThenAllows:
                later = std::move(proceed);
                return false;
            case Guard::AllowsWhileAsking:
                proceed();
                return false;
            default:
                return false;
            }
        });
    }
    QVERIFY(showActive(window));

    askToClose(window, route);
    QCOMPARE(calls, guardCalls);
    QCOMPARE(!window.isVisible(), closedAtOnce);
    if (later)
        later();
    QCOMPARE(!window.isVisible(), closedOnceAllowed);
    QCOMPARE(calls, guardCalls); // an allowed close does not ask again
}

void WindowTest::proceedActsOnceAndOutlivesTheWindow() {
    // Declared before the window and kept apart from it, so that the answers can still be called
    // after the window is destroyed.
    std::vector<std::function<void()>> answers;
    auto window = std::make_unique<Window>();
    window->enterKioskMode();
    window->setCloseGuard([&](std::function<void()> proceed) {
        answers.push_back(std::move(proceed));
        return false;
    });
    QVERIFY(showActive(*window));

    window->close();
    window->close(); // asked twice before an answer
    // Each unanswered request calls the guard again and hands out an answer of its own.
    QCOMPARE(answers.size(), 2u);
    answers[0]();
    QVERIFY(!window->isVisible());

    // Shown again, the window is guarded again, and the old answers do nothing.
    QVERIFY(showActive(*window));
    // The first answer has been used and the second belongs to a request from before the window
    // closed; neither may close the window now that it is shown again.
    answers[0]();
    answers[1]();
    QVERIFY(window->isVisible());
    window->close();
    QCOMPARE(answers.size(), 3u);
    QVERIFY(window->isVisible());

    window.reset();
    answers[2](); // the window is gone: nothing to close, nothing to crash
}

// The launch screen stays in front while the first scene is readied behind it; shown, the scene is
// the very view that was readied, in place, loaded once.
void WindowTest::aPreparedRootWaitsHiddenThenShowsAsItIs() {
    Window window;
    // A QPointer becomes null when its widget is deleted, which is how the test sees the launch
    // screen go.
    QPointer<QWidget> launch = new QLabel(QStringLiteral("launch"));
    window.setContentWidget(launch);
    QVERIFY(showActive(window));
    auto scene = std::make_shared<TextController>();

    window.prepareRootViewController(scene);
    QVERIFY(scene->isViewLoaded());
    QWidget* view = scene->view();
    QCOMPARE(window.contentWidget(), launch.data());
    QVERIFY(launch->isVisible());
    QVERIFY(!view->isVisible());
    // Although hidden, the view is already inside the window and has its full size, so showing it
    // needs no move or resize.
    QCOMPARE(view->window(), &window);
    QCOMPARE(view->size(), window.size());
    QVERIFY(!window.topViewController());

    // Comparing addresses alone would not show that the view was never deleted; this pointer would
    // have become null.
    const QPointer<QWidget> shown = view;
    window.setRootViewController(scene);
    QTRY_VERIFY(!launch); // the launch screen goes, and nothing else
    QVERIFY(shown);
    QCOMPARE(window.contentWidget(), view);
    QCOMPARE(window.topViewController(), scene);
    QVERIFY(view->isVisible());
    QCOMPARE(view->window(), &window);
    QCOMPARE(scene->loads, 1);
}

namespace {
// What ends the prepared scene's wait when it is never shown.
enum class Ending { AnotherRoot, AnotherPreparation, TheWindowGoes };
} // namespace
Q_DECLARE_METATYPE(Ending)

void WindowTest::aPreparedRootNotShownIsLetGo_data() {
    QTest::addColumn<Ending>("ending");
    QTest::newRow("another root is shown") << Ending::AnotherRoot;
    QTest::newRow("another scene is prepared") << Ending::AnotherPreparation;
    QTest::newRow("the window goes") << Ending::TheWindowGoes;
}

void WindowTest::aPreparedRootNotShownIsLetGo() {
    QFETCH(Ending, ending);
    auto window = std::make_unique<Window>();
    window->setContentWidget(new QLabel(QStringLiteral("launch")));
    QVERIFY(showActive(*window));
    auto prepared = std::make_shared<TextController>();
    window->prepareRootViewController(prepared);
    QPointer<QWidget> preparedView = prepared->view();
    // The test holds a strong reference of its own in prepared, so this can expire only after that
    // one is reset and the window has let go too.
    const std::weak_ptr<ViewController> weakPrepared = prepared;
    auto other = std::make_shared<TextController>();

    if (ending == Ending::AnotherRoot) {
        window->setRootViewController(other);
        QCOMPARE(window->contentWidget(), other->view());
    } else if (ending == Ending::AnotherPreparation) {
        // The second preparation has to replace the first, and showing the second scene must not
        // bring the first one back.
        window->prepareRootViewController(other);
        window->setRootViewController(other);
        QCOMPARE(window->contentWidget(), other->view());
    } else {
        // Held elsewhere, it outlives the window, and its view leaves the window with it.
        window.reset();
        // A widget deletes its children when it is destroyed, so the view survives only if the
        // window has taken it out beforehand.
        QVERIFY(preparedView);
        QVERIFY(!preparedView->parentWidget());
        prepared.reset();
        // No waiting here: with the window gone, the test's reference was the last, and the
        // controller and its view go at once.
        QVERIFY(weakPrepared.expired());
        QVERIFY(!preparedView);
        return;
    }
    QVERIFY(!preparedView->isVisible());
    prepared.reset();
    // The window is still alive in these two cases and may let go only when the event loop runs,
    // hence the wait.
    QTRY_VERIFY(weakPrepared.expired());
    QVERIFY(!preparedView); // its view went with it
}

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
