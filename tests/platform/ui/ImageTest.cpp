#include "platform/ui/Image.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/ImageView.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

namespace {
const QByteArray wideSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                           "<rect width='200' height='100' fill='#ff0000'/></svg>";
// Red on the left half, blue on the right.
const QByteArray halvesSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                             "<rect width='10' height='10' fill='#ff0000'/>"
                             "<rect x='10' width='10' height='10' fill='#0000ff'/></svg>";

// A page of vector art as the conservation pages are: a title and words on several lines.
const QByteArray pageSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='200'>"
                           "<title>The  Brink</title><rect width='100' height='200'/>"
                           "<text x='5' y='20'>Some animals\n   are</text>"
                           "<text x='5' y='40'><tspan>on the</tspan> brink.</text></svg>";

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class ImageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void imageNamed_data();
    void imageNamed();
    void imageViewFollowsItsImage();
    void vectorArtStaysCrispWhenEnlarged();
    void screenReadersHearWhatThePictureShows();
    void warmedPicturesAreSharedAndDrawnOnTheMainThread();

private:
    QTemporaryDir m_bundle;
};

void ImageTest::initTestCase() {
    // A bundle of our own, so that each kind of asset is known to be there or not.
    QVERIFY(QDir(m_bundle.path()).mkpath(QStringLiteral("images")));
    writeFile(m_bundle.filePath(QStringLiteral("Info.json")), "{}");
    const QString images = m_bundle.filePath(QStringLiteral("images/"));
    writeFile(images + QStringLiteral("Natural World Content.svg"), wideSvg);
    QImage bitmap(30, 60, QImage::Format_ARGB32);
    bitmap.fill(Qt::blue);
    QVERIFY(bitmap.save(images + QStringLiteral("Tall.png")));
    writeFile(images + QStringLiteral("Halves.svg"), halvesSvg);
    writeFile(images + QStringLiteral("Brink Content.svg"), pageSvg);
    writeFile(images + QStringLiteral("Broken.svg"), "not an image");
    writeFile(m_bundle.filePath(QStringLiteral("Outside.svg")), wideSvg);
    QCOMPARE(Bundle::loadMainBundle(m_bundle.path()), std::nullopt);
}

void ImageTest::imageNamed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSizeF>("size"); // empty: no image
    QTest::newRow("vector art, name with spaces")
        << QStringLiteral("Natural World Content") << QSizeF(200, 100);
    QTest::newRow("bitmap") << QStringLiteral("Tall") << QSizeF(30, 60);
    QTest::newRow("absent") << QStringLiteral("Biodiversity Content") << QSizeF();
    QTest::newRow("case matters") << QStringLiteral("natural world content") << QSizeF();
    QTest::newRow("empty name") << QString() << QSizeF();
    QTest::newRow("not an image") << QStringLiteral("Broken") << QSizeF();
    QTest::newRow("outside the images folder") << QStringLiteral("../Outside") << QSizeF();
}

void ImageTest::imageNamed() {
    QFETCH(QString, name);
    QFETCH(QSizeF, size);
    const std::shared_ptr<Image> image = Image::imageNamed(name);
    QCOMPARE(bool(image), !size.isEmpty());
    if (image)
        QCOMPARE(image->size(), size);
}

void ImageTest::imageViewFollowsItsImage() {
    ImageView view;
    view.setImageName(QStringLiteral("Natural World Content"));
    QVERIFY(view.image());
    QVERIFY(view.hasHeightForWidth());
    QCOMPARE(view.heightForWidth(400), 200);
    view.resize(200, 100);
    QImage painted = view.grab().toImage();
    QCOMPARE(painted.pixelColor(100, 50), QColor(Qt::red));

    view.setImage(nullptr); // empties the view
    QVERIFY(!view.image());
    QVERIFY(!view.hasHeightForWidth());
    painted = view.grab().toImage();
    QVERIFY(painted.pixelColor(100, 50) != QColor(Qt::red));
}

// Drawn at the size shown, not enlarged from a picture of its natural size: at twenty times its
// size the edge between the halves is still one pixel sharp.
void ImageTest::vectorArtStaysCrispWhenEnlarged() {
    ImageView view;
    view.setImageName(QStringLiteral("Halves"));
    view.resize(400, 200);
    const QImage painted = view.grab().toImage();
    QCOMPARE(painted.pixelColor(199, 100), QColor(Qt::red));
    QCOMPARE(painted.pixelColor(200, 100), QColor(Qt::blue));
}

// A page that changes its picture must not go on saying the one before; a screen reader reads the
// words drawn in vector art, which it could not otherwise reach.
void ImageTest::screenReadersHearWhatThePictureShows() {
    ImageView view;
    view.setImageName(QStringLiteral("Natural World Content")); // untitled: the storyboard's name
    view.setAccessibleName(QStringLiteral("The Natural World"));
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(picture);
    QCOMPARE(picture->role(), QAccessible::Graphic);
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("The Natural World"));
    QCOMPARE(picture->text(QAccessible::Description), QString());

    view.setImage(Image::imageNamed(QStringLiteral("Brink Content")));
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("The Brink"));
    QCOMPARE(picture->text(QAccessible::Description),
             QStringLiteral("Some animals are on the brink."));

    view.setImage(Image::imageNamed(QStringLiteral("Tall"))); // a bitmap says no words
    QCOMPARE(picture->text(QAccessible::Description), QString());
}

// Parsed on a pool thread while the launch screen holds: the scene then gets that very parse, drawn
// as one parsed on the spot; once let go, a picture stays parsed only while a view holds it.
void ImageTest::warmedPicturesAreSharedAndDrawnOnTheMainThread() {
    Image::warmBundleImagesInTheBackground();
    QThreadPool::globalInstance()->waitForDone();
    const std::weak_ptr<Image> warmed = Image::imageNamed(QStringLiteral("Halves"));
    const std::weak_ptr<Image> unseen = Image::imageNamed(QStringLiteral("Brink Content"));
    QVERIFY(!warmed.expired() && !unseen.expired()); // held, though no view holds them
    auto view = std::make_unique<ImageView>();
    view->setImageName(QStringLiteral("Halves"));
    QCOMPARE(view->image(), warmed.lock());
    view->resize(400, 200);
    const QImage painted = view->grab().toImage();
    QCOMPARE(painted.pixelColor(199, 100), QColor(Qt::red));
    QCOMPARE(painted.pixelColor(200, 100), QColor(Qt::blue));

    Image::letGoOfWarmedImages();
    QVERIFY(unseen.expired());
    QVERIFY(!warmed.expired());
    view.reset();
    QVERIFY(warmed.expired());
}

QTEST_MAIN(ImageTest)
#include "ImageTest.moc"
