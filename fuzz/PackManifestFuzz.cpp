// The manifest reader takes whatever the content server sends. Whatever it accepts must be safe to
// use as paths and sizes, and must read back the same after being written out again.
#include "platform/packs/engine/PackManifest.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

namespace {
// Calls abort itself instead of using assert, so the checks still stop the fuzzer in builds that
// define NDEBUG.
void require(bool condition) {
    if (!condition)
        std::abort();
}

// Order counts: the same files listed in another sequence are not the same. Comparing the sizes
// first keeps the index into b.files in range.
bool sameFiles(const PackManifest& a, const PackManifest& b) {
    if (a.tag != b.tag || a.version != b.version || a.files.size() != b.files.size())
        return false;
    for (std::size_t i = 0; i < a.files.size(); ++i) {
        const PackManifest::File& x = a.files[i];
        const PackManifest::File& y = b.files[i];
        if (x.name != y.name || x.size != y.size || x.sha256 != y.sha256)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString tag = QStringLiteral("Video");
    const auto parsed = PackManifest::fromJson(json, tag);
    // A refused manifest is a valid outcome, so only accepted ones are checked further.
    const PackManifest* manifest = std::get_if<PackManifest>(&parsed);
    if (!manifest)
        return 0;
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    require(manifest->tag == tag && PackManifest::isSafeFileName(manifest->version));
    require(manifest->files.size() <= std::size_t(PackManifest::maximumFileCount));
    qint64 total = 0;
    for (const PackManifest::File& file : manifest->files) {
        require(PackManifest::isSafeFileName(file.name));
        require(file.size >= 0 && file.size <= PackManifest::maximumPackSize);
        require(digest.match(QString::fromLatin1(file.sha256)).hasMatch());
        total += file.size;
    }
    // The limit holds for the sum as well as for each file: two files of maximumPackSize each pass
    // the check in the loop but fail here.
    require(total == manifest->totalSize() && total <= PackManifest::maximumPackSize);
    // Reading back with the same tag must succeed and give equal fields; the JSON text itself is
    // not compared, so its layout may differ from the input.
    const auto again = PackManifest::fromJson(manifest->toJson(), tag);
    require(std::holds_alternative<PackManifest>(again) &&
            sameFiles(*manifest, std::get<PackManifest>(again)));
    return 0;
}
