/*
 * Checks a gate that draws one of three sums, judges the answer given to an alert, and then sets
 * the delegate's parentalGateEnabled flag and presents a result alert. Qt Test runs init and
 * cleanup around each data row, so a row starts with a new AppDelegate registered with the shared
 * Application and an empty console record. Cases that need a known question replace the random
 * source. The outcome is read from three places: the delegate's flag, the alert presented on the
 * fixture's root, and the recorded console lines.
 */
#include "gate/ParentalGate.h"

#include "app/AppDelegate.h"
#include "gate/UIAlertControllerParentalGate.h"
#include "platform/foundation/Random.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "support/DeathCheck.h"
#include "support/ScreenProbes.h"
#include "support/TestSupport.h"
#include "support/WindowFixture.h"

#include <QAbstractButton>
#include <QtTest>

#include <set>

using ScreenProbes::buttonTitled;
using ScreenProbes::transitionRunning;

namespace {
const QString disabledTitle = QStringLiteral("Parental Gate Disabled");
const QString disabledMessage = QStringLiteral("You now have full access to the App");
const QString activeTitle = QStringLiteral("Parental Gate Remains Active");
const QString activeMessage = QStringLiteral("Sorry you entered the wrong answer");

// Builds an alert as checkAnswer receives it. The tag is what matters, as it says which sum was
// asked; no case looks at the title.
std::shared_ptr<UIAlertControllerParentalGate> questionAlert(qint64 tag) {
    auto alert = AlertController::alertControllerWithTitle<UIAlertControllerParentalGate>(
        QStringLiteral("question"), QString(), AlertController::Style::Alert);
    alert->tag = tag;
    return alert;
}
} // namespace

class ParentalGateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void newGateAndAlertAskNothingYet();
    void creationNeedsTheAppDelegate_data();
    void creationNeedsTheAppDelegate();
    void generateQuestion_data();
    void generateQuestion();
    void systemDrawsGiveOnlyTheThreeQuestions();
    void checkAnswer_data();
    void checkAnswer();
    void resultAlertActions_data();
    void resultAlertActions();

private:
    // Kept here so that the cases can read and set the flag on the same object the gate finds
    // through the Application.
    std::shared_ptr<AppDelegate> m_delegate;
    std::unique_ptr<ConsoleRecorder> m_console;
};

void ParentalGateTest::init() {
    // The delegate must be registered before a case builds a ParentalGate, whose creation ends the
    // process without one.
    m_delegate = std::make_shared<AppDelegate>();
    Application::shared().setDelegate(m_delegate);
    m_console = std::make_unique<ConsoleRecorder>();
}

void ParentalGateTest::cleanup() {
    // The source set in generateQuestion refers to that function's locals, so it must be dropped
    // before another draw. Cleanup also runs after a failed check, which returns early from the
    // case.
    Random::setSource({});
    m_console.reset();
    Application::shared().setDelegate(nullptr);
    m_delegate.reset();
}

void ParentalGateTest::newGateAndAlertAskNothingYet() {
    const ParentalGate gate;
    QCOMPARE(gate.pgQuestion, QString());
    QCOMPARE(gate.pgTag, qint64(0));
    // The gate is given no delegate here: it has to find the registered one by itself.
    QCOMPARE(gate.appDelegate, m_delegate);
    QCOMPARE(questionAlert(0)->tag, qint64(0));
    QCOMPARE(std::make_shared<UIAlertControllerParentalGate>()->tag, qint64(0));
}

void ParentalGateTest::creationNeedsTheAppDelegate_data() {
    QTest::addColumn<bool>("foreignDelegate");
    QTest::newRow("no delegate") << false;
    QTest::newRow("a delegate of another class") << true;
}

void ParentalGateTest::creationNeedsTheAppDelegate() {
    QFETCH(bool, foreignDelegate);
    // Any delegate class but the AppDelegate.
    class OtherDelegate : public ApplicationDelegate {
    public:
        std::shared_ptr<Window> window() const override { return nullptr; }
        void setWindow(std::shared_ptr<Window>) override {}
    };
    // The child takes this branch and should die while creating the gate. The return is reached
    // only if the gate was created after all.
    if (DeathCheck::inChild()) {
        // By now init has registered a proper AppDelegate, so it has to be replaced first.
        Application::shared().setDelegate(foreignDelegate ? std::make_shared<OtherDelegate>()
                                                          : nullptr);
        ParentalGate gate;
        return;
    }
    DeathCheck::expectDeath(
        QStringLiteral("ParentalGate: the application's delegate is missing or is not the "
                       "AppDelegate"));
}

void ParentalGateTest::generateQuestion_data() {
    QTest::addColumn<quint32>("draw");
    QTest::addColumn<qint64>("tag");
    QTest::addColumn<QString>("question");
    // The tag is 7771 plus the draw, so a draw of 2 gives 7773 and the sum 38 + 94.
    QTest::newRow("0") << quint32(0) << qint64(7771) << QStringLiteral("PARENTAL GATE: 16 x 4 = ?");
    QTest::newRow("1") << quint32(1) << qint64(7772)
                       << QStringLiteral("PARENTAL GATE: 65 - 18 = ?");
    QTest::newRow("2") << quint32(2) << qint64(7773)
                       << QStringLiteral("PARENTAL GATE: 38 + 94 = ?");
}

void ParentalGateTest::generateQuestion() {
    QFETCH(quint32, draw);
    QFETCH(qint64, tag);
    QFETCH(QString, question);
    QList<quint32> bounds;
    // Records the bound of each draw as well as answering it, so the number of draws can be
    // checked too.
    Random::setSource([&](quint32 upperBound) {
        bounds << upperBound;
        return draw;
    });
    ParentalGate gate;
    // Stale values show that a new question overwrites both fields.
    gate.pgQuestion = QStringLiteral("an earlier question");
    gate.pgTag = 1;
    gate.generateQuestion();
    // One draw with an exclusive bound of 3, so the possible draws are 0, 1 and 2.
    QCOMPARE(bounds, QList<quint32>{3});
    QCOMPARE(gate.pgTag, tag);
    QCOMPARE(gate.pgQuestion, question);
}

void ParentalGateTest::systemDrawsGiveOnlyTheThreeQuestions() {
    std::set<qint64> seen;
    // With even draws, the chance that 300 of them miss one of three questions is about 3 x
    // (2/3)^300, far too small to fail by luck.
    for (int asked = 0; asked < 300; ++asked) {
        ParentalGate gate;
        gate.generateQuestion();
        QVERIFY2(gate.pgTag >= 7771 && gate.pgTag <= 7773, qPrintable(QString::number(gate.pgTag)));
        QVERIFY(!gate.pgQuestion.isEmpty());
        seen.insert(gate.pgTag);
    }
    // Three different tags, all within 7771 to 7773, mean that each question came up.
    QCOMPARE(seen.size(), std::size_t(3));
}

void ParentalGateTest::checkAnswer_data() {
    QTest::addColumn<qint64>("alertTag");
    QTest::addColumn<qint64>("answer");
    QTest::addColumn<bool>("flagBefore");
    QTest::addColumn<bool>("right");
    // The gate itself always asks 65 - 18 (7772): only the alert's tag may count.
    QTest::newRow("7771, 64") << qint64(7771) << qint64(64) << true << true;
    // 47 is right for the gate's own question, so this row fails if checkAnswer looks at pgTag
    // instead of the alert's tag.
    QTest::newRow("7771, 47 (another question's answer)")
        << qint64(7771) << qint64(47) << true << false;
    QTest::newRow("7772, 47") << qint64(7772) << qint64(47) << true << true;
    QTest::newRow("7773, 132") << qint64(7773) << qint64(132) << true << true;
    // Tag 0 is what an alert carries before a question is assigned, so none of the three right
    // answers may lift the gate with it.
    QTest::newRow("tag 0, 64") << qint64(0) << qint64(64) << true << false;
    QTest::newRow("tag 0, 47") << qint64(0) << qint64(47) << true << false;
    QTest::newRow("tag 0, 132") << qint64(0) << qint64(132) << true << false;
    QTest::newRow("unknown tag 7774, 132") << qint64(7774) << qint64(132) << true << false;
    QTest::newRow("7771, -64") << qint64(7771) << qint64(-64) << true << false;
    QTest::newRow("7772, -47") << qint64(7772) << qint64(-47) << true << false;
    QTest::newRow("7773, 0") << qint64(7773) << qint64(0) << true << false;
    QTest::newRow("7772, 0") << qint64(7772) << qint64(0) << true << false;
    // The other rows start with the flag set, where a wrong answer that left it alone would pass.
    // Starting from false shows that it is really set again.
    QTest::newRow("wrong while the gate is lifted puts it back")
        << qint64(7773) << qint64(131) << false << false;
}

void ParentalGateTest::checkAnswer() {
    QFETCH(qint64, alertTag);
    QFETCH(qint64, answer);
    QFETCH(bool, flagBefore);
    QFETCH(bool, right);
    Random::setSource([](quint32) { return 1u; });
    ParentalGate gate;
    gate.generateQuestion();
    QCOMPARE(gate.pgTag, qint64(7772));
    m_delegate->parentalGateEnabled = flagBefore;
    WindowFixture stage;

    // The alert is a temporary that lives until the end of this statement, so the checks below
    // depend only on what checkAnswer left behind.
    gate.checkAnswer(*questionAlert(alertTag), answer, *stage.root());
    // The flag means the gate is on, hence the inversion: a right answer makes it false.
    QCOMPARE(m_delegate->parentalGateEnabled, !right);
    const auto result =
        std::dynamic_pointer_cast<AlertController>(stage.root()->presentedViewController());
    QVERIFY2(result, "no result alert is presented");
    // The result must be a plain alert, not another question.
    QVERIFY(!std::dynamic_pointer_cast<UIAlertControllerParentalGate>(result));
    QCOMPARE(result->title(), right ? disabledTitle : activeTitle);
    QCOMPARE(result->message(), right ? disabledMessage : activeMessage);
    QCOMPARE(result->actions().size(), std::size_t(2));
    QCOMPARE(result->actions()[0]->title(), QStringLiteral("Cancel"));
    QCOMPARE(result->actions()[0]->style(), AlertAction::Style::Cancel);
    QCOMPARE(result->actions()[1]->title(), QStringLiteral("OK"));
    QCOMPARE(result->actions()[1]->style(), AlertAction::Style::Default);
    // Checked before the event loop runs again, while the transition has had no chance to finish.
    QVERIFY2(transitionRunning(result->view()->parentWidget()), "not presented animated");
    // Showing the result prints nothing; a line comes only when a button is pressed, as
    // resultAlertActions checks.
    QCOMPARE(m_console->lines(), QStringList());
}

void ParentalGateTest::resultAlertActions_data() {
    QTest::addColumn<bool>("right");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("line");
    const QString cancelLine = QStringLiteral("you have pressed the Cancel button");
    const QString okLine = QStringLiteral("you have pressed OK button");
    QTest::newRow("right, Cancel") << true << QStringLiteral("Cancel") << cancelLine;
    QTest::newRow("right, OK") << true << QStringLiteral("OK") << okLine;
    QTest::newRow("wrong, Cancel") << false << QStringLiteral("Cancel") << cancelLine;
    QTest::newRow("wrong, OK") << false << QStringLiteral("OK") << okLine;
}

void ParentalGateTest::resultAlertActions() {
    QFETCH(bool, right);
    QFETCH(QString, action);
    QFETCH(QString, line);
    WindowFixture stage;
    ParentalGate gate;
    // No question is generated here: the alert's tag 7771 alone makes 64 right and 65 wrong.
    gate.checkAnswer(*questionAlert(7771), right ? 64 : 65, *stage.root());
    const auto result = stage.root()->presentedViewController();
    QVERIFY(result);
    // Lets the alert come to rest before its button is looked up and clicked.
    QTRY_VERIFY(!transitionRunning(result->view()->parentWidget()));
    QAbstractButton* button = buttonTitled(result->view(), action);
    QVERIFY(button);
    stage.clickAt(button);
    // Compares the whole record, so a second line or the other button's line fails as well.
    QTRY_COMPARE_WITH_TIMEOUT(m_console->lines(), QStringList{line}, 5000);
    QVERIFY(!stage.root()->presentedViewController());
    // Neither button changes the verdict: Cancel after a right answer leaves the gate lifted, and
    // OK after a wrong one leaves it on.
    QCOMPARE(m_delegate->parentalGateEnabled, !right);
}

QTEST_MAIN(ParentalGateTest)
#include "ParentalGateTest.moc"
