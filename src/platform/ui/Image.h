#pragma once

#include <QSizeF>
#include <QString>

#include <memory>

class QImage;
class QPainter;
class QRectF;
class QSvgRenderer;

// A picture from the main bundle's images: vector art (SVG) or a bitmap (PNG).
class Image {
public:
    // The image asset of that name (`images/<name>.svg` or `.png` in the main bundle), or null
    // when there is none. Names are asset names, spaces and capitals included.
    // Every view of one asset shares one parsed picture. Main thread.
    static std::shared_ptr<Image> imageNamed(const QString& name);
    // A picture parsed anew. Any thread: one parsed elsewhere is handed to the main thread.
    static std::shared_ptr<Image> imageWithContentsOfFile(const QString& path);

    // Parses every asset of the main bundle on a pool thread, so that a scene made later finds
    // them parsed, and holds them until `letGoOfWarmedImages`; from then on a picture stays only
    // while a view holds it. Main thread.
    static void warmBundleImagesInTheBackground();
    static void letGoOfWarmedImages();

    ~Image();

    const QString& path() const { return m_path; }
    // Its natural size in device-independent pixels.
    QSizeF size() const { return m_size; }
    // Vector art stays crisp at any size; a bitmap blurs beyond its own.
    bool isVector() const { return m_vector != nullptr; }

    // What a screen reader says for vector art: its <title>, and the words drawn in it (its
    // <text> elements, in document order, one space between them). Empty for a bitmap.
    const QString& title() const { return m_title; }
    const QString& words() const { return m_words; }

    // Draws the whole picture stretched into `target`; callers keep the aspect ratio.
    void drawInRect(QPainter& painter, const QRectF& target) const;

private:
    Image(QString path, std::unique_ptr<QSvgRenderer> vector, std::unique_ptr<QImage> bitmap);

    QString m_path;
    std::unique_ptr<QSvgRenderer> m_vector;
    std::unique_ptr<QImage> m_bitmap;
    QSizeF m_size;
    QString m_title;
    QString m_words;
};
