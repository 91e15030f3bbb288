#include "screens/info/ConservationPageViewController.h"

#include "app/AppDelegate.h"
#include "app/ApplicationClasses.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Storyboard.h"
#include "support/DeathCheck.h"
#include "support/TemporaryMainBundle.h"
#include "support/TestSupport.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QtTest>

#include <cstdio>

namespace {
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
    return QFileInfo(view->image()->path()).completeBaseName();
}

// Halfway down the page, once the page's height has followed its image.
void scrollHalfway(ScrollView& view) {
    QTRY_VERIFY2(view.verticalScrollBar()->maximum() > 1, "the page does not scroll");
    const int halfway = view.verticalScrollBar()->maximum() / 2;
    view.setContentOffset(QPoint(0, halfway), false);
    QCOMPARE(view.contentOffset(), QPoint(0, halfway));
}

QPointer<ConservationPageViewController> dyingPage;
QPointer<ImageView> dyingImageView;
QPointer<ScrollView> dyingScrollView;

// In a child that is about to stop: says what the page showed at that moment.
void reportWhatWasShownAtTheStop(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg)
        return;
    const QString image = dyingImageView ? shownAsset(dyingImageView) : QStringLiteral("gone");
    const QPoint offset = dyingScrollView ? dyingScrollView->contentOffset() : QPoint(-1, -1);
    std::fprintf(stderr, "%s\nat the stop: image %s, offset %d,%d\n", qPrintable(text),
                 qPrintable(image), offset.x(), offset.y());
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
    void missingOutletStops_data();
    void missingOutletStops();

private:
    void openPage(const QString& scene);

    std::unique_ptr<TemporaryHome> m_home;
    std::shared_ptr<ConservationPageViewController> m_page;
    std::unique_ptr<WindowFixture> m_stage;
};

void ConservationPageViewControllerTest::initTestCase() {
    m_home = std::make_unique<TemporaryHome>();
    registerApplicationClasses();
    Application::shared().setDelegate(std::make_shared<AppDelegate>());
}

void ConservationPageViewControllerTest::init() {
    loadBuildMainBundle();
}

void ConservationPageViewControllerTest::cleanup() {
    m_stage.reset();
    m_page.reset();
}

void ConservationPageViewControllerTest::openPage(const QString& scene) {
    m_page = std::dynamic_pointer_cast<ConservationPageViewController>(
        Storyboard::mainStoryboard().instantiateViewController(scene));
    QVERIFY(m_page);
    QCOMPARE(m_page->className(), scene);
    m_stage = std::make_unique<WindowFixture>(m_page);
    m_stage->window().resize(1024, 768);
    QTRY_COMPARE(m_page->view()->size(), QSize(1024, 768));
}

void ConservationPageViewControllerTest::pressingATopic_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("image");
    for (const QString& scene : pages) {
        for (const auto& [action, image] : topics)
            QTest::addRow("%s %s", qPrintable(scene), qPrintable(action))
                << scene << action << image;
    }
}

// Every page has the four topic buttons; each shows its topic's image, set anew even when it is
// already on show, with the page back at its top at once from halfway down.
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
    const std::shared_ptr<Image> before = m_page->extinctionContentImageView->image();
    Button* button = buttonFor(m_page->view(), action);
    QVERIFY2(button, "no button sends it");

    m_stage->clickAt(button);
    QCOMPARE(shownAsset(m_page->extinctionContentImageView.get()), image);
    QVERIFY(m_page->extinctionContentImageView->image() != before);
    QCOMPARE(m_page->extinctionScrollView->contentOffset(), QPoint(0, 0));
}

void ConservationPageViewControllerTest::missingAssetLeavesTheViewEmptyAndStillJumps() {
    // A bundle whose images lack the brink's.
    TemporaryMainBundle bundle;
    const QDir built(QStringLiteral(KEL_TEST_BUNDLE_DIR "/images"));
    QVERIFY(QFile::remove(bundle.filePath(QStringLiteral("images"))));
    QVERIFY(QDir(bundle.path()).mkdir(QStringLiteral("images")));
    for (const QString& file : built.entryList(QDir::Files)) {
        if (file != QLatin1String("Brink Content.svg"))
            QVERIFY(bundle.addFile(built.filePath(file), QStringLiteral("images/") + file));
    }
    bundle.load();

    openPage(QStringLiteral("BrinkViewController"));
    QCOMPARE(shownAsset(m_page->extinctionContentImageView.get()), QString());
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
    const QPoint top = scrollView.mapTo(&m_stage->window(), QPoint(scrollView.width() / 3, 0));
    const QPoint inside = top + QPoint(0, scrollView.height() / 2);
    const QImage shown = m_stage->window().grab().toImage();
    scrollView.hide();
    const QImage background = m_stage->window().grab().toImage();

    const QColor page = background.pixelColor(top);
    QVERIFY2(page.green() > page.red() + 20,
             "the page's background is green"); // not black or white
    const QColor edge = shown.pixelColor(top);
    QVERIFY2(std::abs(edge.red() - page.red()) <= 6 && std::abs(edge.green() - page.green()) <= 6 &&
                 std::abs(edge.blue() - page.blue()) <= 6,
             qPrintable(QStringLiteral("%1 over %2").arg(edge.name(), page.name())));
    QVERIFY(shown.pixelColor(inside) != background.pixelColor(inside)); // the content shows there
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
    if (DeathCheck::inChild()) {
        openPage(QStringLiteral("BrinkViewController"));
        dyingImageView = m_page->extinctionContentImageView.get();
        dyingScrollView = m_page->extinctionScrollView.get();
        dyingScrollView->setContentOffset(QPoint(0, 300), false);
        if (missing == QLatin1String("extinctionContentImageView")) {
            delete dyingImageView.data();
        } else {
            dyingImageView->setParent(m_page->view()); // outlives the scroll view
            delete dyingScrollView.data();
        }
        qInstallMessageHandler(reportWhatWasShownAtTheStop);
        m_page->naturalWorldButtonPressed(nullptr);
        return;
    }
    DeathCheck::expectDeath(
        QStringLiteral("BrinkViewController: outlet '%1' is not connected by its scene\n%2")
            .arg(missing, stop));
}

QTEST_MAIN(ConservationPageViewControllerTest)
#include "ConservationPageViewControllerTest.moc"
