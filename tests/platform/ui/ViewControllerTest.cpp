/*
 * Drives view controllers through loading, presenting, dismissing, pushing and popping, and checks
 * what the user would see and which callbacks ran. CountingController supplies a screen with one
 * button and counts its loads, disappearances and presses. Tests that need a window get one from
 * WindowFixture, call present or dismiss on its root controller, and spin the event loop until a
 * completion has set a local flag or counter. Completions capture those locals by reference, so a
 * test has to wait for them, or make sure they cannot run, before it returns.
 */
#include "platform/ui/ViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/PresentationOverlay.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"
#include "support/WindowFixture.h"

#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// A screen with one button, counting what the platform calls on it.
class CountingController : public ViewController {
public:
    void viewDidLoad() override { ++loads; }
    void viewDidDisappear(bool) override { ++disappearances; }

    // Null until loadView has run, and null again once the button is destroyed, so tests can use
    // it to tell whether the view is still alive.
    QPointer<Button> button;
    int loads = 0;
    int disappearances = 0;
    int presses = 0;

protected:
    // The button is a child of the view and dies with it. The connection uses the view as its
    // context, so the lambda holding this is disconnected when the view goes.
    QWidget* loadView() override {
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        button = new Button(view);
        button->setText(QStringLiteral("Press me"));
        QObject::connect(button, &Button::clicked, view, [this] { ++presses; });
        layout->addWidget(button);
        return view;
    }
};

// Same screen, shown as a centred card instead of covering the window; the style has to be set
// before the controller is presented.
std::shared_ptr<CountingController> makeCard() {
    auto card = std::make_shared<CountingController>();
    card->setModalPresentationStyle(ViewController::PresentationStyle::CentredCard);
    return card;
}

// Matches a message of at least one character. One test uses it to fail on whatever warning
// appears, another to expect a warning without fixing its wording.
const QRegularExpression anyUiWarning(QStringLiteral(".+"));
} // namespace

class ViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void viewLoadsOnceThenViewDidLoadOnce();
    void completionRunsAfterTheTransition_data();
    void completionRunsAfterTheTransition();
    void presentedViewCoversWindowOrSitsCentred_data();
    void presentedViewCoversWindowOrSitsCentred();
    void nothingUnderThePresentedScreenTakesClicksOrKeys();
    void dismissFromEitherSide_data();
    void dismissFromEitherSide();
    void dismissalCompletionMayPresentAgain();
    void dismissDuringThePresentingTransition();
    void presentingWhilePresentingWaits_data();
    void presentingWhilePresentingWaits();
    void waitingPresentationsGoWithTheirPresenter();
    void refusedPresentations();
    void dismissingThePresenterTakesTheWholeChain();
    void navigationPushAndPop();
    void controllerOutlivingItsWindowKeepsItsView();
};

void ViewControllerTest::viewLoadsOnceThenViewDidLoadOnce() {
    auto controller = std::make_shared<CountingController>();
    // Has to be asked before view() is called, because view() is what triggers the load.
    QVERIFY(!controller->isViewLoaded());
    QCOMPARE(controller->loads, 0);
    QWidget* first = controller->view();
    QVERIFY(first);
    QVERIFY(controller->button);
    // A second call hands back the same widget and must not load again, so the counter below stays
    // at 1.
    QCOMPARE(controller->view(), first);
    QCOMPARE(controller->loads, 1);
    QVERIFY(controller->isViewLoaded());
}

void ViewControllerTest::completionRunsAfterTheTransition_data() {
    QTest::addColumn<bool>("animated");
    QTest::addColumn<bool>("card");
    QTest::newRow("animated, full window") << true << false;
    QTest::newRow("animated, card") << true << true;
    QTest::newRow("at once, full window") << false << false;
    QTest::newRow("at once, card") << false << true;
}

void ViewControllerTest::completionRunsAfterTheTransition() {
    QFETCH(bool, animated);
    QFETCH(bool, card);
    WindowFixture stage;
    auto presented = card ? makeCard() : std::make_shared<CountingController>();
    int completions = 0;
    // Starts at -1 so that an animated run cannot pass the duration check unless the completion
    // has stored a real time.
    qint64 elapsedAtCompletion = -1;
    QPoint positionAtCompletion;
    QElapsedTimer elapsed;
    elapsed.start();
    // The clock was started before this call, so the measured time includes the whole transition.
    // The position is taken inside the completion, to catch a screen that is still sliding when it
    // reports being done.
    stage.root()->presentViewController(presented, animated, [&] {
        ++completions;
        elapsedAtCompletion = elapsed.elapsed();
        positionAtCompletion = presented->view()->mapTo(&stage.window(), QPoint(0, 0));
    });
    // Holds for the rows without animation too: their completion is deferred to the event loop, so
    // a caller can finish its own work first.
    QCOMPARE(completions, 0); // never before presentViewController returns
    QCOMPARE(stage.root()->presentedViewController(), presented);
    QCOMPARE(presented->presentingViewController(), stage.root());
    QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 5000);
    // The 20 milliseconds of slack tolerate a timer that fires slightly early. Rows without
    // animation have no lower limit to check.
    if (animated)
        QVERIFY2(elapsedAtCompletion >= PresentationOverlay::transitionMilliseconds - 20,
                 qPrintable(QString::number(elapsedAtCompletion)));
    // Once complete the screen stands where it belongs, not part-way through a slide.
    QCOMPARE(positionAtCompletion, presented->view()->mapTo(&stage.window(), QPoint(0, 0)));
    // A card's origin depends on its size and the window's, so only the full-window screen can be
    // compared with the window's corner.
    if (!card)
        QCOMPARE(positionAtCompletion, QPoint(0, 0));
    // Run once for as long as the screen is up: until it has gone again.
    bool dismissed = false;
    // Taking the screen down again proves that dismissal does not run the presenting completion a
    // second time.
    stage.root()->dismissViewControllerAnimated(animated, [&] { dismissed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(dismissed, 5000);
    QCOMPARE(completions, 1);
}

void ViewControllerTest::presentedViewCoversWindowOrSitsCentred_data() {
    QTest::addColumn<bool>("card");
    QTest::newRow("full window") << false;
    QTest::newRow("card") << true;
}

void ViewControllerTest::presentedViewCoversWindowOrSitsCentred() {
    QFETCH(bool, card);
    WindowFixture stage;
    auto presented = card ? makeCard() : std::make_shared<CountingController>();
    bool shown = false;
    stage.root()->presentViewController(presented, false, [&] { shown = true; });
    QTRY_VERIFY(shown);
    // The view sits inside another widget, so its own coordinates say nothing about the window;
    // mapping its origin makes the two rectangles comparable.
    const QRect area(presented->view()->mapTo(&stage.window(), QPoint(0, 0)),
                     presented->view()->size());
    if (card) {
        QVERIFY(area.width() < stage.window().width());
        // QRect::center() rounds down, so odd and even sizes may differ by a pixel on each axis.
        // In an 800 pixel window the centre is x = 399; a card 301 wide placed at 250 has its
        // centre at 400.
        QVERIFY((area.center() - stage.window().rect().center()).manhattanLength() <= 2);
    } else {
        QCOMPARE(area, stage.window().rect());
    }
    // The widget holding the presented view must follow the window's size, for a card as well, or
    // a strip of the screen underneath would become uncovered. The new size can arrive through
    // events, hence the retry.
    stage.window().resize(800, 600);
    QTRY_COMPARE(presented->view()->parentWidget()->size(), QSize(800, 600));
}

void ViewControllerTest::nothingUnderThePresentedScreenTakesClicksOrKeys() {
    auto beneath = std::make_shared<CountingController>();
    WindowFixture stage(beneath);
    // Already set here, which relies on the fixture having loaded the root's view.
    Button* underneath = beneath->button;
    // Focus is placed underneath first, so that the test can see it move to the card and later
    // return.
    underneath->setFocus();
    QTRY_VERIFY(underneath->hasFocus());

    auto card = makeCard();
    bool shown = false;
    stage.root()->presentViewController(card, false, [&] { shown = true; });
    QTRY_VERIFY(shown);

    stage.clickAt(underneath, QPoint(20, 20)); // on the dimmed area, away from the card
    QTRY_VERIFY(card->button->hasFocus());     // the keyboard went to the card
    // Six tabs are more than the card has buttons, so the focus goes round at least once and would
    // show up underneath if the tab chain led out of the card.
    for (int i = 0; i < 6; ++i) {
        stage.press(Qt::Key_Tab);
        QVERIFY(!underneath->hasFocus());
    }
    stage.press(Qt::Key_Space);
    stage.press(Qt::Key_Return);
    // The click on the dimmed area and both keys must leave this at zero, while Space and Return
    // each count as one press on the card.
    QCOMPARE(beneath->presses, 0);
    QCOMPARE(card->presses, 2);
    stage.clickAt(card->button);
    QCOMPARE(card->presses, 3);

    bool dismissed = false;
    stage.root()->dismissViewControllerAnimated(false, [&] { dismissed = true; });
    QTRY_VERIFY(dismissed);
    QTRY_VERIFY(underneath->hasFocus()); // the focus comes back where it was
    // The same point that was swallowed while the card was up now reaches the button.
    stage.clickAt(underneath, QPoint(20, 20));
    QCOMPARE(beneath->presses, 1);
}

void ViewControllerTest::dismissFromEitherSide_data() {
    QTest::addColumn<bool>("fromPresented");
    QTest::addColumn<bool>("animated");
    QTest::newRow("presenter, animated") << false << true;
    QTest::newRow("presented, animated") << true << true;
    QTest::newRow("presenter, at once") << false << false;
    QTest::newRow("presented, at once") << true << false;
}

void ViewControllerTest::dismissFromEitherSide() {
    QFETCH(bool, fromPresented);
    QFETCH(bool, animated);
    WindowFixture stage;
    auto presented = std::make_shared<CountingController>();
    bool shown = false;
    stage.root()->presentViewController(presented, animated, [&] { shown = true; });
    QTRY_VERIFY(shown);

    int completions = 0;
    // Both values start out wrong on purpose, -1 and the presented screen itself, so the checks
    // below pass only if the completion ran and saw the finished state.
    int disappearancesAtCompletion = -1;
    std::shared_ptr<ViewController> presentedAtCompletion = presented;
    // Either end of the relationship may be asked to dismiss; the outcome checked below is the
    // same for both.
    ViewController& dismisser = fromPresented ? *presented : *stage.root();
    dismisser.dismissViewControllerAnimated(animated, [&] {
        ++completions;
        disappearancesAtCompletion = presented->disappearances;
        presentedAtCompletion = stage.root()->presentedViewController();
    });
    QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 5000);
    QCOMPARE(disappearancesAtCompletion, 1); // viewDidDisappear first, then the completion
    QCOMPARE(presentedAtCompletion, nullptr);
    QCOMPARE(presented->presentingViewController(), nullptr);
    QVERIFY(!presented->view()->isVisible());

    // Dismissal must leave no owner behind. The completions captured by reference and
    // presentedAtCompletion is null by now, so the test's last own reference goes with the reset.
    // A reference kept elsewhere would stop the weak pointer from expiring; the retry allows for
    // one that is dropped a little later.
    std::weak_ptr<CountingController> released = presented;
    presented.reset();
    QTRY_VERIFY(released.expired());
}

void ViewControllerTest::dismissalCompletionMayPresentAgain() {
    WindowFixture stage;
    auto first = makeCard();
    auto second = makeCard();
    bool shown = false;
    stage.root()->presentViewController(first, true, [&] { shown = true; });
    QTRY_VERIFY_WITH_TIMEOUT(shown, 5000);
    bool secondShown = false;
    // By the time the completion runs, the presenter must be ready to take another screen from
    // inside that callback, even though the dismissal is only just ending.
    first->dismissViewControllerAnimated(true, [&] {
        stage.root()->presentViewController(second, true, [&] { secondShown = true; });
    });
    QTRY_VERIFY_WITH_TIMEOUT(secondShown, 5000);
    QCOMPARE(stage.root()->presentedViewController(), second);
    QVERIFY(second->view()->isVisible());
    QVERIFY(!first->view()->isVisible());
}

void ViewControllerTest::dismissDuringThePresentingTransition() {
    WindowFixture stage;
    auto presented = std::make_shared<CountingController>();
    QStringList order;
    stage.root()->presentViewController(presented, true, [&] { order << QStringLiteral("shown"); });
    // Called with no wait in between, so the presenting transition is still under way. The
    // dismissal must neither be lost nor swallow the first completion: both run, in the order
    // asked for.
    stage.root()->dismissViewControllerAnimated(true,
                                                [&] { order << QStringLiteral("dismissed"); });
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 5000);
    QCOMPARE(order, QStringList({QStringLiteral("shown"), QStringLiteral("dismissed")}));
    QCOMPARE(stage.root()->presentedViewController(), nullptr);
}

void ViewControllerTest::presentingWhilePresentingWaits_data() {
    // The two flags choose when the others are asked for: before the first has arrived, or after
    // its dismissal has begun. In the last row the dismissal's completion also presents a screen
    // of its own.
    QTest::addColumn<bool>("completionPresents");
    QTest::addColumn<bool>("whileDismissing");
    QTest::newRow("the first dismissed") << false << false;
    QTest::newRow("asked for while the first is going") << false << true;
    QTest::newRow("the dismissal's completion presents first") << true << false;
}

// What a screen presents while it presents something else is never lost: it waits, in the order
// asked for, and comes up once what is on show has gone; none is refused on the way.
void ViewControllerTest::presentingWhilePresentingWaits() {
    QFETCH(bool, completionPresents);
    QFETCH(bool, whileDismissing);
    // Set before anything is presented, so that a refusal, which reports itself with a warning,
    // fails the test at once.
    QTest::failOnWarning(anyUiWarning);
    WindowFixture stage;
    auto first = makeCard();
    auto second = makeCard();
    auto third = makeCard();
    auto fromCompletion = makeCard();
    QStringList shown;
    // Builds a completion that appends the given name. It keeps only the pointer, which is fine
    // for string literals because they live as long as the program.
    const auto recordShown = [&shown](const char* name) {
        return [&shown, name] { shown << QString::fromLatin1(name); };
    };
    stage.root()->presentViewController(first, true, recordShown("first"));
    // Skipped in the row that asks later, since the same two requests are then made after the
    // dismissal has started.
    if (!whileDismissing) {
        // Still arriving: waits all the same.
        stage.root()->presentViewController(second, false, recordShown("second"));
        stage.root()->presentViewController(third, false, recordShown("third"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(shown.contains(QStringLiteral("first")), 5000);
    QCOMPARE(stage.root()->presentedViewController(), first);
    // Waiting is not presenting: a queued screen has no presenter until its turn comes.
    QCOMPARE(second->presentingViewController(), nullptr);

    first->dismissViewControllerAnimated(true, [&] {
        if (completionPresents)
            stage.root()->presentViewController(fromCompletion, false, recordShown("completion"));
    });
    if (whileDismissing) {
        stage.root()->presentViewController(second, false, recordShown("second"));
        stage.root()->presentViewController(third, false, recordShown("third"));
    }
    // True in all three rows: whichever branch queued it, the second still waits because the first
    // has not finished leaving.
    QVERIFY(stage.root()->isWaitingToPresent(*second));
    // Two names means the first and whichever screen followed it.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 5000);
    // A screen presented from the completion goes ahead of those already queued, because the
    // completion runs before the queue moves on.
    QCOMPARE(stage.root()->presentedViewController(), completionPresents ? fromCompletion : second);
    QVERIFY(stage.root()->presentedViewController()->view()->isVisible());
    QVERIFY(!first->view()->isVisible());
    // view() would load the view as a side effect, so isViewLoaded() is asked first and the
    // visibility only if there is a view to ask.
    QVERIFY(!third->isViewLoaded() || !third->view()->isVisible());
    if (completionPresents) {
        // The extra screen has to go before the second gets its turn. Passing nullptr means no
        // completion is wanted.
        stage.root()->dismissViewControllerAnimated(false, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(stage.root()->presentedViewController(), second, 5000);
    }
    QVERIFY(!stage.root()->isWaitingToPresent(*second));

    // In the row with the extra screen, the second may have become the presented controller
    // without having completed yet. Its name must be recorded all the same, since the expected
    // list below contains it.
    stage.root()->dismissViewControllerAnimated(false, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(stage.root()->presentedViewController(), third, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(shown.contains(QStringLiteral("third")), 5000);
    QStringList expected{QStringLiteral("first"), QStringLiteral("second"),
                         QStringLiteral("third")};
    // Inserting at index 1 gives first, completion, second, third.
    if (completionPresents)
        expected.insert(1, QStringLiteral("completion"));
    QCOMPARE(shown, expected);
}

void ViewControllerTest::waitingPresentationsGoWithTheirPresenter() {
    WindowFixture stage;
    auto pushed = std::make_shared<ViewController>();
    // The presenter has to be in a window before it can present, and it has to be something other
    // than the root so that it can be popped.
    stage.window().pushViewController(pushed);
    auto onShow = makeCard();
    auto waiting = makeCard();
    bool waitingShown = false;
    pushed->presentViewController(onShow, false, nullptr);
    pushed->presentViewController(waiting, false, [&] { waitingShown = true; });
    QVERIFY(pushed->isWaitingToPresent(*waiting));

    // The scene leaves: what it presents goes with it, and so does what waited for it, said so.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("waiting for it, is not presented")));
    // Popping must clear both what is on show and what is queued. The warning announced above has
    // to appear as well: QTest fails a test whose expected message never comes.
    stage.window().popViewController();
    QVERIFY(!pushed->isWaitingToPresent(*waiting));
    QCOMPARE(pushed->presentedViewController(), nullptr);

    // It is free to be shown elsewhere.
    bool shownElsewhere = false;
    stage.root()->presentViewController(waiting, false, [&] { shownElsewhere = true; });
    QTRY_VERIFY_WITH_TIMEOUT(shownElsewhere, 5000);
    QCOMPARE(waiting->presentingViewController(), stage.root());
    // The dropped request's completion must never run, not even now that the same controller has
    // been shown by someone else.
    QVERIFY(!waitingShown);
}

// Goes through three refusals: a screen already on show, one already queued elsewhere, and a
// presenter outside a window. Each must warn, leave the existing relationships alone and never run
// its completion. The last expected warning comes when the fixture is destroyed at the end of the
// function, which is why it is announced on the final line.
void ViewControllerTest::refusedPresentations() {
    WindowFixture stage;
    auto first = makeCard();
    bool shown = false;
    stage.root()->presentViewController(first, true, [&] { shown = true; });
    QTRY_VERIFY_WITH_TIMEOUT(shown, 5000);
    auto second = makeCard();
    bool secondCompleted = false;

    // This one is accepted, but it stays queued because the first is never dismissed in this test.
    stage.root()->presentViewController(second, false, [&] { secondCompleted = true; });
    QVERIFY(stage.root()->isWaitingToPresent(*second));

    // The screen already on show cannot be presented by another one as well.
    auto other = std::make_shared<ViewController>();
    // Puts the other controller in the same window, so that the refusals below come from the
    // screen it asks for and not from a presenter that is off stage.
    stage.window().pushViewController(other);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("already on screen")));
    other->presentViewController(first, false, [&] { secondCompleted = true; });
    QCOMPARE(other->presentedViewController(), nullptr);
    QCOMPARE(first->presentingViewController(), stage.root());

    // Nor can one that waits for another presenter.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("already waits")));
    other->presentViewController(second, false, [&] { secondCompleted = true; });
    QCOMPARE(other->presentedViewController(), nullptr);

    // A controller whose view is in no window has nowhere to present.
    auto offStage = std::make_shared<ViewController>();
    // Loads the view without placing it anywhere, so what is tested is a missing window and not a
    // missing view.
    offStage->view();
    auto third = makeCard();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not in a window")));
    offStage->presentViewController(third, false, [&] { secondCompleted = true; });
    QCOMPARE(offStage->presentedViewController(), nullptr);
    QVERIFY(!offStage->isWaitingToPresent(*third));

    // A presentation at once completes on the next turn of the event loop, had one been taken.
    QVERIFY(deliverPostedEvents());
    // Four completions share this flag, the queued one and the three refused ones, so a single
    // check covers them all.
    QVERIFY(!secondCompleted);
    QVERIFY(!second->isViewLoaded() || !second->view()->isVisible());
    QVERIFY(!third->isViewLoaded() || !third->view()->isVisible());
    // The stage goes with the second still waiting.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("waiting for it, is not presented")));
}

void ViewControllerTest::dismissingThePresenterTakesTheWholeChain() {
    WindowFixture stage;
    auto middle = std::make_shared<CountingController>();
    auto top = makeCard();
    bool shown = false;
    // The middle screen presents from its own completion, when it is certain to be on show; the
    // flag is set only once the top one is up as well.
    stage.root()->presentViewController(
        middle, false, [&] { middle->presentViewController(top, false, [&] { shown = true; }); });
    QTRY_VERIFY(shown);
    bool dismissed = false;
    // Only the lowest presentation is named, yet both screens must go, each with exactly one
    // viewDidDisappear.
    stage.root()->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(dismissed, 5000);
    QCOMPARE(top->disappearances, 1);
    QCOMPARE(middle->disappearances, 1);
    QCOMPARE(top->presentingViewController(), nullptr);
    QCOMPARE(middle->presentedViewController(), nullptr);
    // Covering a screen must not leave it disabled once the whole chain has gone, or the window
    // would no longer take input.
    QVERIFY(stage.window().isEnabled());
    QVERIFY(stage.root()->view()->isEnabled());
}

void ViewControllerTest::navigationPushAndPop() {
    auto root = std::make_shared<CountingController>();
    WindowFixture stage(root);
    auto pushed = std::make_shared<CountingController>();
    stage.window().pushViewController(pushed);
    // Push and pop are checked without waiting: the top controller and the content widget must
    // have changed by the time the call returns.
    QCOMPARE(stage.window().topViewController(), pushed);
    QCOMPARE(stage.window().contentWidget(), pushed->view());
    QCOMPARE(root->disappearances, 1); // covered
    QCOMPARE(pushed->loads, 1);

    // Checks that the window drops its reference on popping; after the reset below nothing else
    // should keep the controller alive.
    std::weak_ptr<CountingController> released = pushed;
    stage.window().popViewController();
    QCOMPARE(pushed->disappearances, 1);
    QCOMPARE(stage.window().topViewController(), root);
    QCOMPARE(stage.window().contentWidget(), root->view());
    pushed.reset();
    QTRY_VERIFY(released.expired());

    // Popping the last controller is refused with a warning, so the window is never left without
    // content.
    QTest::ignoreMessage(QtWarningMsg, anyUiWarning);
    stage.window().popViewController(); // the root stays
    QCOMPARE(stage.window().topViewController(), root);
}

QTEST_MAIN(ViewControllerTest)
#include "ViewControllerTest.moc"

void ViewControllerTest::controllerOutlivingItsWindowKeepsItsView() {
    // This reference outlives the window, so the window's destruction must not take the view with
    // it.
    auto controller = std::make_shared<CountingController>();
    {
        auto window = std::make_unique<Window>();
        window->setRootViewController(controller);
        QVERIFY(controller->button);
    }
    // Something else still holds the controller (as a fetch's completion does): its outlets stay
    // usable until it goes, and its view goes with it.
    QVERIFY(controller->button);
    controller->button->setHidden(true);
    // Clears itself when the widget is destroyed. No events are processed between the reset and
    // the check, so the view has to be deleted directly along with the controller; a deferred
    // deletion would fail here.
    QPointer<QWidget> view = controller->view();
    controller.reset();
    QVERIFY(!view);
}
