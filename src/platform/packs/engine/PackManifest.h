#pragma once

#include <QByteArray>
#include <QString>

#include <variant>
#include <vector>

// The manifest of a published content pack, `<content-url>/<Tag>/manifest.json`:
//   {"format":1,"tag":"Video","version":"…","files":[{"name":"…","size":N,"sha256":"…"}]}
// It comes from the network, so everything in it is checked before it is used: the names it
// gives become paths in the cache, so each is a plain name and no two are equal ignoring case.
struct PackManifest {
    struct File {
        QString name;
        qint64 size = 0;
        QByteArray sha256; // 64 lowercase hexadecimal digits
    };

    static constexpr int format = 1;
    // Larger than any real pack; keeps the byte arithmetic far from overflow.
    static constexpr qint64 maximumPackSize = qint64(1) << 40;
    static constexpr int maximumFileCount = 4096;
    static constexpr qint64 maximumManifestSize = 1 << 20;

    // The checked manifest, or a one-line reason for refusing it.
    static std::variant<PackManifest, QString> fromJson(const QByteArray& json,
                                                        const QString& expectedTag);

    // A plain name (platform/foundation/PlainName.h) that is also safe to create from downloaded
    // content: at most 255 bytes of UTF-8, no leading dot (so neither "." nor ".." nor a hidden
    // or staging file), no control character, valid UTF-16.
    static bool isSafeFileName(const QString& name);

    QByteArray toJson() const;
    qint64 totalSize() const;

    QString tag;
    QString version;
    std::vector<File> files;
};
