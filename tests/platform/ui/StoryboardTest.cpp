/*
 * Checks how scenes, written as Qt Designer files, become view controllers with their outlets,
 * actions, segues and unwinds connected. initTestCase() registers two controller classes and
 * writes three good scenes into a temporary folder; the string helpers build the XML piece by
 * piece. Tests load through loadScene(), which hands back a controller or an error text, or
 * through instantiateViewController(), where a broken scene ends the process. Clicks and key
 * presses go through a WindowFixture, and the two fatal cases run in a child process through
 * DeathCheck.
 */
#include "platform/ui/Storyboard.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerClass.h"
#include "support/DeathCheck.h"
#include "support/WindowFixture.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A controller class of the test's own, with one outlet of each kind and one action.
class SampleController : public ViewController {
public:
    Outlet<ProgressView> progressView;
    Outlet<Button> playButton;
    Outlet<QLabel> titleLabel;
    std::vector<qint64> tagsPlayed;
    // Tells whether the view was loaded, and that it was loaded just once.
    int loads = 0;

    void viewDidLoad() override { ++loads; }
    // Keeps the senders' tags in the order of the calls, so a test can check which button acted
    // and when.
    void play(Button* sender) { tagsPlayed.push_back(sender->tag()); }

    // The strings are the names that scene files use: a widget's object name for an outlet, the
    // "action" property for an action, colon included. Has to run before a scene that names the
    // class is loaded.
    static void registerClass() {
        ViewControllerClass::define<SampleController>(QStringLiteral("SampleController"))
            .outlet(QStringLiteral("progressView"), &SampleController::progressView)
            .outlet(QStringLiteral("playButton"), &SampleController::playButton)
            .outlet(QStringLiteral("titleLabel"), &SampleController::titleLabel)
            .action(QStringLiteral("play:"), &SampleController::play);
    }
};

// The scene a segue leads to; counts its disappearances across instances.
class SecondController : public ViewController {
public:
    // Not set back between tests, so a test compares it with the value it read beforehand.
    static inline int disappearances = 0;
    void viewDidDisappear(bool) override { ++disappearances; }

    static void registerClass() {
        ViewControllerClass::define<SecondController>(QStringLiteral("SecondController"));
    }
};

// Designer files declare the classes that are not Qt's own. sceneFile() appends this block to each
// scene it builds, whether or not the scene uses them.
const QString customWidgets =
    QStringLiteral(" <customwidgets>\n"
                   "  <customwidget><class>Button</class><extends>QAbstractButton</extends>"
                   "<header>platform/ui/Button.h</header></customwidget>\n"
                   "  <customwidget><class>ProgressView</class><extends>QProgressBar</extends>"
                   "<header>platform/ui/ProgressView.h</header></customwidget>\n"
                   " </customwidgets>\n");

// A Designer file whose top widget names `controllerClass` (when not empty) and lays out the
// given widget elements in a column.
QByteArray sceneFile(const QString& controllerClass, const QStringList& widgets) {
    QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n"
                       " <class>Scene</class>\n <widget class=\"QWidget\" name=\"Scene\">\n");
    // In Designer's format stdset="0" marks a dynamic property, one the widget's class does not
    // declare. An empty name leaves the property out, which is the "no class" row of
    // brokenScenes_data().
    if (!controllerClass.isEmpty())
        text += QStringLiteral("  <property name=\"controllerClass\" stdset=\"0\"><string>%1"
                               "</string></property>\n")
                    .arg(controllerClass);
    text += QStringLiteral("  <layout class=\"QVBoxLayout\" name=\"_column\">\n");
    for (const QString& widget : widgets)
        text += QStringLiteral("   <item>%1</item>\n").arg(widget);
    text += QStringLiteral("  </layout>\n </widget>\n") + customWidgets + QStringLiteral("</ui>\n");
    return text.toUtf8();
}

QString button(const QString& name, const QString& properties) {
    // The text repeats the name, which loadsTheClassWithItsOutlets() relies on. The two values go
    // in with one arg() call, so a percent sign inside the properties is not taken for a
    // placeholder.
    return QStringLiteral("<widget class=\"Button\" name=\"%1\"><property name=\"text\"><string>%1"
                          "</string></property>%2</widget>")
        .arg(name, properties);
}

QString dynamic(const QString& name, const QString& type, const QString& value) {
    // The type stands in both the opening and the closing element, so %2 appears twice: a type of
    // "bool" and a value of "true" make a bool element holding true.
    return QStringLiteral("<property name=\"%1\" stdset=\"0\"><%2>%3</%2></property>")
        .arg(name, type, value);
}

QString tag(int value) {
    return QStringLiteral("<property name=\"tag\"><number>%1</number></property>").arg(value);
}

const QString progress = QStringLiteral("<widget class=\"ProgressView\" name=\"progressView\"/>");
const QString title = QStringLiteral("<widget class=\"QLabel\" name=\"titleLabel\"/>");
// A leading underscore marks a widget that is no outlet. SampleController registers no
// "_decoration", yet the scene loads, while "trackTitleLabel" without the underscore is refused as
// an unknown outlet.
const QString decoration = QStringLiteral("<widget class=\"QLabel\" name=\"_decoration\"/>");
} // namespace

class StoryboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadsNoDesignerPlugin();
    void loadsTheClassWithItsOutlets();
    void tagsAndActionsReachTheController();
    void segueMakesAFreshControllerEachTime();
    void unwindCallsViewDidDisappearAndReleases();
    void brokenScenes_data();
    void brokenScenes();
    void brokenSceneStopsTheApplication();
    void readingAnUnconnectedOutletStopsTheApplication();

private:
    void writeScene(const QString& name, const QByteArray& contents);
    // Gives a new Storyboard on the same folder at each call, so the tests share the files but not
    // the object.
    Storyboard storyboard() const { return Storyboard(m_folder.path()); }

    // Removed with the test object. A scene written by one test stays for the later ones.
    QTemporaryDir m_folder;
};

void StoryboardTest::writeScene(const QString& name, const QByteArray& contents) {
    QFile file(m_folder.filePath(name + QStringLiteral(".ui")));
    // Opening for writing empties an older file of that name, so each row of brokenScenes()
    // replaces the scene of the row before.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

void StoryboardTest::initTestCase() {
    // Qt Test runs this function once, ahead of the other tests. The classes have to be known by
    // the time the scenes that name them are loaded.
    SampleController::registerClass();
    SecondController::registerClass();
    // Covers the good cases in one scene: the three outlets, a label that is none, two buttons
    // that share an action but differ in their tags, and a button with a segue to "Second".
    writeScene(
        QStringLiteral("Sample"),
        sceneFile(QStringLiteral("SampleController"),
                  {progress, title, decoration,
                   button(QStringLiteral("playButton"),
                          tag(2) + dynamic(QStringLiteral("action"), QStringLiteral("string"),
                                           QStringLiteral("play:"))),
                   button(QStringLiteral("_minusOne"),
                          tag(-1) + dynamic(QStringLiteral("action"), QStringLiteral("string"),
                                            QStringLiteral("play:"))),
                   button(QStringLiteral("_next"),
                          dynamic(QStringLiteral("segue"), QStringLiteral("string"),
                                  QStringLiteral("Second")))}));
    writeScene(QStringLiteral("Second"),
               sceneFile(QStringLiteral("SecondController"),
                         {button(QStringLiteral("_back"),
                                 dynamic(QStringLiteral("unwind"), QStringLiteral("bool"),
                                         QStringLiteral("true")))}));
    // Has one outlet of the three. Leaving the others out is no loading error; reading one of them
    // is, as the last test shows.
    writeScene(QStringLiteral("Bare"), sceneFile(QStringLiteral("SampleController"), {progress}));
}

// Qt Designer's widget plugins (one of them brings in Qt Quick) stay out of the process.
void StoryboardTest::loadsNoDesignerPlugin() {
    const Storyboard::Instantiation loaded = storyboard().loadScene(QStringLiteral("Sample"));
    // An empty error text means success. The scene is loaded first, so that whatever loading
    // brings into the process is there to be found.
    QCOMPARE(loaded.error, QString());
    // On Linux this lists the files mapped into the process, and so its loaded libraries and
    // plugins.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY2(!mapped.contains("/plugins/designer/"), mapped.constData());
    QVERIFY2(!mapped.contains("libQt6Quick"), mapped.constData());
}

void StoryboardTest::loadsTheClassWithItsOutlets() {
    const Storyboard::Instantiation loaded = storyboard().loadScene(QStringLiteral("Sample"));
    QCOMPARE(loaded.error, QString());
    // The cast gives null if the scene came back with a controller of another class.
    auto sample = std::dynamic_pointer_cast<SampleController>(loaded.controller);
    QVERIFY(sample);
    QCOMPARE(sample->className(), QStringLiteral("SampleController"));
    QCOMPARE(sample->loads, 0); // not before its view is asked for
    // Asking for the view is what loads it, and viewDidLoad() runs within this call.
    QWidget* view = sample->view();
    QCOMPARE(sample->loads, 1);
    // The outlet has to point at the widget inside this very view.
    QVERIFY(view->isAncestorOf(sample->progressView.get()));
    QCOMPARE(sample->playButton->text(), QStringLiteral("playButton"));
    QVERIFY(sample->titleLabel.get());
    QVERIFY(!view->property("controllerClass").toString().isEmpty());
    // The list is exact and sorted by name, not by the order of writing. It holds because Qt Test
    // runs the functions in the order of their declaration, and brokenScenes(), which adds a
    // scene, comes later.
    const QStringList scenes = storyboard().sceneNames();
    QCOMPARE(scenes, QStringList({QStringLiteral("Bare"), QStringLiteral("Sample"),
                                  QStringLiteral("Second")}));
}

void StoryboardTest::tagsAndActionsReachTheController() {
    auto sample = std::dynamic_pointer_cast<SampleController>(
        storyboard().instantiateViewController(QStringLiteral("Sample")));
    WindowFixture stage(sample);
    stage.clickAt(sample->playButton.get());
    // This button is no outlet, so it is looked up by its object name.
    stage.clickAt(sample->view()->findChild<Button*>(QStringLiteral("_minusOne")));
    // A press of the space bar on the focused button must lead to the same action as a click.
    sample->playButton->setFocus();
    stage.press(Qt::Key_Space);
    // Two clicks and one key press, in that order. The -1 shows that a negative tag comes through
    // unchanged.
    QCOMPARE(sample->tagsPlayed, (std::vector<qint64>{2, -1, 2}));
}

void StoryboardTest::segueMakesAFreshControllerEachTime() {
    auto sample = storyboard().instantiateViewController(QStringLiteral("Sample"));
    WindowFixture stage(sample);
    auto* next = sample->view()->findChild<Button*>(QStringLiteral("_next"));
    // Weak pointers, so that remembering a controller does not keep it alive.
    std::vector<std::weak_ptr<ViewController>> seconds;
    for (int visit = 0; visit < 2; ++visit) {
        stage.clickAt(next);
        std::shared_ptr<ViewController> top = stage.window().topViewController();
        QVERIFY(std::dynamic_pointer_cast<SecondController>(top));
        QCOMPARE(stage.window().contentWidget(), top->view());
        for (const auto& earlier : seconds)
            QVERIFY(earlier.lock() != top);
        seconds.push_back(top);
        // Gives up the test's own share before going back, so that it does not hold the controller
        // beyond its scene.
        top.reset();
        stage.clickAt(stage.window().contentWidget()->findChild<Button*>(QStringLiteral("_back")));
        // Going back leads to the same first controller, not to a new one made from its scene.
        QCOMPARE(stage.window().topViewController(), sample);
    }
}

void StoryboardTest::unwindCallsViewDidDisappearAndReleases() {
    auto sample = storyboard().instantiateViewController(QStringLiteral("Sample"));
    WindowFixture stage(sample);
    stage.clickAt(sample->view()->findChild<Button*>(QStringLiteral("_next")));
    // Watches the second controller without owning it, so it can expire once the window lets go.
    std::weak_ptr<ViewController> second = stage.window().topViewController();
    auto* back = stage.window().contentWidget()->findChild<Button*>(QStringLiteral("_back"));
    const int before = SecondController::disappearances;
    // The button belongs to the scene that is about to go, so its pointer is not used after the
    // key press.
    back->setFocus();
    stage.press(Qt::Key_Return); // the keyboard way back
    QCOMPARE(SecondController::disappearances, before + 1);
    QCOMPARE(stage.window().topViewController(), sample);
    // The disappearance is checked at once, but the release may need further turns of the event
    // loop.
    QTRY_VERIFY(second.expired());
}

void StoryboardTest::brokenScenes_data() {
    QTest::addColumn<QByteArray>("contents");
    // The beginning that the error must have, not the whole of it.
    QTest::addColumn<QString>("error");
    const QString action = QStringLiteral("action");
    const QString string = QStringLiteral("string");
    QTest::newRow("unknown class")
        << sceneFile(QStringLiteral("NoSuchController"), {})
        << QStringLiteral("scene Broken: unknown controller class 'NoSuchController'");
    QTest::newRow("no class")
        << sceneFile(QString(), {})
        << QStringLiteral(
               "scene Broken: its top widget names no controller class (property controllerClass)");
    QTest::newRow("unknown outlet")
        << sceneFile(QStringLiteral("SampleController"),
                     {QStringLiteral("<widget class=\"QLabel\" name=\"trackTitleLabel\"/>")})
        << QStringLiteral("scene Broken: unknown outlet 'trackTitleLabel' of SampleController");
    QTest::newRow("outlet of the wrong class")
        << sceneFile(QStringLiteral("SampleController"),
                     {QStringLiteral("<widget class=\"QLabel\" name=\"progressView\"/>")})
        << QStringLiteral("scene Broken: outlet 'progressView' of SampleController is a QLabel, "
                          "not a ProgressView");
    QTest::newRow("unknown action")
        << sceneFile(QStringLiteral("SampleController"),
                     {button(QStringLiteral("_go"),
                             dynamic(action, string, QStringLiteral("playChapter:")))})
        << QStringLiteral("scene Broken: unknown action 'playChapter:' of SampleController");
    // A missing target is found while loading, not when the button is clicked.
    QTest::newRow("segue to nowhere")
        << sceneFile(QStringLiteral("SampleController"),
                     {button(QStringLiteral("_go"),
                             dynamic(QStringLiteral("segue"), string, QStringLiteral("Nowhere")))})
        << QStringLiteral("scene Broken: button '_go' has a segue to unknown scene 'Nowhere'");
    // The action exists, so what is wrong here is the button's class alone.
    QTest::newRow("action on a plain push button")
        << sceneFile(QStringLiteral("SampleController"),
                     {QStringLiteral("<widget class=\"QPushButton\" name=\"_go\">%1</widget>")
                          .arg(dynamic(action, string, QStringLiteral("play:")))})
        << QStringLiteral("scene Broken: button '_go' has an action or a segue but is a "
                          "QPushButton, not a Button");
    QTest::newRow("unknown view class")
        << sceneFile(QStringLiteral("SampleController"),
                     {QStringLiteral("<widget class=\"FadingView\" name=\"_fancy\"/>")})
        << QStringLiteral("scene Broken: unknown view class 'FadingView'");
    // The rest of this message depends on the XML reader, so the row gives just the beginning;
    // brokenScenes() checks that something follows it.
    QTest::newRow("not a Designer file")
        << QByteArray("<html></html>") << QStringLiteral("scene Broken: ");
}

void StoryboardTest::brokenScenes() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);
    writeScene(QStringLiteral("Broken"), contents);
    const Storyboard::Instantiation loaded = storyboard().loadScene(QStringLiteral("Broken"));
    QVERIFY(!loaded.controller);
    QVERIFY2(loaded.error.startsWith(error), qPrintable(loaded.error));
    // The error has to be one line, and must not break off after a colon with the cause left
    // blank.
    QVERIFY(!loaded.error.contains(QLatin1Char('\n')));
    QVERIFY(!loaded.error.endsWith(QStringLiteral(": ")));

    // There is a Sample in the folder, but a name that leads out of the folder finds no scene, and
    // the error repeats the name as it was given.
    const Storyboard::Instantiation missing = storyboard().loadScene(QStringLiteral("../Sample"));
    QVERIFY(!missing.controller);
    QVERIFY(missing.error.startsWith(QStringLiteral("scene ../Sample: no such scene")));
}

void StoryboardTest::brokenSceneStopsTheApplication() {
    // The same function serves both processes: the child takes the fatal step, while the parent
    // goes past this block and names the message it expects.
    if (DeathCheck::inChild()) {
        writeScene(QStringLiteral("Broken"),
                   sceneFile(QStringLiteral("SampleController"),
                             {QStringLiteral("<widget class=\"QLabel\" name=\"typoLabel\"/>")}));
        // loadScene() would hand the error back; this call must end the process, so the return
        // below is reached only if it did not.
        storyboard().instantiateViewController(QStringLiteral("Broken"));
        return;
    }
    DeathCheck::expectDeath(QStringLiteral("scene Broken: unknown outlet 'typoLabel' of "
                                           "SampleController"));
}

void StoryboardTest::readingAnUnconnectedOutletStopsTheApplication() {
    if (DeathCheck::inChild()) {
        auto bare = std::dynamic_pointer_cast<SampleController>(
            storyboard().instantiateViewController(QStringLiteral("Bare")));
        // The view is loaded first, so the outlet that the scene does have is connected before it
        // is used.
        bare->view();
        bare->progressView->setProgress(0.5f); // connected: fine
        QVERIFY(!bare->titleLabel.get());      // the weak read is no error
        // Going through the arrow insists on a connected outlet, unlike get() just above, so this
        // is the line that must end the process.
        bare->titleLabel->setText(QStringLiteral("never shown"));
        return;
    }
    DeathCheck::expectDeath(
        QStringLiteral("SampleController: outlet 'titleLabel' is not connected"));
}

QTEST_MAIN(StoryboardTest)
#include "StoryboardTest.moc"
