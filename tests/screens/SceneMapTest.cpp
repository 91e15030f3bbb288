/*
 * Loads each scene of the main storyboard and checks its outlets, its fit in a 1024×768 window,
 * its buttons' accessible names, the keyboard route to and from it, and whether it loads without
 * an application delegate. One table of scenes and outlets feeds the data functions, so a scene
 * added there gets a row in nearly every test. The tests share one application object, made before
 * the first and released after the last. They also share the application's delegate, so a test
 * that removes it has to put one back.
 */
#include "app/AppDelegate.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerClass.h"
#include "support/DeathCheck.h"
#include "support/StoryboardApplication.h"
#include "support/TestSupport.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QDir>
#include <QtTest>

namespace {
// Every scene that ships, with its controller class and the outlets its class reads.
struct SceneContract {
    QString scene;
    // Their order is free, because the test sorts a copy before comparing.
    QStringList outlets;
};

// Four scenes share this list, so an outlet added to one of their classes has to be added to all
// four or split off here.
const QStringList conservationOutlets = {QStringLiteral("extinctionScrollView"),
                                         QStringLiteral("extinctionContentView"),
                                         QStringLiteral("extinctionContentImageView"),
                                         QStringLiteral("aboutExtinctionButton"),
                                         QStringLiteral("aboutBiodiversityButton"),
                                         QStringLiteral("naturalWorldButton"),
                                         QStringLiteral("brinkButton")};

QStringList musicOutlets() {
    QStringList outlets;
    // Gives track1Button to track8Button, which with the six names below makes 14 outlets.
    for (int track = 1; track <= 8; ++track)
        outlets << QStringLiteral("track%1Button").arg(track);
    return outlets << QStringLiteral("backButton") << QStringLiteral("stopButton")
                   << QStringLiteral("pauseButton") << QStringLiteral("trackTitleLabel")
                   << QStringLiteral("trackPositionLabel") << QStringLiteral("progressView");
}

// ViewController has to stay first: the keyboard test starts there and drops the first name from
// its list of destinations.
const std::vector<SceneContract>& contracts() {
    static const std::vector<SceneContract> all = {
        {QStringLiteral("ViewController"), {QStringLiteral("progressView")}},
        {QStringLiteral("MusicViewController"), musicOutlets()},
        {QStringLiteral("NaturalWorldViewController"), conservationOutlets},
        {QStringLiteral("BiodiversityViewController"), conservationOutlets},
        {QStringLiteral("BrinkViewController"), conservationOutlets},
        {QStringLiteral("ExtinctionViewController"), conservationOutlets},
        {QStringLiteral("AboutUsViewController"),
         {QStringLiteral("Scroller"), QStringLiteral("facebookButton")}},
        {QStringLiteral("LotsMoreViewController"), {}},
        {QStringLiteral("GrownUpsViewController"),
         {QStringLiteral("storyPackLabel"), QStringLiteral("storyPackProgress"),
          QStringLiteral("songsPackLabel"), QStringLiteral("songsPackProgress"),
          QStringLiteral("actionResultLabel"), QStringLiteral("getEverythingButton"),
          QStringLiteral("removeDownloadedContentButton"), QStringLiteral("checkFilesButton"),
          QStringLiteral("aboutKelButton")}},
    };
    return all;
}

QStringList sceneNames() {
    QStringList names;
    for (const SceneContract& contract : contracts())
        names << contract.scene;
    return names;
}

// Presses Tab until the keyboard is on `target`; false when a whole round never reaches it.
bool tabTo(WindowFixture& stage, QWidget* target) {
    // Focus is looked at before each press, so a target that already has it needs no Tab. The
    // check after the loop covers the sixtieth press. A screen with more than 60 stops before the
    // target would need a higher bound.
    for (int presses = 0; presses < 60; ++presses) {
        if (QApplication::focusWidget() == target)
            return true;
        stage.press(Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

// Every button shown lies inside the view and has at least the room its title needs.
void checkButtonsFit(QWidget* view) {
    // The search takes in buttons at any depth. A failed check returns from this helper only: the
    // test is marked as failed, but its caller goes on to its next line.
    for (Button* button : view->findChildren<Button*>()) {
        if (!button->isVisibleTo(view))
            continue; // a screen's own hidden control (the music screen's Stop) takes no room
        // The button's position is relative to its own parent, so it is mapped to the view before
        // the two are compared.
        const QRect area(button->mapTo(view, QPoint(0, 0)), button->size());
        QVERIFY2(view->rect().contains(area), qPrintable(button->text()));
        // A layout short of room can make a button smaller than its hint, which the check of its
        // position would not notice.
        QVERIFY2(button->width() >= button->minimumSizeHint().width() &&
                     button->height() >= button->minimumSizeHint().height(),
                 qPrintable(button->text() + QStringLiteral(" is squeezed")));
    }
}

// With KEL_SCREENSHOT_DIR set (scripts/screenshots), keeps what the window shows as <name>.png.
void keepScreenshot(Window& window, const QString& name) {
    const QString folder = qEnvironmentVariable("KEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // A picture that cannot be written fails the test instead of going missing unnoticed.
    QVERIFY(window.grab().toImage().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

// Returns the first match, or null when there is none, so callers check the result before using
// it. A button that lacks the property yields an invalid QVariant, which equals neither a scene's
// name nor true.
Button* buttonWithProperty(QWidget* view, const char* name, const QVariant& value) {
    for (Button* button : view->findChildren<Button*>()) {
        if (button->property(name) == value)
            return button;
    }
    return nullptr;
}
} // namespace

class SceneMapTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everySceneLoadsWithItsOutlets_data();
    void everySceneLoadsWithItsOutlets();
    void everySceneFitsTheWindow_data();
    void everySceneFitsTheWindow();
    void alertCardFitsTheWindow();
    void everyButtonIsNamedForAssistiveTechnology_data();
    void everyButtonIsNamedForAssistiveTechnology();
    void storyScreenReachesEveryOtherSceneAndBackByKeyboard_data();
    void storyScreenReachesEveryOtherSceneAndBackByKeyboard();
    void screensThatShareTheGateFlagNeedTheAppDelegate_data();
    void screensThatShareTheGateFlagNeedTheAppDelegate();

private:
    std::unique_ptr<StoryboardApplication> m_application;
};

void SceneMapTest::initTestCase() {
    m_application = std::make_unique<StoryboardApplication>();
}

void SceneMapTest::cleanupTestCase() {
    m_application.reset();
}

// Two other data functions call this one for their rows; their tests fetch the scene alone and
// leave the outlets column unread.
void SceneMapTest::everySceneLoadsWithItsOutlets_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QStringList>("outlets");
    for (const SceneContract& contract : contracts())
        QTest::newRow(qPrintable(contract.scene)) << contract.scene << contract.outlets;
}

void SceneMapTest::everySceneLoadsWithItsOutlets() {
    QFETCH(QString, scene);
    QFETCH(QStringList, outlets);
    const Storyboard::Instantiation loaded = Storyboard::mainStoryboard().loadScene(scene);
    // Comes before any use of the controller, so a failed load ends the row here with its error
    // text.
    QCOMPARE(loaded.error, QString());
    QCOMPARE(loaded.controller->className(), scene);
    const ViewControllerClass* controllerClass = ViewControllerClass::named(scene);
    QVERIFY(controllerClass);
    // The whole lists are compared, so an outlet the class has gained fails the row just as a lost
    // one does. ViewController, for example, must have progressView and nothing else.
    QStringList expected = outlets;
    expected.sort();
    QCOMPARE(controllerClass->outletNames(), expected);
    // The names above belong to the class; this asks whether the loaded scene really connects a
    // view to each of them.
    for (const QString& outlet : outlets)
        QVERIFY2(controllerClass->outletView(*loaded.controller, outlet), qPrintable(outlet));
}

void SceneMapTest::everySceneFitsTheWindow_data() {
    everySceneLoadsWithItsOutlets_data();
}

void SceneMapTest::everySceneFitsTheWindow() {
    QFETCH(QString, scene);
    WindowFixture stage(Storyboard::mainStoryboard().instantiateViewController(scene));
    stage.window().resize(1024, 768);
    // The resize may take effect only after events are handled, so this waits for it; measuring
    // earlier could read the old geometry.
    QTRY_COMPARE(stage.window().contentWidget()->size(), QSize(1024, 768));
    QWidget* view = stage.window().contentWidget();
    // A widget can be made smaller than its size hint, so having reached 1024×768 does not prove
    // that the contents fit in it.
    QVERIFY2(view->minimumSizeHint().width() <= 1024 && view->minimumSizeHint().height() <= 768,
             qPrintable(QStringLiteral("needs %1×%2")
                            .arg(view->minimumSizeHint().width())
                            .arg(view->minimumSizeHint().height())));
    checkButtonsFit(view);
    keepScreenshot(stage.window(), scene);
}

void SceneMapTest::alertCardFitsTheWindow() {
    WindowFixture stage(
        Storyboard::mainStoryboard().instantiateViewController(QStringLiteral("ViewController")));
    stage.window().resize(1024, 768);
    auto alert = AlertController::alertControllerWithTitle(
        QStringLiteral("PARENTAL GATE: 38 + 94 = ?"), QStringLiteral("Ask a grown-up to answer"),
        AlertController::Style::Alert);
    alert->addAction(
        AlertAction::actionWithTitle(QStringLiteral("OK"), AlertAction::Style::Default, nullptr));
    alert->addAction(AlertAction::actionWithTitle(QStringLiteral("Cancel"),
                                                  AlertAction::Style::Cancel, nullptr));
    alert->addTextFieldWithConfigurationHandler(
        [](TextField* field) { field->setPlaceholder(QStringLiteral("Enter your answer")); });
    bool shown = false;
    // The completion sets the flag, and the card is measured only after that, when it has its
    // final place. The wait gives up after 5 seconds.
    stage.root()->presentViewController(alert, true, [&] { shown = true; });
    QTRY_VERIFY_WITH_TIMEOUT(shown, 5000);
    QWidget* card = alert->view();
    // The card is mapped to the window itself, not to the scene's view, as it has to fit inside
    // the whole window.
    const QRect area(card->mapTo(&stage.window(), QPoint(0, 0)), card->size());
    QVERIFY(stage.window().rect().contains(area));
    checkButtonsFit(card);
    keepScreenshot(stage.window(), QStringLiteral("AlertController"));
}

void SceneMapTest::everyButtonIsNamedForAssistiveTechnology_data() {
    everySceneLoadsWithItsOutlets_data();
}

void SceneMapTest::everyButtonIsNamedForAssistiveTechnology() {
    QFETCH(QString, scene);
    auto controller = Storyboard::mainStoryboard().instantiateViewController(scene);
    const QList<Button*> buttons = controller->view()->findChildren<Button*>();
    // Without this, a scene with no buttons would pass, since the loop would have nothing to
    // check.
    QVERIFY(!buttons.isEmpty());
    for (Button* button : buttons) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QVERIFY2(!accessible->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(button->objectName()));
        // Tests the Tab bit alone, so StrongFocus passes too, while a button that takes focus only
        // by click fails.
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
    }
    // The scene's root view needs a name as well, so that a screen reader can announce the screen.
    QVERIFY(!QAccessible::queryAccessibleInterface(controller->view())
                 ->text(QAccessible::Name)
                 .isEmpty());
}

void SceneMapTest::storyScreenReachesEveryOtherSceneAndBackByKeyboard_data() {
    // Of the nine scenes, the starting one and the grown-ups' corner are left out, which gives
    // seven rows.
    QTest::addColumn<QString>("scene");
    // The grown-ups' corner is reached from the more screen, behind the gate
    // (GrownUpsViewControllerTest).
    for (const QString& scene : sceneNames().mid(1)) {
        if (scene != QLatin1String("GrownUpsViewController"))
            QTest::newRow(qPrintable(scene)) << scene;
    }
}

void SceneMapTest::storyScreenReachesEveryOtherSceneAndBackByKeyboard() {
    QFETCH(QString, scene);
    WindowFixture stage(
        Storyboard::mainStoryboard().instantiateViewController(QStringLiteral("ViewController")));
    // A button that leads to another scene carries that scene's name in its "segue" property, and
    // one that leads back has "unwind" set to true.
    Button* way = buttonWithProperty(stage.root()->view(), "segue", scene);
    QVERIFY2(way, "the story screen has no way there");
    QVERIFY(tabTo(stage, way));
    stage.press(Qt::Key_Return);
    std::shared_ptr<ViewController> arrived = stage.window().topViewController();
    QCOMPARE(arrived->className(), scene);
    QVERIFY(arrived->view()->isVisible());

    Button* back = buttonWithProperty(arrived->view(), "unwind", true);
    QVERIFY2(back, "no way back");
    QVERIFY(tabTo(stage, back));
    // The way out was pressed with Return and the way back with Space, so one round trip covers
    // both keys.
    stage.press(Qt::Key_Space);
    // Compares the objects, not the class names: going back must uncover the same story screen,
    // not build a second one.
    QCOMPARE(stage.window().topViewController(), stage.root());
    QTRY_COMPARE(QApplication::focusWidget(), way); // where the child left off
    // The test's own reference is dropped first, so the weak pointer expires only if nothing else
    // still holds the screen that was left. The wait leaves time for a release that happens in the
    // event loop.
    std::weak_ptr<ViewController> left = arrived;
    arrived.reset();
    QTRY_VERIFY(left.expired());
}

void SceneMapTest::screensThatShareTheGateFlagNeedTheAppDelegate_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("needsDelegate");
    for (const QString& scene : sceneNames()) {
        // The more screen's way into the grown-ups' corner is behind the gate.
        const bool needs = scene != QLatin1String("MusicViewController") &&
                           scene != QLatin1String("GrownUpsViewController");
        QTest::newRow(qPrintable(scene)) << scene << needs;
    }
}

void SceneMapTest::screensThatShareTheGateFlagNeedTheAppDelegate() {
    QFETCH(QString, scene);
    QFETCH(bool, needsDelegate);
    if (!needsDelegate) {
        Application::shared().setDelegate(nullptr);
        const bool loaded = bool(Storyboard::mainStoryboard().loadScene(scene).controller);
        // A new delegate is set before the result is checked, because a failing QVERIFY returns at
        // once and would leave the later rows without one.
        Application::shared().setDelegate(std::make_shared<AppDelegate>());
        QVERIFY(loaded);
        return;
    }
    // Loading such a scene without a delegate is expected to end the process, so it is done in a
    // child. The parent goes straight to expectDeath with the message it expects and keeps its own
    // delegate.
    if (DeathCheck::inChild()) {
        Application::shared().setDelegate(nullptr);
        Storyboard::mainStoryboard().loadScene(scene);
        return;
    }
    DeathCheck::expectDeath(scene + QStringLiteral(": the application's delegate is missing"));
}

QTEST_MAIN(SceneMapTest)
#include "SceneMapTest.moc"
