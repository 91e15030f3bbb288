#include "platform/ui/Image.h"

#include "platform/foundation/Bundle.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

namespace {
struct VectorText {
    QString title;
    QString words;
};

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
    words.removeAll(QString());
    text.words = words.join(QLatin1Char(' '));
    return text;
}
} // namespace

std::shared_ptr<Image> Image::imageNamed(const QString& name) {
    const Bundle images(Bundle::mainBundle().bundlePath() + QStringLiteral("/images"));
    for (const QString& type : {QStringLiteral("svg"), QStringLiteral("png")}) {
        if (const auto path = images.pathForResource(name, type))
            return imageWithContentsOfFile(*path);
    }
    return nullptr;
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const QString& path) {
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray svg = file.readAll();
        auto vector = std::make_unique<QSvgRenderer>(svg);
        if (!vector->isValid())
            return nullptr;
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
