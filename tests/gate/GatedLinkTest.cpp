/*
 * Presses the buttons that lead out of the application and checks when a link opens and when the
 * parental gate asks first. A press goes through press, which changes screens if needed; the
 * question is then answered or cancelled by keyboard, and the result alert is closed before the
 * next press. Three records show the outcome: the URLs caught in m_opened, the lines in m_console
 * and the delegate's parentalGateEnabled flag. init builds a new delegate and story screen for
 * each row, so each row starts with the gate in force. The press that brings up the question opens
 * nothing, even after a right answer; the link opens at the next press.
 */
#include "gate/GatedLink.h"

#include "app/AppDelegate.h"
#include "content/ResourceManager.h"
#include "gate/ExternalLinks.h"
#include "gate/UIAlertControllerParentalGate.h"
#include "platform/foundation/Random.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "screens/ApplicationClasses.h"
#include "screens/info/AboutUsViewController.h"
#include "screens/story/StoryViewController.h"
#include "support/ScreenProbes.h"
#include "support/TestSupport.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QtTest>

using ScreenProbes::transitionRunning;

// The road from a press of a button that leaves the application to the opened link, through the
// real scenes, the real alerts and the keyboard, on the story screen and the about screen.
namespace {
constexpr int timeout = 10000;

// StoryFacebook and AboutFacebook lead to the same URL but are separate buttons on separate
// screens.
enum class Link { StoryFacebook, StoryNewPartOutNow, AboutFacebook };

struct Question {
    qint64 tag;
    QString title;
    qint64 answer;
};

// The order matters: answers_data and answers use the random draw as the index here, so draw 1
// must stand for tag 7772 and the answer 47.
const Question questions[3] = {
    {7771, QStringLiteral("PARENTAL GATE: 16 x 4 = ?"), 64},
    {7772, QStringLiteral("PARENTAL GATE: 65 - 18 = ?"), 47},
    {7773, QStringLiteral("PARENTAL GATE: 38 + 94 = ?"), 132},
};

// Lets a test answer whichever question was drawn without fixing the random source. Null means the
// title is not in the table; otherwise the pointer stays valid, as the table is static.
const Question* questionTitled(const QString& title) {
    for (const Question& question : questions) {
        if (question.title == title)
            return &question;
    }
    return nullptr;
}

// The first two lines come from the question's buttons, the next two from those of the result
// alert, so the console shows which alert was closed and how.
const QString okPressed = QStringLiteral("Ok Button Pressed");
const QString cancelPressed = QStringLiteral("Cancel Button Pressed");
const QString resultCancelPressed = QStringLiteral("you have pressed the Cancel button");
const QString resultOkPressed = QStringLiteral("you have pressed OK button");
const QString disabledTitle = QStringLiteral("Parental Gate Disabled");
const QString activeTitle = QStringLiteral("Parental Gate Remains Active");

QUrl urlOf(Link link) {
    return QUrl(link == Link::StoryNewPartOutNow ? newPartOutNowURL : facebookPageURL);
}

// Searches all descendants of the view and returns the first match, or null. A button without the
// property yields an invalid QVariant, which does not equal the values looked for here.
Button* buttonWithProperty(QWidget* view, const char* name, const QVariant& value) {
    for (Button* button : view->findChildren<Button*>()) {
        if (button->property(name) == value)
            return button;
    }
    return nullptr;
}

// Searches depth first, testing a child before its own children. The root itself is not tested,
// and null is returned if no descendant has the role.
QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role) {
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        // Qt may return null for a child that has no accessible interface.
        if (!child)
            continue;
        if (child->role() == role)
            return child;
        if (QAccessibleInterface* found = findAccessible(child, role))
            return found;
    }
    return nullptr;
}
} // namespace

// Both types are used as test data columns, and each needs its own declaration to be stored in a
// QVariant.
Q_DECLARE_METATYPE(Link)
Q_DECLARE_METATYPE(std::optional<Link>)

class GatedLinkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void wrongThenRight_data();
    void wrongThenRight();
    void cancel_data();
    void cancel();
    void eachButtonOnceTheGateIsLifted_data();
    void eachButtonOnceTheGateIsLifted();
    void answers_data();
    void answers();
    void unansweredQuestionGoesWithItsScreen();

private:
    // Brings the link's screen to the top (the about screen through its way from the story
    // screen, and back) and presses its button.
    void press(Link link);
    std::shared_ptr<ViewController> top() { return m_stage->window().topViewController(); }
    // The alert the top screen presents, once its transition has finished; null if none.
    std::shared_ptr<AlertController> shownAlert();
    // Null also when the alert on screen is a result and not a question.
    std::shared_ptr<UIAlertControllerParentalGate> shownQuestion();
    // Chooses an action with its key and waits until the alert has gone.
    void closeWith(Qt::Key key);
    // Answers a shown question with the keyboard and returns the result alert's title.
    QString answerWithKeys(const QString& answer);
    void passTheGate(Link link);

    std::unique_ptr<TemporaryHome> m_home;
    // The directory is deleted together with this object, so it has to live as long as the fetch
    // settings point to it.
    std::unique_ptr<QTemporaryDir> m_noContent;
    std::shared_ptr<AppDelegate> m_delegate;
    std::unique_ptr<ConsoleRecorder> m_console;
    // Filled by the URL opener that init installs, in the order of the presses.
    QList<QUrl> m_opened;
    std::unique_ptr<WindowFixture> m_stage;
};

void GatedLinkTest::initTestCase() {
    m_home = std::make_unique<TemporaryHome>();
    loadBuildMainBundle();
    registerApplicationClasses();
    // Nothing is published: the story screen's fetch ends at once, quietly.
    m_noContent = std::make_unique<QTemporaryDir>();
    ResourceManager::shared().setFetchSettings(
        PackFetchSettings::standard(QUrl::fromLocalFile(m_noContent->path())));
}

void GatedLinkTest::cleanupTestCase() {
    // Takes the settings away while the directory they name still exists.
    ResourceManager::shared().setFetchSettings(std::nullopt);
}

void GatedLinkTest::init() {
    // Every test is a new start of the application: the gate is in force.
    m_delegate = std::make_shared<AppDelegate>();
    Application::shared().setDelegate(m_delegate);
    m_console = std::make_unique<ConsoleRecorder>();
    m_opened.clear();
    // Records the URL and reports success, so no browser starts during the tests.
    Application::shared().setURLOpener([this](const QUrl& url) {
        m_opened << url;
        return true;
    });
    // The screen is built last, when the delegate, the recorder and the opener are already in
    // place for it.
    m_stage = std::make_unique<WindowFixture>(
        Storyboard::mainStoryboard().instantiateViewController(QStringLiteral("ViewController")));
    const auto story = std::dynamic_pointer_cast<StoryViewController>(m_stage->root());
    QVERIFY(story);
    // The hidden progress view marks the end of the fetch; no button is pressed before that.
    QTRY_VERIFY_WITH_TIMEOUT(story->progressView->isHidden(), timeout);
}

void GatedLinkTest::cleanup() {
    // unansweredQuestionGoesWithItsScreen has already taken the stage down, so it may be null
    // here.
    if (m_stage) {
        const std::weak_ptr<ViewController> story = m_stage->root();
        m_stage.reset();
        // The weak pointer expires only when the last owner lets go. A reference cycle, for
        // instance through an alert's handler, would keep the screen alive and fail the test here.
        QTRY_VERIFY_WITH_TIMEOUT(story.expired(), timeout);
    }
    // Removes the fixed draw that answers sets, so that the next test draws freely again.
    Random::setSource({});
    // The opener captures this test object and writes to m_opened, so it must not stay behind.
    Application::shared().setURLOpener({});
    m_console.reset();
    Application::shared().setDelegate(nullptr);
    m_delegate.reset();
}

// Changes screens only when the current one is wrong, so repeated presses on one screen cause no
// navigation. No alert should be up when this is called, since the clicks are meant for the screen
// below. A failed check returns only from this method, not from the test.
void GatedLinkTest::press(Link link) {
    const bool onAbout = std::dynamic_pointer_cast<AboutUsViewController>(top()) != nullptr;
    if (link == Link::AboutFacebook && !onAbout) {
        Button* way =
            buttonWithProperty(top()->view(), "segue", QStringLiteral("AboutUsViewController"));
        QVERIFY2(way, "the story screen has no way to the about screen");
        m_stage->clickAt(way);
        QVERIFY(std::dynamic_pointer_cast<AboutUsViewController>(top()));
    } else if (link != Link::AboutFacebook && onAbout) {
        Button* back = buttonWithProperty(top()->view(), "unwind", true);
        QVERIFY2(back, "the about screen has no way back");
        m_stage->clickAt(back);
        QVERIFY(std::dynamic_pointer_cast<StoryViewController>(top()));
    }
    // Both Facebook buttons carry the same action name, so the screen on top decides which one is
    // found. That is why top() is asked again after the change of screen.
    const QString action = link == Link::StoryNewPartOutNow
                               ? QStringLiteral("newPartOutNowButtonPressed:")
                               : QStringLiteral("facebookButtonPressed:");
    Button* button = buttonWithProperty(top()->view(), "action", action);
    QVERIFY2(button, qPrintable(action));
    m_stage->clickAt(button);
}

// Having no alert counts as settled, so this does not wait for one to appear. A null result also
// covers a transition that outlasts the timeout.
std::shared_ptr<AlertController> GatedLinkTest::shownAlert() {
    // An alert on its way out is not shown: wait until it has gone, or the next one has come.
    std::shared_ptr<AlertController> alert;
    const bool settled = QTest::qWaitFor(
        [&] {
            // Looks just one level above the top screen, and asks for the presented alert at each
            // poll because the question gives way to the result.
            alert = std::dynamic_pointer_cast<AlertController>(top()->presentedViewController());
            QWidget* overlay = alert ? alert->view()->parentWidget() : nullptr;
            return !alert || (overlay && !transitionRunning(overlay));
        },
        timeout);
    if (!settled)
        return nullptr;
    return alert;
}

std::shared_ptr<UIAlertControllerParentalGate> GatedLinkTest::shownQuestion() {
    return std::dynamic_pointer_cast<UIAlertControllerParentalGate>(shownAlert());
}

// Waits until the screen presents nothing at all, so it suits a result alert or a cancelled
// question. After OK on a question the result alert follows, and this wait would run out.
void GatedLinkTest::closeWith(Qt::Key key) {
    m_stage->press(key);
    QTRY_VERIFY_WITH_TIMEOUT(!top()->presentedViewController(), timeout);
}

// The keys go to whatever has the focus, so the answer field must have it already. With an empty
// text only Return is pressed, which submits what the field holds. The result alert stays open; a
// null string means that none came.
QString GatedLinkTest::answerWithKeys(const QString& answer) {
    m_stage->type(answer);
    m_stage->press(Qt::Key_Return);
    // The question closes first; the result then comes up over the same screen.
    if (!QTest::qWaitFor(
            [&] {
                const auto alert = shownAlert();
                // Whatever alert is not a gate question is taken as the result.
                return alert && !std::dynamic_pointer_cast<UIAlertControllerParentalGate>(alert);
            },
            timeout))
        return QString();
    return shownAlert()->title();
}

// Leaves the flag false and no alert on screen, with nothing opened yet. Its checks return only
// from here, so the caller has to ask whether the test has failed.
void GatedLinkTest::passTheGate(Link link) {
    press(link);
    const auto question = shownQuestion();
    QVERIFY2(question, "no question is asked");
    const Question* asked = questionTitled(question->title());
    QVERIFY(asked);
    QCOMPARE(answerWithKeys(QString::number(asked->answer)), disabledTitle);
    closeWith(Qt::Key_Return);
}

void GatedLinkTest::wrongThenRight_data() {
    QTest::addColumn<Link>("link");
    QTest::newRow("story screen, Facebook") << Link::StoryFacebook;
    QTest::newRow("story screen, new part out now") << Link::StoryNewPartOutNow;
    QTest::newRow("about screen, Facebook") << Link::AboutFacebook;
}

// The random source is not fixed here, so the question may be any of the three and is recognised
// by its title.
void GatedLinkTest::wrongThenRight() {
    QFETCH(Link, link);

    press(link);
    const auto first = shownQuestion();
    QVERIFY2(first, "no question is asked");
    const Question* asked = questionTitled(first->title());
    QVERIFY2(asked, qPrintable(first->title()));
    QCOMPARE(first->tag, asked->tag);
    // QString compares a null string equal to an empty one, so the next line alone would let a
    // null message pass.
    QVERIFY(!first->message().isNull());
    QCOMPARE(first->message(), QString());
    QCOMPARE(first->actions().size(), std::size_t(2));
    QCOMPARE(first->actions()[0]->title(), QStringLiteral("OK"));
    QCOMPARE(first->actions()[0]->style(), AlertAction::Style::Default);
    QCOMPARE(first->actions()[1]->title(), QStringLiteral("Cancel"));
    QCOMPARE(first->actions()[1]->style(), AlertAction::Style::Cancel);
    QCOMPARE(first->textFields().size(), std::size_t(1));
    TextField* field = first->textFields().front();
    QCOMPARE(field->placeholder(), QStringLiteral("Enter your answer"));
    // The answer is typed as keys further down, which needs the field to have the focus.
    QTRY_VERIFY(field->hasFocus());

    // What a screen reader finds: the question as the dialog's name, the field by its purpose.
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(first->view());
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QCOMPARE(dialog->text(QAccessible::Name), asked->title);
    QAccessibleInterface* answerField = findAccessible(dialog, QAccessible::EditableText);
    QVERIFY(answerField && answerField->editableTextInterface());
    // Either the name or the description may carry the purpose, so both are searched together.
    QVERIFY((answerField->text(QAccessible::Name) + answerField->text(QAccessible::Description))
                .contains(QStringLiteral("Enter your answer")));

    // One more than the right answer, such as 65 for 64: a readable number that is still wrong.
    QCOMPARE(answerWithKeys(QString::number(asked->answer + 1)), activeTitle);
    // So far only the question's OK has logged a line; the result alert adds its own when it is
    // closed.
    QCOMPARE(m_console->lines(), QStringList{okPressed});
    QVERIFY(m_delegate->parentalGateEnabled);
    // Escape stands for Cancel on the result alert, as the console line below shows.
    closeWith(Qt::Key_Escape);
    QCOMPARE(m_console->lines(), (QStringList{okPressed, resultCancelPressed}));

    // A wrong answer asks afresh at the next press.
    press(link);
    const auto second = shownQuestion();
    QVERIFY2(second, "no question is asked after a wrong answer");
    // The first question is still held here, so its address cannot have been reused and different
    // pointers mean a new alert.
    QVERIFY(second != first);
    asked = questionTitled(second->title());
    QVERIFY(asked);
    QCOMPARE(answerWithKeys(QString::number(asked->answer)), disabledTitle);
    // The gate is lifted by the answer itself, while the result alert is still open.
    QVERIFY(!m_delegate->parentalGateEnabled);
    closeWith(Qt::Key_Return);
    QCOMPARE(m_console->lines(),
             (QStringList{okPressed, resultCancelPressed, okPressed, resultOkPressed}));
    QCOMPARE(m_opened, QList<QUrl>()); // the press that asked opens nothing

    m_console->clear();
    press(link);
    // Checked without waiting: once the gate is lifted, the link opens during the press.
    QCOMPARE(m_opened, QList<QUrl>{urlOf(link)});
    QVERIFY(!top()->presentedViewController());
    QCOMPARE(m_console->lines(), QStringList());
}

void GatedLinkTest::cancel_data() {
    wrongThenRight_data();
}

void GatedLinkTest::cancel() {
    QFETCH(Link, link);
    press(link);
    const auto first = shownQuestion();
    QVERIFY2(first, "no question is asked");
    // For 16 x 4 this is even the right answer; Escape has to discard it all the same and leave
    // the gate in force.
    m_stage->type(QStringLiteral("64"));
    m_stage->press(Qt::Key_Escape);
    // The check after this one does not wait, so the line may be logged only once the question has
    // gone.
    QTRY_COMPARE_WITH_TIMEOUT(m_console->lines(), QStringList{cancelPressed}, timeout);
    QVERIFY(!top()->presentedViewController());
    QVERIFY(m_delegate->parentalGateEnabled);

    press(link);
    const auto second = shownQuestion();
    QVERIFY2(second, "no question is asked after Cancel");
    QVERIFY(second != first);
    closeWith(Qt::Key_Escape);
    QCOMPARE(m_console->lines(), (QStringList{cancelPressed, cancelPressed}));
    QCOMPARE(m_opened, QList<QUrl>());
}

void GatedLinkTest::eachButtonOnceTheGateIsLifted_data() {
    QTest::addColumn<std::optional<Link>>("passedAt"); // none: the flag is false from the start
    QTest::newRow("passed on the story screen's Facebook button")
        << std::optional<Link>(Link::StoryFacebook);
    QTest::newRow("passed on the story screen's new part button")
        << std::optional<Link>(Link::StoryNewPartOutNow);
    QTest::newRow("passed on the about screen") << std::optional<Link>(Link::AboutFacebook);
    QTest::newRow("flag false") << std::optional<Link>();
}

// The gate is one for the whole application: lifted at one button, it lets all three open their
// links. The last row sets the flag directly, which shows that the flag alone decides.
void GatedLinkTest::eachButtonOnceTheGateIsLifted() {
    QFETCH(std::optional<Link>, passedAt);
    if (passedAt)
        passTheGate(*passedAt);
    else
        m_delegate->parentalGateEnabled = false;
    // A failed check in passTheGate ends only that method, so the test has to stop here itself.
    if (QTest::currentTestFailed())
        return;
    // Drops the lines logged while passing the gate, so that only the three presses below are
    // counted.
    m_console->clear();
    m_opened.clear();
    // When the gate was passed on the about screen, the first press has to go back to the story
    // screen; the last one goes to the about screen in every row.
    for (const Link link : {Link::StoryFacebook, Link::StoryNewPartOutNow, Link::AboutFacebook}) {
        press(link);
        QVERIFY(!top()->presentedViewController());
    }
    QCOMPARE(m_opened,
             (QList<QUrl>{QUrl(facebookPageURL), QUrl(newPartOutNowURL), QUrl(facebookPageURL)}));
    // If the two URLs were equal, the list above could not show that two buttons had been mixed
    // up.
    QVERIFY(urlOf(Link::StoryFacebook) != urlOf(Link::StoryNewPartOutNow));
    QCOMPARE(m_console->lines(), QStringList());
}

// Gives 40 rows: 11 forms of the answer for each of the three draws, and 7 more texts for the
// first question. Just three forms count as right: the plain number, a plus sign and leading
// zeros.
void GatedLinkTest::answers_data() {
    QTest::addColumn<quint32>("draw");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("right");
    for (quint32 draw = 0; draw < 3; ++draw) {
        const QString answer = QString::number(questions[draw].answer);
        const auto row = [&](const char* form, const QString& text, bool right) {
            QTest::addRow("%s, %s", qPrintable(answer), form) << draw << text << right;
        };
        row("as it is", answer, true);
        row("with +", QLatin1Char('+') + answer, true);
        row("with leading zeros", QStringLiteral("000") + answer, true);
        row("space before", QLatin1Char(' ') + answer, false);
        row("space after", answer + QLatin1Char(' '), false);
        row("decimal point", answer + QStringLiteral(".0"), false);
        // Splits after the first digit: 64 becomes "6 4" and 132 becomes "1 32".
        row("digits split", answer.left(1) + QLatin1Char(' ') + answer.mid(1), false);
        row("twenty digits", QStringLiteral("12345678901234567890"), false);
        // The sign counts: -47 is no answer to 65 - 18.
        row("negative", QLatin1Char('-') + answer, false);
        row("letters", QStringLiteral("abc"), false);
        row("empty", QString(), false);
    }
    // What else a person may type or paste into the field.
    QTest::newRow("64, on two lines") << 0u << QStringLiteral("6\n4") << false;
    QTest::newRow("64, then a line separator") << 0u << QStringLiteral("64\u2028") << false;
    // The literal is in two pieces because a \x escape takes in all hex digits that follow;
    // written as one, the 64 would become part of the escape.
    QTest::newRow("64, after a control character") << 0u
                                                   << QStringLiteral("\x01"
                                                                     "64")
                                                   << false;
    QTest::newRow("64, Arabic-Indic") << 0u << QStringLiteral("\u0666\u0664") << false;
    QTest::newRow("64, full-width") << 0u << QStringLiteral("\uFF16\uFF14") << false;
    QTest::newRow("a sign alone") << 0u << QStringLiteral("+") << false;
    // 32,766 digits and the line break make 32,767 characters, a number far beyond the range of a
    // qint64.
    QTest::newRow("a full field of digits and a line break")
        << 0u << QString(32766, u'7') + u'\n' << false;
}

void GatedLinkTest::answers() {
    QFETCH(quint32, draw);
    QFETCH(QString, text);
    QFETCH(bool, right);
    // Must come before the press, since the question is drawn when it is asked. The draw is
    // captured by value and returned whatever bound is passed in.
    Random::setSource([draw](quint32) { return draw; });
    press(Link::StoryFacebook);
    const auto question = shownQuestion();
    QVERIFY2(question, "no question is asked");
    QCOMPARE(question->tag, questions[draw].tag);
    // Set directly because some of these texts, such as those with line breaks, cannot be typed
    // key by key. answerWithKeys then gets an empty text and only presses Return.
    question->textFields().front()->setText(text);
    QCOMPARE(answerWithKeys(QString()), right ? disabledTitle : activeTitle);
    QCOMPARE(m_delegate->parentalGateEnabled, !right);
    // A right and a wrong answer log the same line; they differ in the title and the flag.
    QCOMPARE(m_console->lines(), QStringList{okPressed});
    QCOMPARE(m_opened, QList<QUrl>());
}

// Takes the window down with the question still open. The screen and the question must both be
// released, which fails if one keeps the other alive in a cycle or if something else holds on to
// the alert.
void GatedLinkTest::unansweredQuestionGoesWithItsScreen() {
    press(Link::StoryFacebook);
    // Only a weak pointer is kept, because a shared one would itself keep the question alive and
    // the wait below could not succeed.
    std::weak_ptr<UIAlertControllerParentalGate> question = shownQuestion();
    QVERIFY2(!question.expired(), "no question is asked");
    const std::weak_ptr<ViewController> story = m_stage->root();
    m_stage.reset();
    QTRY_VERIFY_WITH_TIMEOUT(story.expired(), timeout);
    QTRY_VERIFY(question.expired());
    // Going away with the screen counts neither as OK nor as Cancel, so no handler may have logged
    // a line.
    QCOMPARE(m_console->lines(), QStringList());
}

// The tests use widgets, focus and key presses, so they need a full GUI application.
QTEST_MAIN(GatedLinkTest)
#include "GatedLinkTest.moc"
