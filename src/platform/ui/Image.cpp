/*
 * Finds, parses, shares and draws pictures. A lookup by name resolves a path in the images folder,
 * asks a cache shared by the whole process, and parses the file only when no live picture is
 * there. The warm-up fills the same cache from a pool thread and holds strong references, while
 * the map itself has only weak ones; a mutex guards both. A picture has either a vector renderer
 * or a bitmap, and its size and drawing follow whichever it has.
 */
#include "platform/ui/Image.h"

#include "platform/packs/engine/ThreadHandOff.h"

#include "platform/foundation/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QXmlStreamReader>

#include <map>
#include <mutex>
#include <vector>

namespace {
struct VectorText {
    QString title;
    QString words;
};

// Collects the first non-empty title and the words of each text element. Reading an element's text
// also consumes its children, so words split over nested elements stay together. Malformed XML
// ends the loop, and what was read up to there is kept.
VectorText readText(const QByteArray& svg) {
    VectorText text;
    QStringList words;
    QXmlStreamReader reader(svg);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("title") && text.title.isEmpty())
            text.title =
                reader.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
        else if (reader.name() == QLatin1String("text"))
            words << reader.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
    }
    // Text elements with nothing but white space would otherwise leave double spaces in the joined
    // words.
    words.removeAll(QString());
    text.words = words.join(QLatin1Char(' '));
    return text;
}

// Parsed assets by path. Those the warm-up parsed are held until let go; the others, and those
// once let go, only while a view holds them.
class ImageCache {
public:
    static ImageCache& shared() {
        static ImageCache cache;
        return cache;
    }

    // Null means either that the path was never added or that its last owner has gone; the caller
    // parses again in both cases.
    std::shared_ptr<Image> find(const QString& path) {
        const std::lock_guard lock(m_mutex);
        const auto found = m_images.find(path);
        return found == m_images.end() ? nullptr : found->second.lock();
    }

    void add(const QString& path, const std::shared_ptr<Image>& image) {
        const std::lock_guard lock(m_mutex);
        m_images[path] = image;
    }

    // A live picture that a view got first stays the one `find` returns, so views go on sharing
    // it. An expired or new entry takes the warmed picture.
    void addHeld(const QString& path, const std::shared_ptr<Image>& image) {
        const std::lock_guard lock(m_mutex);
        if (m_images[path].expired())
            m_images[path] = image;
        // The warm-up may still be running when `letGo` is called. From then on its pictures are
        // not held, so each one expires at once unless a view has picked it up.
        if (!m_lettingGo)
            m_held.push_back(image);
    }

    void letGo() {
        // The pictures are moved out under the lock and destroyed after it is released, so that
        // freeing them does not keep other threads waiting for the cache.
        std::vector<std::shared_ptr<Image>> held;
        {
            const std::lock_guard lock(m_mutex);
            m_lettingGo = true;
            held.swap(m_held);
        }
    }

private:
    std::mutex m_mutex;
    std::map<QString, std::weak_ptr<Image>> m_images;
    std::vector<std::shared_ptr<Image>> m_held;
    bool m_lettingGo = false;
};

QString imagesFolder() {
    return Bundle::mainBundle().bundlePath() + QStringLiteral("/images");
}
} // namespace

std::shared_ptr<Image> Image::imageNamed(const QString& name) {
    const Bundle images(imagesFolder());
    // SVG comes before PNG, and the first file found decides: if it cannot be parsed the result is
    // null, with no try of the other type. A failure is not cached, so the next call reads the
    // file again.
    for (const QString& type : {QStringLiteral("svg"), QStringLiteral("png")}) {
        const auto path = images.pathForResource(name, type);
        if (!path)
            continue;
        if (auto parsed = ImageCache::shared().find(*path))
            return parsed;
        auto image = imageWithContentsOfFile(*path);
        if (image)
            ImageCache::shared().add(*path, image);
        return image;
    }
    return nullptr;
}

void Image::warmBundleImagesInTheBackground() {
    const QString folder = imagesFolder();
    // The pool takes the work under a lock ThreadSanitizer cannot see.
    ThreadHandOff::handingOver(&ImageCache::shared());
    QThreadPool::globalInstance()->start([folder] {
        ThreadHandOff::takingOver(&ImageCache::shared());
        // Listed whole: a name filter would compile a regular expression for each pattern.
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
            const QString type = file.suffix().toLower();
            if (type != QLatin1String("svg") && type != QLatin1String("png"))
                continue;
            // The cache compares paths as plain strings, so this path must be spelled as
            // `pathForResource` spells it for `imageNamed` to find the warmed picture.
            if (auto image = imageWithContentsOfFile(file.filePath()))
                ImageCache::shared().addHeld(file.filePath(), image);
        }
    });
}

void Image::letGoOfWarmedImages() {
    ImageCache::shared().letGo();
}

// Only the .svg ending, in any case, selects the vector branch; everything else goes to QImage.
// Null is returned for a file that cannot be opened or parsed. The cache is neither read nor
// filled here: that is left to the callers.
std::shared_ptr<Image> Image::imageWithContentsOfFile(const QString& path) {
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray svg = file.readAll();
        auto vector = std::make_unique<QSvgRenderer>(svg);
        if (!vector->isValid())
            return nullptr;
        // Drawn on the main thread, whichever thread parsed it.
        if (const QCoreApplication* application = QCoreApplication::instance())
            vector->moveToThread(application->thread());
        // The constructor is private, so make_shared could not call it.
        std::shared_ptr<Image> image(new Image(path, std::move(vector), nullptr));
        const VectorText text = readText(svg);
        image->m_title = text.title;
        image->m_words = text.words;
        return image;
    }
    auto bitmap = std::make_unique<QImage>(path);
    if (bitmap->isNull())
        return nullptr;
    return std::shared_ptr<Image>(new Image(path, nullptr, std::move(bitmap)));
}

// Exactly one of the two pointers must be set, since the size and the drawing use the bitmap
// whenever there is no vector. The size is read from the members, which are declared before it,
// because the parameters have been moved from by then. A bitmap 200 pixels wide with a device
// pixel ratio of 2 is 100 wide.
Image::Image(QString path, std::unique_ptr<QSvgRenderer> vector, std::unique_ptr<QImage> bitmap)
    : m_path(std::move(path))
    , m_vector(std::move(vector))
    , m_bitmap(std::move(bitmap))
    , m_size(m_vector ? QSizeF(m_vector->defaultSize())
                      : QSizeF(m_bitmap->size()) / m_bitmap->devicePixelRatio()) {}

Image::~Image() = default;

void Image::drawInRect(QPainter& painter, const QRectF& target) const {
    if (m_vector)
        m_vector->render(&painter, target);
    else
        painter.drawImage(target, *m_bitmap);
}
