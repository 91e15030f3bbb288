/*
 * Turns a manifest's JSON into a checked PackManifest and back. Parsing stops at the first problem
 * and returns its reason instead of a manifest, so a caller never gets a partly checked one. Bytes
 * come both from a content server and from the record PackStore keeps of an installed pack, which
 * toJson wrote; that record passes through the same checks when it is read again.
 */
#include "platform/packs/engine/PackManifest.h"

#include "platform/foundation/PlainName.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
const QString formatKey = QStringLiteral("format");
const QString tagKey = QStringLiteral("tag");
const QString versionKey = QStringLiteral("version");
const QString filesKey = QStringLiteral("files");
const QString nameKey = QStringLiteral("name");
const QString sizeKey = QStringLiteral("size");
const QString sha256Key = QStringLiteral("sha256");

constexpr qsizetype maximumNameBytes = 255;

// ASCII digits and letters only, in either case, so the later conversion to Latin-1 loses nothing.
bool isHexDigest(const QString& text) {
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

// A JSON number that is a whole count of bytes within the pack limit.
std::optional<qint64> byteCount(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // These tests come before the cast: converting a double outside qint64's range is undefined.
    // Up to the limit, 2^40, a double holds each whole number exactly. 0 passes; 10.5 and -1 are
    // refused.
    if (!std::isfinite(number) || number < 0 || number != std::floor(number) ||
        number > static_cast<double>(PackManifest::maximumPackSize))
        return std::nullopt;
    return static_cast<qint64>(number);
}

// A missing key reads as an undefined value, which fails the type checks just as a wrong type
// does.
std::variant<PackManifest::File, QString> parseFile(const QJsonValue& value, qsizetype index) {
    const QString where = QStringLiteral("file %1: ").arg(index);
    if (!value.isObject())
        return where + QStringLiteral("not an object");
    const QJsonObject object = value.toObject();
    const QJsonValue name = object.value(nameKey);
    if (!name.isString() || !PackManifest::isSafeFileName(name.toString()))
        return where + QStringLiteral("name is not a plain file name");
    const std::optional<qint64> size = byteCount(object.value(sizeKey));
    if (!size)
        return where + QStringLiteral("size is not a whole number of bytes within the limit");
    const QJsonValue sha256 = object.value(sha256Key);
    if (!sha256.isString() || !isHexDigest(sha256.toString()))
        return where + QStringLiteral("sha256 is not 64 hexadecimal digits");
    // Lower case here makes digests that differ only in case equal as bytes.
    return PackManifest::File{name.toString(), *size, sha256.toString().toLower().toLatin1()};
}
} // namespace

bool PackManifest::isSafeFileName(const QString& name) {
    // The limit counts UTF-8 bytes, not characters: 128 times "é" is 256 bytes and is refused.
    if (!isPlainName(name) || name.startsWith(QLatin1Char('.')) || !name.isValidUtf16() ||
        name.toUtf8().size() > maximumNameBytes)
        return false;
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

std::variant<PackManifest, QString> PackManifest::fromJson(const QByteArray& json,
                                                           const QString& expectedTag) {
    // PackStore reads one byte past the limit, so an oversized record is refused here rather than
    // parsed cut short.
    if (json.size() > maximumManifestSize)
        return QStringLiteral("larger than %1 bytes").arg(maximumManifestSize);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("not valid JSON: ") + parseError.errorString();
    if (!document.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonObject object = document.object();
    const QJsonValue formatValue = object.value(formatKey);
    // Compared as a double, so 1.0 passes and 1.5 does not; the string "1" fails the type check.
    if (!formatValue.isDouble() || formatValue.toDouble() != format)
        return QStringLiteral("format is not %1").arg(format);
    if (object.value(tagKey) != QJsonValue(expectedTag))
        return QStringLiteral("tag is not ") + expectedTag;
    const QJsonValue version = object.value(versionKey);
    // The version becomes a folder beside PackStore's own dotted entries such as `.staging`;
    // refusing a leading dot keeps it from colliding with them.
    if (!version.isString() || !isSafeFileName(version.toString()))
        return QStringLiteral("version is not a plain name");
    const QJsonValue filesValue = object.value(filesKey);
    if (!filesValue.isArray())
        return QStringLiteral("files is not an array");
    const QJsonArray files = filesValue.toArray();
    if (files.size() > maximumFileCount)
        return QStringLiteral("more than %1 files").arg(maximumFileCount);

    PackManifest manifest;
    manifest.tag = expectedTag;
    manifest.version = version.toString();
    QSet<QString> names;
    qint64 total = 0;
    for (qsizetype index = 0; index < files.size(); ++index) {
        auto parsed = parseFile(files.at(index), index);
        if (const QString* problem = std::get_if<QString>(&parsed))
            return *problem;
        File file = std::get<File>(std::move(parsed));
        // On a file system that ignores case (FAT, exFAT) names equal but for case are one file.
        const QString folded = file.name.toCaseFolded();
        // "Intro.mov" and "intro.MOV" fold to the same text, so the second is refused.
        if (names.contains(folded))
            return QStringLiteral("file %1: name given twice, ignoring case").arg(index);
        names.insert(folded);
        total += file.size;
        // Checked after each addition: the total before it and the size added are at most 2^40
        // each, so the sum cannot overflow.
        if (total > maximumPackSize)
            return QStringLiteral("the files add up to more than the limit");
        manifest.files.push_back(std::move(file));
    }
    return manifest;
}

// The same manifest gives the same bytes, since files keep their order and QJsonObject sorts its
// keys; PackStore relies on this to leave an unchanged record unwritten.
QByteArray PackManifest::toJson() const {
    QJsonArray fileArray;
    for (const File& file : files)
        fileArray.append(QJsonObject{{nameKey, file.name},
                                     {sizeKey, file.size},
                                     {sha256Key, QString::fromLatin1(file.sha256)}});
    const QJsonObject object{
        {formatKey, format}, {tagKey, tag}, {versionKey, version}, {filesKey, fileArray}};
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Cannot overflow for a manifest from fromJson, which has bounded this same sum.
qint64 PackManifest::totalSize() const {
    qint64 total = 0;
    for (const File& file : files)
        total += file.size;
    return total;
}
