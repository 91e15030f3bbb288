/*
 * Takes alerts through their whole life: built with actions and text fields, presented from the
 * root controller of a window, answered by mouse, keyboard or accessibility, and closed. The rule
 * at the centre is that a choice first closes the alert and only then runs the chosen action's
 * handler, once. Both come later, through the event loop, so the tests give their input and then
 * poll for the outcome. Several of them share an alert whose handlers write down what they saw,
 * and its record has to outlive the handlers. The rest build their own to look at order, focus,
 * ownership or a second alert.
 */
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QLayout>
#include <QtTest>

namespace {
// An alert class of its own, as the parental gate's is.
class TaggedAlert : public AlertController {
public:
    qint64 tag = 0;
};

// Gives the buttons in reading order, top to bottom and then left to right, whatever order
// findChildren() finds them in. A button at (120, 80) comes after one at (10, 80) and before one
// at (0, 120). The result means something only once the layout has placed the buttons.
std::vector<Button*> actionButtons(QWidget* view) {
    std::vector<Button*> buttons;
    for (Button* button : view->findChildren<Button*>())
        buttons.push_back(button);
    std::sort(buttons.begin(), buttons.end(), [view](Button* a, Button* b) {
        // Positions are mapped to the view because a widget's own pos() is relative to its parent,
        // and buttons with different parents could not be compared by it.
        const QPoint pa = a->mapTo(view, QPoint(0, 0));
        const QPoint pb = b->mapTo(view, QPoint(0, 0));
        return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
    });
    return buttons;
}

// An alert with "OK" (default) and "Cancel" (cancel), recording which handler ran and what the
// screen looked like at that moment.
struct RecordedAlert {
    std::shared_ptr<AlertController> alert;
    QStringList handled;
    // Starts false and is set only by a handler, so true also proves that one ran.
    bool closedBeforeHandler = false;
};

// The record lives on the heap because the handlers keep its bare address: moving the unique_ptr
// to the caller leaves that address valid. The caller must keep the record, with its alert still
// set, until the handler has run.
std::unique_ptr<RecordedAlert> makeRecordedAlert(const std::shared_ptr<ViewController>& presenter,
                                                 bool withTextField) {
    auto recorded = std::make_unique<RecordedAlert>();
    recorded->alert = AlertController::alertControllerWithTitle(
        QStringLiteral("Ready?"), QStringLiteral("Choose one"), AlertController::Style::Alert);
    // A bare pointer, since an owning one would close a ring from alert to action to handler to
    // record and back to the alert, and the alert could never be freed.
    RecordedAlert* record = recorded.get();
    // Captures by value: the handlers run long after this function has returned, when its locals
    // are gone.
    auto handlerFor = [record, presenter](const QString& name) {
        return [record, presenter, name] {
            record->handled << name;
            // Taken inside the handler, as a check made afterwards could not tell whether the
            // closing came before or after it.
            record->closedBeforeHandler =
                !presenter->presentedViewController() && !record->alert->view()->isVisible();
        };
    };
    recorded->alert->addAction(AlertAction::actionWithTitle(
        QStringLiteral("OK"), AlertAction::Style::Default, handlerFor(QStringLiteral("OK"))));
    recorded->alert->addAction(AlertAction::actionWithTitle(QStringLiteral("Cancel"),
                                                            AlertAction::Style::Cancel,
                                                            handlerFor(QStringLiteral("Cancel"))));
    if (withTextField)
        recorded->alert->addTextFieldWithConfigurationHandler(
            [](TextField* field) { field->setPlaceholder(QStringLiteral("Enter your answer")); });
    return recorded;
}

// Turns the event loop until the completion callback reports the alert as shown, so that a test
// can send clicks and keys straight after.
void presentAndWait(WindowFixture& stage, const std::shared_ptr<ViewController>& controller) {
    bool shown = false;
    stage.root()->presentViewController(controller, true, [&] { shown = true; });
    QTRY_VERIFY_WITH_TIMEOUT(shown, 5000);
}

// Searches depth first and returns the first descendant with both this role and exactly this name,
// or null if there is none. The root itself is not compared, so searching a dialog for its own
// title finds the label inside it.
QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role,
                                     const QString& name) {
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        // An interface may count a child that it cannot hand out, and the recursion would
        // dereference the null.
        if (!child)
            continue;
        if (child->role() == role && child->text(QAccessible::Name) == name)
            return child;
        if (QAccessibleInterface* found = findAccessible(child, role, name))
            return found;
    }
    return nullptr;
}
} // namespace

class AlertControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void factoryMakesTheReceivingClass();
    void actionsInTheOrderAddedWithTheirStyles();
    void textFieldIsConfiguredWhenAdded();
    void choosingClosesFirstThenRunsTheHandler();
    void handlerMayPresentTheNextAlert();
    void keys_data();
    void keys();
    void enterChoosesTheOnlyAction_data();
    void enterChoosesTheOnlyAction();
    void onlyTheFirstChoiceCounts();
    void handlersAreLetGoOnceChosen();
    void accessibleAsADialog();
};

void AlertControllerTest::factoryMakesTheReceivingClass() {
    // The template argument picks the class that is built and returned, so the subclass's own
    // member can be read without a cast. The plain call further down must build no such subclass.
    std::shared_ptr<TaggedAlert> tagged = AlertController::alertControllerWithTitle<TaggedAlert>(
        QStringLiteral("PARENTAL GATE"), QString(), AlertController::Style::Alert);
    QVERIFY(tagged);
    QCOMPARE(tagged->tag, 0);
    QCOMPARE(tagged->title(), QStringLiteral("PARENTAL GATE"));
    QCOMPARE(tagged->message(), QString());
    QCOMPARE(tagged->preferredStyle(), AlertController::Style::Alert);
    QCOMPARE(tagged->modalPresentationStyle(), ViewController::PresentationStyle::CentredCard);

    auto plain = AlertController::alertControllerWithTitle(QStringLiteral("Not Enough Space"),
                                                           QStringLiteral("message"),
                                                           AlertController::Style::Alert);
    // Going up to the base first makes the second cast ask for the object's class at run time;
    // null means it is not a TaggedAlert.
    QVERIFY(
        !std::dynamic_pointer_cast<TaggedAlert>(std::static_pointer_cast<ViewController>(plain)));
}

void AlertControllerTest::actionsInTheOrderAddedWithTheirStyles() {
    auto alert = AlertController::alertControllerWithTitle(QStringLiteral("Title"), QString(),
                                                           AlertController::Style::Alert);
    const QStringList titles = {QStringLiteral("OK"), QStringLiteral("Cancel"),
                                QStringLiteral("Later")};
    const AlertAction::Style styles[] = {AlertAction::Style::Default, AlertAction::Style::Cancel,
                                         AlertAction::Style::Default};
    alert->addAction(AlertAction::actionWithTitle(titles[0], styles[0], nullptr));
    alert->addAction(AlertAction::actionWithTitle(titles[1], styles[1], nullptr));
    alert->view(); // an action added after the view exists is shown too, last
    alert->addAction(AlertAction::actionWithTitle(titles[2], styles[2], nullptr));

    QCOMPARE(alert->actions().size(), size_t(3));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(alert->actions()[i]->title(), titles[i]);
        QCOMPARE(alert->actions()[i]->style(), styles[i]);
    }
    // This alert is never presented, so nothing else would lay it out. Without these two calls the
    // buttons might have no settled places to sort by.
    alert->view()->adjustSize();
    alert->view()->layout()->activate();
    QStringList shown;
    for (Button* button : actionButtons(alert->view()))
        shown << button->text();
    // Compares by place on the screen: Cancel stays in the middle, where it was added, and is not
    // moved to an end for its style.
    QCOMPARE(shown, titles);
}

void AlertControllerTest::textFieldIsConfiguredWhenAdded() {
    auto alert = AlertController::alertControllerWithTitle(QStringLiteral("Question"), QString(),
                                                           AlertController::Style::Alert);
    // A QPointer turns null if the field is deleted, so the check below also shows that the field
    // is still alive.
    QPointer<TextField> stored;
    alert->addTextFieldWithConfigurationHandler([&](TextField* field) {
        stored = field;
        field->setPlaceholder(QStringLiteral("Enter your answer"));
    });
    QVERIFY(stored); // before addTextFieldWithConfigurationHandler returned
    QCOMPARE(stored->placeholder(), QStringLiteral("Enter your answer"));
    QCOMPARE(stored->text(), QString()); // nothing typed
    QCOMPARE(alert->textFields(), std::vector<TextField*>{stored.data()});

    WindowFixture stage;
    presentAndWait(stage, alert);
    QVERIFY(alert->view()->isAncestorOf(stored));
    // Nothing here clicks the field or calls setFocus(): the alert has to give it the focus
    // itself, or the typed text would go elsewhere.
    QTRY_VERIFY(stored->hasFocus());
    stage.type(QStringLiteral("64"));
    QCOMPARE(stored->text(), QStringLiteral("64"));
}

void AlertControllerTest::choosingClosesFirstThenRunsTheHandler() {
    WindowFixture stage;
    auto recorded = makeRecordedAlert(stage.root(), false);
    presentAndWait(stage, recorded->alert);
    // Index 1 is Cancel, the second button in reading order.
    stage.clickAt(actionButtons(recorded->alert->view()).at(1));
    QCOMPARE(recorded->handled, QStringList()); // not while the alert is still closing
    QTRY_COMPARE_WITH_TIMEOUT(recorded->handled, QStringList{QStringLiteral("Cancel")}, 5000);
    QVERIFY(recorded->closedBeforeHandler);
}

// Follows two alerts in a row from one presenter. Return chooses OK on the question, whose handler
// presents the result; this works only because the question has already closed by then. Escape
// closes the result, and the screen and its focus come back.
void AlertControllerTest::handlerMayPresentTheNextAlert() {
    WindowFixture stage;
    auto* beneath = new Button(stage.root()->view());
    beneath->setText(QStringLiteral("Beneath"));
    beneath->show();
    // Something on the screen must hold the focus beforehand, or the end of the test could not
    // show that it is given back.
    beneath->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(beneath->hasFocus());
    auto question = AlertController::alertControllerWithTitle(QStringLiteral("Question"), QString(),
                                                              AlertController::Style::Alert);
    auto result = AlertController::alertControllerWithTitle(
        QStringLiteral("Result"), QStringLiteral("Shown from the same screen"),
        AlertController::Style::Alert);
    std::shared_ptr<ViewController> presenter = stage.root();
    bool resultShown = false;
    // Holds the presenter and the result by value, so both live until the handler runs. It does
    // not hold the question, so no ring of owners forms.
    question->addAction(AlertAction::actionWithTitle(
        QStringLiteral("OK"), AlertAction::Style::Default, [presenter, result, &resultShown] {
            presenter->presentViewController(result, true, [&resultShown] { resultShown = true; });
        }));
    bool resultClosed = false;
    result->addAction(AlertAction::actionWithTitle(QStringLiteral("Close"),
                                                   AlertAction::Style::Cancel,
                                                   [&resultClosed] { resultClosed = true; }));
    presentAndWait(stage, question);
    stage.press(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(resultShown, 5000);
    QCOMPARE(presenter->presentedViewController(),
             std::static_pointer_cast<ViewController>(result));
    QVERIFY(result->view()->isVisible());
    // The closed question gives the screen back only to have the result take it again at once:
    // the screen stays out of reach, and the keyboard stays on the alert.
    QVERIFY(!presenter->view()->isEnabled());
    QVERIFY(!beneath->hasFocus());
    stage.press(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(resultClosed, 5000);
    // Checked without waiting: handlers run after the closing, so the screen must already be
    // usable. Only the focus is given time to return.
    QVERIFY(presenter->view()->isEnabled());
    QTRY_VERIFY(beneath->hasFocus());
}

void AlertControllerTest::keys_data() {
    QTest::addColumn<bool>("withTextField");
    QTest::addColumn<int>("focusedButton"); // -1: wherever the alert puts the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("chosen");
    const QString ok = QStringLiteral("OK");
    const QString cancel = QStringLiteral("Cancel");
    QTest::newRow("Enter in the text field") << true << -1 << int(Qt::Key_Return) << ok;
    QTest::newRow("keypad Enter, no text field") << false << -1 << int(Qt::Key_Enter) << ok;
    QTest::newRow("Escape in the text field") << true << -1 << int(Qt::Key_Escape) << cancel;
    QTest::newRow("Escape, no text field") << false << -1 << int(Qt::Key_Escape) << cancel;
    // Escape chooses the cancel action even when another button has the focus.
    QTest::newRow("Escape on the OK button") << false << 0 << int(Qt::Key_Escape) << cancel;
    // The focus is on Cancel, because on OK the result would be the same as for Enter with no
    // button focused and the row would prove nothing.
    QTest::newRow("Enter presses the focused button")
        << false << 1 << int(Qt::Key_Return) << cancel;
    QTest::newRow("Space presses the focused button") << false << 0 << int(Qt::Key_Space) << ok;
}

void AlertControllerTest::keys() {
    QFETCH(bool, withTextField);
    QFETCH(int, focusedButton);
    QFETCH(int, key);
    QFETCH(QString, chosen);
    WindowFixture stage;
    auto recorded = makeRecordedAlert(stage.root(), withTextField);
    presentAndWait(stage, recorded->alert);
    if (focusedButton >= 0) {
        // Buttons come back in the order their actions were added: 0 is OK and 1 is Cancel.
        Button* button = actionButtons(recorded->alert->view()).at(size_t(focusedButton));
        button->setFocus(Qt::TabFocusReason);
        // The key goes to whatever has the focus, so it may be pressed only once the button really
        // has it.
        QTRY_VERIFY(button->hasFocus());
    }
    stage.press(Qt::Key(key));
    QTRY_COMPARE_WITH_TIMEOUT(recorded->handled, QStringList{chosen}, 5000);
    QVERIFY(recorded->closedBeforeHandler);
}

void AlertControllerTest::enterChoosesTheOnlyAction_data() {
    QTest::addColumn<int>("style");
    QTest::newRow("default style") << int(AlertAction::Style::Default);
    // With a lone cancel action there is no default one for Enter to choose, yet Enter must still
    // work.
    QTest::newRow("cancel style") << int(AlertAction::Style::Cancel);
}

void AlertControllerTest::enterChoosesTheOnlyAction() {
    QFETCH(int, style);
    WindowFixture stage;
    auto alert = AlertController::alertControllerWithTitle(
        QStringLiteral("Not Enough Space"), QString(), AlertController::Style::Alert);
    bool chosen = false;
    alert->addAction(AlertAction::actionWithTitle(QStringLiteral("OK"), AlertAction::Style(style),
                                                  [&chosen] { chosen = true; }));
    presentAndWait(stage, alert);
    stage.press(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(chosen, 5000);
    QVERIFY(!stage.root()->presentedViewController());
}

// Makes three choices before waiting for the first to take effect: Return for OK, then Escape and
// a direct call for Cancel. Only OK may be recorded.
void AlertControllerTest::onlyTheFirstChoiceCounts() {
    WindowFixture stage;
    auto recorded = makeRecordedAlert(stage.root(), false);
    presentAndWait(stage, recorded->alert);
    stage.press(Qt::Key_Return);
    stage.press(Qt::Key_Escape);
    // Goes past the keyboard, so the alert itself has to ignore the late choice, even if keys no
    // longer reach it.
    recorded->alert->chooseAction(recorded->alert->actions().at(1));
    QTRY_COMPARE_WITH_TIMEOUT(recorded->handled, QStringList{QStringLiteral("OK")}, 5000);
    // Once the alert is gone, with its actions, no other handler can run any more.
    const std::weak_ptr<AlertController> gone = recorded->alert;
    recorded->alert.reset();
    // Polled, since the closing may hold its own reference to the alert for a few more turns of
    // the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(gone.expired(), 5000);
    QCOMPARE(recorded->handled, QStringList{QStringLiteral("OK")});
}

// Each handler owns the alert that owns its action, a ring that reference counting alone never
// frees. The alert has to drop its handlers once a choice is made.
void AlertControllerTest::handlersAreLetGoOnceChosen() {
    // The gate's OK handler holds its own alert to read the typed answer.
    WindowFixture stage;
    auto alert = AlertController::alertControllerWithTitle(QStringLiteral("Question"), QString(),
                                                           AlertController::Style::Alert);
    bool ran = false;
    // Reading the title through the captured pointer shows that the alert is still whole while its
    // handler runs.
    alert->addAction(
        AlertAction::actionWithTitle(QStringLiteral("OK"), AlertAction::Style::Default,
                                     [alert, &ran] { ran = !alert->title().isEmpty(); }));
    // Does nothing but hold the alert: the handler that was not chosen has to be let go as well,
    // or it would keep the alert alive.
    alert->addAction(AlertAction::actionWithTitle(QStringLiteral("Cancel"),
                                                  AlertAction::Style::Cancel, [alert] {}));
    presentAndWait(stage, alert);
    std::weak_ptr<AlertController> released = alert;
    // Drops the test's own reference, so that from here on only the handlers and the presentation
    // keep the alert alive.
    alert.reset();
    stage.press(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
    QTRY_VERIFY(released.expired());
}

void AlertControllerTest::accessibleAsADialog() {
    WindowFixture stage;
    auto recorded = makeRecordedAlert(stage.root(), true);
    presentAndWait(stage, recorded->alert);

    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(recorded->alert->view());
    QVERIFY(dialog);
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Ready?"));
    QCOMPARE(dialog->text(QAccessible::Description), QStringLiteral("Choose one"));
    QVERIFY(findAccessible(dialog, QAccessible::StaticText, QStringLiteral("Ready?")));
    QVERIFY(findAccessible(dialog, QAccessible::StaticText, QStringLiteral("Choose one")));

    // The field has no label of its own here, so its placeholder has to serve as its accessible
    // name.
    QAccessibleInterface* field =
        findAccessible(dialog, QAccessible::EditableText, QStringLiteral("Enter your answer"));
    QVERIFY(field);
    QVERIFY(field->editableTextInterface());
    // Text put in through accessibility must reach the same field that the alert hands out in
    // textFields().
    field->editableTextInterface()->insertText(0, QStringLiteral("47"));
    QCOMPARE(recorded->alert->textFields().at(0)->text(), QStringLiteral("47"));

    QAccessibleInterface* ok = findAccessible(dialog, QAccessible::Button, QStringLiteral("OK"));
    QVERIFY(ok);
    QVERIFY(findAccessible(dialog, QAccessible::Button, QStringLiteral("Cancel")));
    QVERIFY(ok->actionInterface());
    // A press by assistive technology has to take the same path as a click: the alert closes and
    // then the handler runs, hence the wait.
    ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE_WITH_TIMEOUT(recorded->handled, QStringList{QStringLiteral("OK")}, 5000);
}

QTEST_MAIN(AlertControllerTest)
#include "AlertControllerTest.moc"
