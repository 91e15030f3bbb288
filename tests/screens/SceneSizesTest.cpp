#include "platform/media/PlayerView.h"
#include "platform/media/VideoView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "support/StoryboardApplication.h"
#include "support/TestSupport.h"
#include "support/WindowFixture.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include <algorithm>

namespace {
const QStringList scenes = {
    QStringLiteral("ViewController"),
    QStringLiteral("MusicViewController"),
    QStringLiteral("NaturalWorldViewController"),
    QStringLiteral("BiodiversityViewController"),
    QStringLiteral("BrinkViewController"),
    QStringLiteral("ExtinctionViewController"),
    QStringLiteral("AboutUsViewController"),
    QStringLiteral("LotsMoreViewController"),
    QStringLiteral("GrownUpsViewController"),
};

// A screen's size in device pixels, and the scale its desktop draws at: the window fills a
// screen of (size / scale) logical pixels.
struct Screen {
    QSize size;
    int scale = 1;
};

const QList<Screen> screens = {{QSize(800, 500)},   {QSize(1024, 768)},  {QSize(1366, 768)},
                               {QSize(1920, 1080)}, {QSize(3840, 2160)}, {QSize(1920, 1080), 2}};

// Below this a child sitting back from the screen cannot read a word.
constexpr int smallestReadablePixels = 14;
// The ring and half the padding a button keeps round its title.
constexpr int buttonTitleInset = 14;
// A row run at another scale waits that long for its own process, a bound for a stuck one only.
constexpr int rowProcessTimeout = 300000;

void addSceneSizeRows(const QStringList& names) {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("scale");
    for (const QString& name : names) {
        for (const Screen& screen : screens) {
            QString row = QStringLiteral("%1 %2x%3")
                              .arg(name)
                              .arg(screen.size.width())
                              .arg(screen.size.height());
            if (screen.scale != 1)
                row += QStringLiteral(" at scale %1").arg(screen.scale);
            QTest::newRow(qPrintable(row)) << name << screen.size / screen.scale << screen.scale;
        }
    }
}

// Qt draws a whole process at one scale, fixed when it starts: a row at another scale than this
// process's runs in a process of its own, started with that scale (runInProcessAtScale).
bool runsHere(int scale) {
    return qRound(qApp->devicePixelRatio()) == scale;
}

void runInProcessAtScale(int scale) {
    QProcess row;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    row.setProcessEnvironment(environment);
    row.setProcessChannelMode(QProcess::MergedChannels);
    row.start(QCoreApplication::applicationFilePath(),
              {QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char(':') +
               QString::fromLatin1(QTest::currentDataTag())});
    const bool finished = row.waitForFinished(rowProcessTimeout);
    const QByteArray output = row.readAll();
    QVERIFY2(finished && row.exitStatus() == QProcess::NormalExit && row.exitCode() == 0,
             output.constData());
    QVERIFY2(output.contains("Totals: 3 passed"), output.constData()); // the row, not none
}

// What a user sees and presses: the texts, buttons, pictures, films, bars and scrolled areas. What
// lies inside a scrolled area is reached by scrolling, so the area stands for it.
bool isControl(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return !label->text().isEmpty() || !label->pixmap().isNull(); // an empty one shows nothing
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const ImageView*>(widget) ||
           qobject_cast<const VideoView*>(widget) || qobject_cast<const QProgressBar*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QAbstractScrollArea*>(widget);
}

bool insideScrolledArea(const QWidget* widget, const QWidget* top) {
    for (const QWidget* up = widget->parentWidget(); up && up != top; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(up))
            return true;
    }
    return false;
}

QList<QWidget*> visibleControls(QWidget* top) {
    QList<QWidget*> controls;
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        if (widget->isVisibleTo(top) && isControl(widget) && !insideScrolledArea(widget, top))
            controls << widget;
    }
    return controls;
}

QRect areaIn(const QWidget* widget, const QWidget* top) {
    return QRect(widget->mapTo(top, QPoint(0, 0)), widget->size());
}

QString describe(const QWidget* widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
                   widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        name += QStringLiteral(" \"%1\"").arg(button->text());
    else if (const auto* label = qobject_cast<const QLabel*>(widget))
        name += QStringLiteral(" \"%1\"").arg(label->text().left(30));
    return name;
}

// The room a text is drawn in and the flags it is drawn with, for the widgets that show one.
struct ShownText {
    QString text;
    QRect room;
    int flags = 0;
};

std::optional<ShownText> shownText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
            return std::nullopt;
        const int margin = label->margin();
        return ShownText{label->text(),
                         label->contentsRect().adjusted(margin, margin, -margin, -margin),
                         label->wordWrap() ? int(Qt::TextWordWrap) : 0};
    }
    if (const auto* button = qobject_cast<const Button*>(widget)) {
        if (button->text().isEmpty())
            return std::nullopt;
        return ShownText{button->text(),
                         button->rect().adjusted(buttonTitleInset, buttonTitleInset,
                                                 -buttonTitleInset, -buttonTitleInset),
                         Qt::TextWordWrap | Qt::TextShowMnemonic};
    }
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        // The room inside its border and padding, as its style (sheet) draws it now, focused or
        // not.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        return ShownText{button->text(), room, Qt::TextShowMnemonic};
    }
    return std::nullopt;
}

// On a window larger than 1024×768 text keeps its share of it, or it looks lost there: the
// smallest readable size grows with the window's shorter side.
int smallestReadablePixelsIn(const QSize& window) {
    const qreal share = std::min(window.width() / 1024.0, window.height() / 768.0);
    return qCeil(smallestReadablePixels * std::max(1.0, share));
}

void checkTextFits(const QWidget* widget, int smallestPixels = smallestReadablePixels) {
    const std::optional<ShownText> shown = shownText(widget);
    if (!shown)
        return;
    const QFontInfo font(widget->font());
    QVERIFY2(font.pixelSize() >= smallestPixels,
             qPrintable(
                 QStringLiteral("%1 is set in %2 px").arg(describe(widget)).arg(font.pixelSize())));
    const QFontMetrics metrics(widget->font());
    const QRect needed = metrics.boundingRect(
        QRect(QPoint(0, 0), QSize(shown->room.width(), 100000)), shown->flags, shown->text);
    // A single word wider than the room overflows a wrapped text sideways.
    int widestWord = 0;
    for (const QString& word :
         shown->text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
    QVERIFY2(needed.width() <= shown->room.width() && widestWord <= shown->room.width() &&
                 needed.height() <= shown->room.height(),
             qPrintable(QStringLiteral("%1 needs %2x%3, has %4x%5")
                            .arg(describe(widget))
                            .arg(std::max(needed.width(), widestWord))
                            .arg(needed.height())
                            .arg(shown->room.width())
                            .arg(shown->room.height())));
}

// The widest stretch [start, end) of [0, extent) that no span covers.
std::pair<int, int> widestUncovered(QList<std::pair<int, int>> spans, int extent) {
    spans.append({extent, extent});
    std::sort(spans.begin(), spans.end());
    std::pair<int, int> widest{0, 0};
    int reached = 0;
    for (const auto& [start, end] : spans) {
        if (start - reached > widest.second - widest.first)
            widest = {reached, start};
        reached = std::max(reached, end);
    }
    return widest;
}

// Where a control shows something: a scrolled area where its content lies in view, not the room
// beside a content narrower than it; a picture or a text where it is drawn, not the room it is
// aligned in.
QRect shownArea(const QWidget* control, const QWidget* top) {
    const auto* label = qobject_cast<const QLabel*>(control);
    if (label && label->pixmap().isNull() && label->textFormat() != Qt::RichText) {
        const std::optional<ShownText> shown = shownText(label);
        const QRect drawn =
            QFontMetrics(label->font())
                .boundingRect(shown->room, shown->flags | label->alignment(), shown->text);
        return drawn.translated(areaIn(label, top).topLeft());
    }
    const auto* scrolled = qobject_cast<const QScrollArea*>(control);
    if (scrolled && scrolled->widget())
        return areaIn(scrolled->widget(), top).intersected(areaIn(scrolled->viewport(), top));
    const auto* picture = qobject_cast<const ImageView*>(control);
    if (picture && picture->image()) {
        QSize drawn = picture->image()->size().toSize();
        drawn.scale(picture->size(), Qt::KeepAspectRatio);
        QRect area(QPoint(0, 0), drawn);
        area.moveCenter(areaIn(picture, top).center());
        return area;
    }
    return areaIn(control, top);
}

void checkNoWideEmptyBand(const QList<QWidget*>& controls, const QWidget* top) {
    QList<std::pair<int, int>> across;
    QList<std::pair<int, int>> down;
    for (const QWidget* control : controls) {
        const QRect area = shownArea(control, top);
        across.append({area.left(), area.right() + 1});
        down.append({area.top(), area.bottom() + 1});
    }
    const auto [left, right] = widestUncovered(across, top->width());
    const auto [above, below] = widestUncovered(down, top->height());
    QVERIFY2(
        (right - left) * 10 < top->width(),
        qPrintable(QStringLiteral("the column from x %1 to %2 is empty").arg(left).arg(right)));
    QVERIFY2((below - above) * 10 < top->height(),
             qPrintable(QStringLiteral("the row from y %1 to %2 is empty").arg(above).arg(below)));
}

// With KEL_SCREENSHOT_DIR set (scripts/screenshots), keeps what the row shows as "<row>.png".
void keepScreenshot(QWidget* window) {
    const QString folder = qEnvironmentVariable("KEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QString name =
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    QVERIFY(window->grab().toImage().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

// Every control whole inside `top`, clear of its siblings, its text readable and whole; the
// controls together leave no wide band of `top` empty.
void checkLayout(QWidget* top) {
    const QList<QWidget*> controls = visibleControls(top);
    QVERIFY(!controls.isEmpty());
    for (QWidget* control : controls) {
        const QRect area = areaIn(control, top);
        QVERIFY2(top->rect().contains(area),
                 qPrintable(QStringLiteral("%1 lies out of the window").arg(describe(control))));
        for (QWidget* other : controls) {
            if (other != control && other->parentWidget() == control->parentWidget())
                QVERIFY2(
                    !area.intersects(areaIn(other, top)),
                    qPrintable(describe(control) + QStringLiteral(" overlaps ") + describe(other)));
        }
        checkTextFits(control, smallestReadablePixelsIn(top->size()));
        if (QTest::currentTestFailed())
            return;
    }
    checkNoWideEmptyBand(controls, top);
}

// A new size may restyle the scene (its type grows with the window), which asks its layouts to
// run again: let them, as the event loop does before the next frame.
void settleLayouts() {
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void showAt(Window& window, const QSize& size, int scale) {
    QCOMPARE(qRound(window.devicePixelRatio()), scale);
    window.resize(size);
    QTRY_COMPARE(window.size(), size);
    QTRY_COMPARE(window.contentWidget()->size(), size);
    settleLayouts();
}
} // namespace

class SceneSizesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void windowCanBeAsSmallAsTheSmallestScreen_data();
    void windowCanBeAsSmallAsTheSmallestScreen();
    void everySceneIsWholeAndFillsTheWindow_data();
    void everySceneIsWholeAndFillsTheWindow();
    void musicScreenWithASongPlayingIsWhole_data();
    void musicScreenWithASongPlayingIsWhole();
    void parentalGateIsWholeAtEverySize_data();
    void parentalGateIsWholeAtEverySize();
    void playerIsWholeAndFillsTheWindow_data();
    void playerIsWholeAndFillsTheWindow();

private:
    std::unique_ptr<StoryboardApplication> m_application;
};

void SceneSizesTest::initTestCase() {
    m_application = std::make_unique<StoryboardApplication>();
}

void SceneSizesTest::cleanupTestCase() {
    m_application.reset();
}

void SceneSizesTest::windowCanBeAsSmallAsTheSmallestScreen_data() {
    QTest::addColumn<QString>("scene");
    for (const QString& scene : scenes)
        QTest::newRow(qPrintable(scene)) << scene;
}

void SceneSizesTest::windowCanBeAsSmallAsTheSmallestScreen() {
    QFETCH(QString, scene);
    WindowFixture stage(Storyboard::mainStoryboard().instantiateViewController(scene));
    const QSize smallest =
        stage.window().minimumSizeHint().expandedTo(stage.window().minimumSize());
    QVERIFY2(
        smallest.width() <= 800 && smallest.height() <= 500,
        qPrintable(QStringLiteral("needs %1x%2").arg(smallest.width()).arg(smallest.height())));
}

void SceneSizesTest::everySceneIsWholeAndFillsTheWindow_data() {
    addSceneSizeRows(scenes);
}

void SceneSizesTest::everySceneIsWholeAndFillsTheWindow() {
    QFETCH(QString, scene);
    QFETCH(QSize, size);
    QFETCH(int, scale);
    if (!runsHere(scale))
        return runInProcessAtScale(scale);
    WindowFixture stage(Storyboard::mainStoryboard().instantiateViewController(scene));
    showAt(stage.window(), size, scale);
    keepScreenshot(&stage.window());
    checkLayout(stage.window().contentWidget());
}

void SceneSizesTest::musicScreenWithASongPlayingIsWhole_data() {
    addSceneSizeRows({QStringLiteral("MusicViewController")});
}

// The screen hides its song's title, time, Stop and Pause until a song plays: shown, with the
// longest song's title, they must still leave every tile its title's room.
void SceneSizesTest::musicScreenWithASongPlayingIsWhole() {
    QFETCH(QString, scene);
    QFETCH(QSize, size);
    QFETCH(int, scale);
    if (!runsHere(scale))
        return runInProcessAtScale(scale);
    WindowFixture stage(Storyboard::mainStoryboard().instantiateViewController(scene));
    QWidget* view = stage.root()->view();
    QString longestTitle;
    for (const Button* tile :
         view->findChildren<Button*>(QRegularExpression(QStringLiteral("^track\\dButton$")))) {
        if (tile->text().size() > longestTitle.size())
            longestTitle = tile->text();
    }
    auto* title = view->findChild<QLabel*>(QStringLiteral("trackTitleLabel"));
    QVERIFY(title);
    title->setText(longestTitle);
    for (const char* name : {"trackTitleLabel", "trackPositionLabel", "stopButton", "pauseButton"})
        view->findChild<QWidget*>(QLatin1String(name))->show();
    showAt(stage.window(), size, scale);
    checkLayout(stage.window().contentWidget());
}

void SceneSizesTest::parentalGateIsWholeAtEverySize_data() {
    addSceneSizeRows({QStringLiteral("ViewController")});
}

void SceneSizesTest::parentalGateIsWholeAtEverySize() {
    QFETCH(QString, scene);
    QFETCH(QSize, size);
    QFETCH(int, scale);
    if (!runsHere(scale))
        return runInProcessAtScale(scale);
    WindowFixture stage(Storyboard::mainStoryboard().instantiateViewController(scene));
    showAt(stage.window(), size, scale);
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
    stage.root()->presentViewController(alert, true, [&] { shown = true; });
    QTRY_VERIFY_WITH_TIMEOUT(shown, 5000);
    QWidget* card = alert->view();
    QVERIFY(stage.window().rect().contains(areaIn(card, &stage.window())));
    for (QWidget* control : visibleControls(card)) {
        QVERIFY2(card->rect().contains(areaIn(control, card)), qPrintable(describe(control)));
        checkTextFits(control);
    }
    // The alert's type grows with the window as the scene's does: beside the story screen's
    // title (40 px at 1024×768) its title (32 px) keeps its size at every size, to a pixel.
    const auto* sceneTitle = stage.root()->view()->findChild<QLabel*>(QStringLiteral("_title"));
    const auto* alertTitle = card->findChild<QLabel*>(QStringLiteral("alertTitle"));
    QVERIFY(sceneTitle && alertTitle);
    const int scenePixels = sceneTitle->font().pixelSize();
    const int alertPixels = alertTitle->font().pixelSize();
    QVERIFY2(qAbs(alertPixels * 40 - scenePixels * 32) <= 40,
             qPrintable(QStringLiteral("alert title %1 px, scene title %2 px")
                            .arg(alertPixels)
                            .arg(scenePixels)));
}

void SceneSizesTest::playerIsWholeAndFillsTheWindow_data() {
    addSceneSizeRows({QStringLiteral("PlayerView")});
}

void SceneSizesTest::playerIsWholeAndFillsTheWindow() {
    QFETCH(QSize, size);
    QFETCH(int, scale);
    if (!runsHere(scale))
        return runInProcessAtScale(scale);
    PlayerView player;
    QVERIFY2(player.minimumSizeHint().width() <= 800 && player.minimumSizeHint().height() <= 500,
             qPrintable(QStringLiteral("needs %1x%2")
                            .arg(player.minimumSizeHint().width())
                            .arg(player.minimumSizeHint().height())));
    player.resize(size);
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player));
    QCOMPARE(qRound(player.devicePixelRatio()), scale);
    QTRY_COMPARE(player.size(), size);
    settleLayouts();
    keepScreenshot(&player);
    checkLayout(&player);
}

QTEST_MAIN(SceneSizesTest)
#include "SceneSizesTest.moc"
