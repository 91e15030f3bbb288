/*
 * Opens the four conservation pages from the storyboard in a window and checks what a topic press
 * does to the image and the scroll offset, how the page's top edge fades, and how its text fits
 * and reads. openPage leaves the page and its window in members that the test bodies use and
 * cleanup drops after each row. The text is measured from the SVG files by readArt, apart from the
 * views under test. A last test runs in a child process, where a page that has lost an outlet must
 * stop with a fatal message.
 */
#include "screens/info/ConservationPageViewController.h"

#include "app/AppDelegate.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Storyboard.h"
#include "screens/ApplicationClasses.h"
#include "support/DeathCheck.h"
#include "support/TemporaryMainBundle.h"
#include "support/TestSupport.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QXmlStreamReader>
#include <QtTest>

#include <cstdio>

namespace {
// Storyboard names of the pages; openPage expects the same string back as the page's class name.
const QStringList pages = {
    QStringLiteral("NaturalWorldViewController"), QStringLiteral("BiodiversityViewController"),
    QStringLiteral("BrinkViewController"), QStringLiteral("ExtinctionViewController")};

// Each topic button's action and the image it shows, whatever the page.
const QList<std::pair<QString, QString>> topics = {
    {QStringLiteral("aboutExtinctionButtonPressed:"), QStringLiteral("Extinction Content")},
    {QStringLiteral("aboutBiodiversityButtonPressed:"), QStringLiteral("Biodiversity Content")},
    {QStringLiteral("naturalWorldButtonPressed:"), QStringLiteral("Natural World Content")},
    {QStringLiteral("brinkButtonPressed:"), QStringLiteral("Brink Content")},
};

// Finds a button by its dynamic property "action", so a test can press what the scene wired up
// without knowing its position. Gives the first match, or null when no button has that action.
Button* buttonFor(QWidget* view, const QString& action) {
    for (Button* button : view->findChildren<Button*>()) {
        if (button->property("action") == action)
            return button;
    }
    return nullptr;
}

// The asset an image view shows, by name; empty when it shows none.
QString shownAsset(const ImageView* view) {
    if (!view || !view->image())
        return {};
    // Drops the folder and the last suffix: "images/Brink Content.svg" gives "Brink Content", the
    // form used in the topics table.
    return QFileInfo(view->image()->path()).completeBaseName();
}

// Halfway down the page, once the page's height has followed its image.
void scrollHalfway(ScrollView& view) {
    // The range follows the layout, so this waits for it. It must exceed 1 because a maximum of 1
    // halves to 0, and a later check that the page went back to its top would then prove nothing.
    QTRY_VERIFY2(view.verticalScrollBar()->maximum() > 1, "the page does not scroll");
    const int halfway = view.verticalScrollBar()->maximum() / 2;
    // The move has to take effect at once, since the next line reads the offset without waiting.
    view.setContentOffset(QPoint(0, halfway), false);
    QCOMPARE(view.contentOffset(), QPoint(0, halfway));
}

// The lines of text of a content image, as its SVG file places them, in the image's units.
struct TextLine {
    QString text;
    QFont font;
    QPointF anchor; // x as the text-anchor says, y the baseline
    QString alignment;

    // The left edge in image units. With x at 500 and a text 200 wide, "middle" gives 400, "end"
    // gives 300, and any other value, a missing one included, gives 500.
    qreal left() const {
        const qreal width = QFontMetricsF(font).horizontalAdvance(text);
        return alignment == QLatin1String("middle") ? anchor.x() - width / 2
               : alignment == QLatin1String("end")  ? anchor.x() - width
                                                    : anchor.x();
    }
    qreal right() const { return left() + QFontMetricsF(font).horizontalAdvance(text); }
    // Measured by the height of capitals, not the font's full ascent, so the blank space above the
    // letters does not count. The bottom does include the descent, whether or not the line has
    // letters that reach below the baseline.
    qreal top() const { return anchor.y() - QFontMetricsF(font).capHeight(); }
    qreal bottom() const { return anchor.y() + QFontMetricsF(font).descent(); }
};

struct ContentArt {
    // Stays empty when the file cannot be opened, which contentTextFitsItsPage checks before it
    // measures anything.
    QSizeF size;
    QList<TextLine> title; // in bold
    QList<TextLine> body;
};

// Collects the size and the text elements of one content image. Position, font and alignment are
// taken from the text element's own attributes, so a line must carry them itself: what a
// surrounding group sets or a transform moves is not taken into account. Lines keep the order they
// have in the file.
ContentArt readArt(const QString& imageName) {
    QFile file(QStringLiteral(KEL_TEST_BUNDLE_DIR "/images/") + imageName + QStringLiteral(".svg"));
    ContentArt art;
    if (!file.open(QIODevice::ReadOnly))
        return art;
    QXmlStreamReader svg(&file);
    while (!svg.atEnd()) {
        if (svg.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = svg.attributes();
        // An absent attribute, or one with a unit such as "40px", reads as 0, so the files must
        // give plain numbers.
        const auto number = [&](const char* name) {
            return attributes.value(QLatin1String(name)).toDouble();
        };
        if (svg.name() == QLatin1String("svg"))
            art.size = QSizeF(number("width"), number("height"));
        if (svg.name() != QLatin1String("text"))
            continue;
        TextLine line;
        // A list such as "First, Second" is cut to "First", because setFamily takes one family
        // name.
        line.font.setFamily(attributes.value(QLatin1String("font-family"))
                                .toString()
                                .section(QLatin1Char(','), 0, 0));
        line.font.setPixelSize(int(number("font-size")));
        // The weight alone sorts a line into title or body, and the word must be exactly "bold"; a
        // numeric weight counts as body.
        const bool bold = attributes.value(QLatin1String("font-weight")) == QLatin1String("bold");
        line.font.setBold(bold);
        line.anchor = QPointF(number("x"), number("y"));
        line.alignment = attributes.value(QLatin1String("text-anchor")).toString();
        // Takes in the text of nested elements too, which the default behaviour would treat as an
        // error. It leaves the reader on the closing tag, so the loop goes on with what follows.
        line.text = svg.readElementText(QXmlStreamReader::IncludeChildElements);
        (bold ? art.title : art.body).append(line);
    }
    return art;
}

// The smallest distance between neighbouring baselines: 100, 140 and 175 give 35. The lines must
// run from top to bottom, as a step back up would count as a negative pitch. With fewer than two
// lines the result is the largest qreal.
qreal smallestPitch(const QList<TextLine>& lines) {
    qreal pitch = std::numeric_limits<qreal>::max();
    for (qsizetype i = 1; i < lines.size(); ++i)
        pitch = std::min(pitch, lines[i].anchor.y() - lines[i - 1].anchor.y());
    return pitch;
}

// At file level because a Qt message handler is a plain function with no argument for such data.
// QPointer turns null when its widget is deleted, which is how the handler can tell a view that is
// gone.
QPointer<ImageView> dyingImageView;
QPointer<ScrollView> dyingScrollView;

// In a child that is about to stop: says what the page showed at that moment.
void reportWhatWasShownAtTheStop(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Once installed, this handler replaces the one before it, so other messages are dropped and
    // the report holds the fatal one alone.
    if (type != QtFatalMsg)
        return;
    const QString image = dyingImageView ? shownAsset(dyingImageView) : QStringLiteral("gone");
    const QPoint offset = dyingScrollView ? dyingScrollView->contentOffset() : QPoint(-1, -1);
    std::fprintf(stderr, "%s\nat the stop: image %s, offset %d,%d\n", qPrintable(text),
                 qPrintable(image), offset.x(), offset.y());
    // Qt aborts the process once the handler returns from a fatal message, so the report must be
    // written out by then.
    std::fflush(stderr);
}
} // namespace

class ConservationPageViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void pressingATopic_data();
    void pressingATopic();
    void missingAssetLeavesTheViewEmptyAndStillJumps();
    void pageFadesIntoItsOwnBackground();
    void contentTextFitsItsPage_data();
    void contentTextFitsItsPage();
    void contentReadsWellAtEveryWindowSize_data();
    void contentReadsWellAtEveryWindowSize();
    void missingOutletStops_data();
    void missingOutletStops();

private:
    void openPage(const QString& scene, QSize windowSize = QSize(1024, 768));

    std::unique_ptr<TemporaryHome> m_home;
    std::shared_ptr<ConservationPageViewController> m_page;
    // Declared after the page, so it is destroyed before it even without cleanup.
    std::unique_ptr<WindowFixture> m_stage;
};

void ConservationPageViewControllerTest::initTestCase() {
    m_home = std::make_unique<TemporaryHome>();
    registerApplicationClasses();
    Application::shared().setDelegate(std::make_shared<AppDelegate>());
}

void ConservationPageViewControllerTest::init() {
    // Loaded afresh before each row, because missingAssetLeavesTheViewEmptyAndStillJumps puts a
    // bundle of its own in place.
    loadBuildMainBundle();
}

void ConservationPageViewControllerTest::cleanup() {
    // The fixture was built around the page, so it goes first.
    m_stage.reset();
    m_page.reset();
}

void ConservationPageViewControllerTest::openPage(const QString& scene, QSize windowSize) {
    // The cast gives null when the result is not a conservation page. A failed check here returns
    // from openPage alone, so callers look at currentTestFailed before they use m_page or m_stage.
    m_page = std::dynamic_pointer_cast<ConservationPageViewController>(
        Storyboard::mainStoryboard().instantiateViewController(scene));
    QVERIFY(m_page);
    QCOMPARE(m_page->className(), scene);
    m_stage = std::make_unique<WindowFixture>(m_page);
    m_stage->window().resize(windowSize);
    // A window may take its new size later than the call, so this waits until the page's view has
    // followed; measurements made sooner would belong to the old size.
    QTRY_COMPARE(m_page->view()->size(), windowSize);
}

void ConservationPageViewControllerTest::pressingATopic_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("image");
    // Four pages by four topics make 16 rows, among them the press for the topic a page already
    // shows.
    for (const QString& scene : pages) {
        for (const auto& [action, image] : topics)
            QTest::addRow("%s %s", qPrintable(scene), qPrintable(action))
                << scene << action << image;
    }
}

// Every page has the four topic buttons; each shows its topic's image, set again even when it is
// already on show (the same picture: the storyboard's name for it is gone once the press set it),
// with the page back at its top at once from halfway down.
void ConservationPageViewControllerTest::pressingATopic() {
    QFETCH(QString, scene);
    QFETCH(QString, action);
    QFETCH(QString, image);
    openPage(scene);
    if (QTest::currentTestFailed())
        return;
    scrollHalfway(*m_page->extinctionScrollView);
    if (QTest::currentTestFailed())
        return;
    // The name must be there before the press, or finding it empty afterwards would show nothing.
    QVERIFY(!m_page->extinctionContentImageView->imageName().isEmpty());
    Button* button = buttonFor(m_page->view(), action);
    QVERIFY2(button, "no button sends it");

    m_stage->clickAt(button);
    QCOMPARE(shownAsset(m_page->extinctionContentImageView.get()), image);
    QCOMPARE(m_page->extinctionContentImageView->image(), Image::imageNamed(image));
    QVERIFY(m_page->extinctionContentImageView->imageName().isEmpty());
    QCOMPARE(m_page->extinctionScrollView->contentOffset(), QPoint(0, 0));
}

void ConservationPageViewControllerTest::missingAssetLeavesTheViewEmptyAndStillJumps() {
    // A bundle whose images lack the brink's.
    TemporaryMainBundle bundle;
    const QDir built(QStringLiteral(KEL_TEST_BUNDLE_DIR "/images"));
    // QFile::remove does not delete directories, so this relies on "images" being a link in the
    // temporary bundle. A real directory takes its place and is filled file by file, leaving one
    // out.
    QVERIFY(QFile::remove(bundle.filePath(QStringLiteral("images"))));
    QVERIFY(QDir(bundle.path()).mkdir(QStringLiteral("images")));
    for (const QString& file : built.entryList(QDir::Files)) {
        if (file != QLatin1String("Brink Content.svg"))
            QVERIFY(bundle.addFile(built.filePath(file), QStringLiteral("images/") + file));
    }
    bundle.load();

    openPage(QStringLiteral("BrinkViewController"));
    QCOMPARE(shownAsset(m_page->extinctionContentImageView.get()), QString());
    // Puts a picture on show first. Without it the view would be empty from the start, and its
    // being empty after the brink press would not show that the press cleared it.
    m_page->aboutExtinctionButtonPressed(nullptr);
    QCOMPARE(shownAsset(m_page->extinctionContentImageView.get()),
             QStringLiteral("Extinction Content"));
    scrollHalfway(*m_page->extinctionScrollView);

    m_stage->clickAt(buttonFor(m_page->view(), QStringLiteral("brinkButtonPressed:")));
    QVERIFY(!m_page->extinctionContentImageView->image());
    QCOMPARE(m_page->extinctionScrollView->contentOffset(), QPoint(0, 0));
}

// At the very top of the scroll view the page's own background shows, untouched by the content.
void ConservationPageViewControllerTest::pageFadesIntoItsOwnBackground() {
    openPage(QStringLiteral("ExtinctionViewController"));
    FadingScrollView& scrollView = *m_page->extinctionScrollView;
    scrollHalfway(scrollView);
    // In window coordinates, since both grabs take the whole window. It is worked out before the
    // scroll view is hidden, and the same pixel is then read from both pictures.
    const QPoint top = scrollView.mapTo(&m_stage->window(), QPoint(scrollView.width() / 3, 0));
    const QPoint inside = top + QPoint(0, scrollView.height() / 2);
    const QImage shown = m_stage->window().grab().toImage();
    // With the scroll view hidden, the second grab holds just what lies behind it.
    scrollView.hide();
    const QImage background = m_stage->window().grab().toImage();

    const QColor page = background.pixelColor(top);
    QVERIFY2(page.green() > page.red() + 20,
             "the page's background is green"); // not black or white
    const QColor edge = shown.pixelColor(top);
    // Each channel may differ by 6 of 255, a little over 2 %, which leaves room for rounding in
    // the fade.
    QVERIFY2(std::abs(edge.red() - page.red()) <= 6 && std::abs(edge.green() - page.green()) <= 6 &&
                 std::abs(edge.blue() - page.blue()) <= 6,
             qPrintable(QStringLiteral("%1 over %2").arg(edge.name(), page.name())));
    // Without this, a scroll view that drew nothing at all would pass the check at the edge.
    QVERIFY(shown.pixelColor(inside) != background.pixelColor(inside)); // the content shows there
}

void ConservationPageViewControllerTest::contentTextFitsItsPage_data() {
    QTest::addColumn<QString>("image");
    for (const auto& [action, image] : topics)
        QTest::newRow(qPrintable(image)) << image;
}

// Every line of text lies inside its page with room to spare, in the font that draws it.
void ConservationPageViewControllerTest::contentTextFitsItsPage() {
    QFETCH(QString, image);
    const ContentArt art = readArt(image);
    QVERIFY(!art.size.isEmpty());
    // contentReadsWellAtEveryWindowSize takes the first title line and the last body line of the
    // same files, so neither list may be empty.
    QCOMPARE(art.title.size(), 1);
    QVERIFY(art.body.size() >= 8);
    // In the image's own units, not screen pixels: on an image 1000 wide, text must stay between
    // 40 and 960.
    constexpr qreal margin = 40;
    for (const TextLine& line : art.title + art.body) {
        // If the family were missing, Qt would measure with another font, and the widths below
        // would say nothing about the real one.
        QCOMPARE(QFontInfo(line.font).family(), line.font.family()); // installed, not a stand-in
        const QString where =
            line.text + QStringLiteral(" (%1 to %2)").arg(line.left()).arg(line.right());
        QVERIFY2(line.left() >= margin && line.right() <= art.size.width() - margin,
                 qPrintable(where));
        QVERIFY2(line.top() >= 0 && line.bottom() <= art.size.height() - margin, qPrintable(where));
    }
}

void ConservationPageViewControllerTest::contentReadsWellAtEveryWindowSize_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QSize>("windowSize");
    const QList<QSize> sizes = {{1024, 768},  {1366, 768},  {1280, 1024},
                                {1920, 1080}, {2560, 1440}, {3840, 2160}};
    // Each page shows its own topic's image before a press.
    const QList<std::pair<QString, QString>> ownImages = {
        {QStringLiteral("NaturalWorldViewController"), QStringLiteral("Natural World Content")},
        {QStringLiteral("BiodiversityViewController"), QStringLiteral("Biodiversity Content")},
        {QStringLiteral("BrinkViewController"), QStringLiteral("Brink Content")},
        {QStringLiteral("ExtinctionViewController"), QStringLiteral("Extinction Content")}};
    for (const auto& [scene, image] : ownImages) {
        // Six sizes for each of the four pages make 24 rows.
        for (const QSize& size : sizes)
            QTest::addRow("%s %dx%d", qPrintable(scene), size.width(), size.height())
                << scene << image << size;
    }
}

// From the smallest window to a 4K screen the page is shown whole across, its text at least as
// large as the screens' body text yet with ten lines or more in view, its title clear of the top
// fade at the top and its last line clear of the bottom fade at the end.
void ConservationPageViewControllerTest::contentReadsWellAtEveryWindowSize() {
    QFETCH(QString, scene);
    QFETCH(QString, image);
    QFETCH(QSize, windowSize);
    openPage(scene, windowSize);
    FadingScrollView& scrollView = *m_page->extinctionScrollView;
    ImageView& imageView = *m_page->extinctionContentImageView;
    QCOMPARE(shownAsset(&imageView), image);
    const ContentArt art = readArt(image);
    // The height follows the width once the layout has run, so this waits for it and allows one
    // pixel for rounding. The scale below is taken from the settled width.
    QTRY_VERIFY(imageView.width() > 0 &&
                qAbs(imageView.height() - imageView.heightForWidth(imageView.width())) <= 1);

    const QRect shown(imageView.mapTo(scrollView.viewport(), QPoint(0, 0)), imageView.size());
    // QRect::right() is the last column inside, left + width - 1: an image 1024 wide at 0 ends at
    // 1023 and just fits a viewport of 1024.
    QVERIFY2(shown.left() >= 0 && shown.right() < scrollView.viewport()->width(),
             "the page is cut off at a side");
    // Screen pixels per image unit. An image 2000 wide shown at 1000 has a scale of 0.5, so text
    // of 56 units appears at 28 pixels and just passes.
    const qreal scale = imageView.width() / art.size.width();
    const qreal visible = scrollView.height();
    qreal bodySize = std::numeric_limits<qreal>::max();
    for (const TextLine& line : art.body)
        bodySize = std::min(bodySize, qreal(line.font.pixelSize()));
    QVERIFY2(bodySize * scale >= 28,
             qPrintable(QStringLiteral("text of %1 px").arg(bodySize * scale)));
    // With 600 pixels in view, a pitch of 100 units at scale 0.5 takes 50 pixels, which makes 12
    // lines. The tightest pitch is used for the whole body.
    QVERIFY2(visible / (smallestPitch(art.body) * scale) >= 10, "fewer than ten lines in view");
    // The fade takes the top tenth of the view, so in a view 700 high the title's capitals must
    // begin at least 70 pixels down.
    QVERIFY2(art.title.front().top() * scale >= 0.1 * visible, "the title lies in the top fade");
    // Scrolled to the end, the image's lower edge meets the view's, so the space under the last
    // line is its distance from that edge. This needs the last body line in the file to be the
    // lowest on the page.
    const qreal belowLastLine = art.size.height() - art.body.back().bottom();
    QVERIFY2(belowLastLine * scale >= 0.05 * visible, "the last line lies in the bottom fade");
}

void ConservationPageViewControllerTest::missingOutletStops_data() {
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("stop");
    // Without its image view the page stops before anything changes; without its scroll view,
    // having changed the image.
    QTest::newRow("image view") << QStringLiteral("extinctionContentImageView")
                                << QStringLiteral("at the stop: image gone, offset 0,300");
    QTest::newRow("scroll view") << QStringLiteral("extinctionScrollView")
                                 << QStringLiteral("at the stop: image Natural World Content, "
                                                   "offset -1,-1");
}

void ConservationPageViewControllerTest::missingOutletStops() {
    QFETCH(QString, missing);
    QFETCH(QString, stop);
    // The same function runs in both processes: the child breaks the page and presses, while the
    // parent skips this block and checks how the child ended.
    if (DeathCheck::inChild()) {
        openPage(QStringLiteral("BrinkViewController"));
        dyingImageView = m_page->extinctionContentImageView.get();
        dyingScrollView = m_page->extinctionScrollView.get();
        // Away from 0, so the report tells whether the page had already jumped to its top when it
        // stopped.
        dyingScrollView->setContentOffset(QPoint(0, 300), false);
        // Deleting the widget stands in for an outlet the scene never connected.
        if (missing == QLatin1String("extinctionContentImageView")) {
            delete dyingImageView.data();
        } else {
            dyingImageView->setParent(m_page->view()); // outlives the scroll view
            delete dyingScrollView.data();
        }
        // Installed last, so that messages from opening the page still go to the test framework's
        // handler.
        qInstallMessageHandler(reportWhatWasShownAtTheStop);
        m_page->naturalWorldButtonPressed(nullptr);
        // Reached if the press did not stop the process; the child must not go on to expectDeath.
        return;
    }
    // The first line is the page's own fatal message, the second what reportWhatWasShownAtTheStop
    // prints after it.
    DeathCheck::expectDeath(
        QStringLiteral("BrinkViewController: outlet '%1' is not connected by its scene\n%2")
            .arg(missing, stop));
}

QTEST_MAIN(ConservationPageViewControllerTest)
#include "ConservationPageViewControllerTest.moc"
