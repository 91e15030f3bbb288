/*
 * Presses the back keys on scenes made from the main storyboard and checks which controller ends
 * up on top. SceneStage puts the story screen at the root and pushes the scene under test over it,
 * so going back shows as the root being on top again. One table of keys feeds both data functions,
 * and the last test presses near misses of those keys. A scene that was left must also be
 * destroyed, which the test can see only after giving up its own reference.
 */
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewController.h"
#include "support/StoryboardApplication.h"
#include "support/TestSupport.h"
#include "support/WindowFixture.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
const QString storyScene = QStringLiteral("ViewController");

struct BackKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const BackKey backKeys[] = {
    {"Escape", Qt::Key_Escape, Qt::NoModifier},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
    {"Alt+Left", Qt::Key_Left, Qt::AltModifier},
};

// Returns the first unwind button found anywhere below the view, or null if there is none, as is
// expected on the story screen.
Button* backButtonOf(QWidget* view) {
    for (Button* button : view->findChildren<Button*>()) {
        if (Storyboard::isUnwindButton(*button))
            return button;
    }
    return nullptr;
}

// The story screen at the root, with `scene` pushed over it unless it is the story screen.
struct SceneStage {
    // The fixture starts with the story screen as its root. If that is the scene asked for,
    // nothing is pushed and shown is the root itself.
    explicit SceneStage(const QString& scene)
        : stage(Storyboard::mainStoryboard().instantiateViewController(storyScene)) {
        if (scene != storyScene)
            stage.window().pushViewController(
                Storyboard::mainStoryboard().instantiateViewController(scene));
        shown = stage.window().topViewController();
    }

    // The key goes to the native window and not to a chosen widget, so Qt decides who receives it,
    // as with a real key press.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(stage.window().windowHandle(), key, modifiers);
    }

    WindowFixture stage;
    std::shared_ptr<ViewController> shown;
};
} // namespace

// The keys people press to go back, on every screen: where there is a back button they press it,
// and on the story screen, which has none, they do nothing.
class BackKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void backKeysPressTheBackButton_data();
    void backKeysPressTheBackButton();
    void backKeysLeaveAScenePresentedOverAlone_data();
    void backKeysLeaveAScenePresentedOverAlone();
    void modifiedKeysDoNotGoBack();

private:
    std::unique_ptr<StoryboardApplication> m_application;
};

void BackKeysTest::initTestCase() {
    m_application = std::make_unique<StoryboardApplication>();
}

void BackKeysTest::cleanupTestCase() {
    m_application.reset();
}

void BackKeysTest::backKeysPressTheBackButton_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("goesBack");
    // The names come from the storyboard, so a scene added there is tested with every key and is
    // expected to have a back button.
    for (const QString& scene : Storyboard::mainStoryboard().sceneNames()) {
        for (const BackKey& backKey : backKeys)
            QTest::addRow("%s, %s", qPrintable(scene), backKey.name)
                << scene << int(backKey.key) << int(backKey.modifiers) << (scene != storyScene);
    }
}

void BackKeysTest::backKeysPressTheBackButton() {
    QFETCH(QString, scene);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, goesBack);
    SceneStage scenes(scene);
    Button* back = backButtonOf(scenes.shown->view());
    // A missing back button fails here, before any key is pressed, and so does an unexpected one
    // on the story screen.
    QCOMPARE(back != nullptr, goesBack);
    std::unique_ptr<QSignalSpy> pressed;
    if (back)
        pressed = std::make_unique<QSignalSpy>(back, &Button::clicked);
    scenes.press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Compared without waiting: the scene has to be off the stack by the time the key press has
    // been handled.
    QCOMPARE(scenes.stage.window().topViewController(),
             goesBack ? scenes.stage.root() : scenes.shown);
    if (!goesBack)
        return;
    // Exactly one click shows that the key worked through the button and did not also go back by
    // another way.
    QCOMPARE(pressed->count(), 1);
    // Let go as the button's press lets it go, fetches and all, before the next screen comes.
    std::weak_ptr<ViewController> left = scenes.shown;
    // Without this the test's own reference would keep the controller alive and the wait below
    // would run out.
    scenes.shown.reset();
    QTRY_VERIFY(left.expired());
}

void BackKeysTest::backKeysLeaveAScenePresentedOverAlone_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    for (const BackKey& backKey : backKeys)
        QTest::newRow(backKey.name) << int(backKey.key) << int(backKey.modifiers);
}

void BackKeysTest::backKeysLeaveAScenePresentedOverAlone() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    SceneStage scenes(QStringLiteral("MusicViewController"));
    auto alert = AlertController::alertControllerWithTitle(QStringLiteral("Question"), QString(),
                                                           AlertController::Style::Alert);
    alert->addAction(
        AlertAction::actionWithTitle(QStringLiteral("OK"), AlertAction::Style::Default, {}));
    alert->addAction(
        AlertAction::actionWithTitle(QStringLiteral("Cancel"), AlertAction::Style::Cancel, {}));
    bool presented = false;
    scenes.shown->presentViewController(alert, false, [&presented] { presented = true; });
    // The key must not be pressed until the alert is up, or the scene below would take it and
    // rightly go back.
    QTRY_VERIFY_WITH_TIMEOUT(presented, 5000);
    scenes.press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(scenes.stage.window().topViewController(), scenes.shown);
}

// Each press differs from a back key only in its modifiers: Control added to Escape, Alt missing
// from Left, Shift added to Backspace. So the modifiers must match exactly, not just the key.
void BackKeysTest::modifiedKeysDoNotGoBack() {
    SceneStage scenes(QStringLiteral("MusicViewController"));
    scenes.press(Qt::Key_Escape, Qt::ControlModifier);
    scenes.press(Qt::Key_Left, Qt::NoModifier);
    scenes.press(Qt::Key_Backspace, Qt::ShiftModifier);
    QCOMPARE(scenes.stage.window().topViewController(), scenes.shown);
}

QTEST_MAIN(BackKeysTest)
#include "BackKeysTest.moc"
