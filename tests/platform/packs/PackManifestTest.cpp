/*
 * Feeds hand-written JSON to the manifest parser to fix what it refuses and what it accepts. Two
 * helpers splice raw JSON pieces into a minimal manifest, so a row can spoil one value and leave
 * the rest well formed. The parser returns a variant holding either the manifest or the text of a
 * refusal, and the tests look at which of the two came back. File names are also tested directly
 * through isSafeFileName().
 */
#include "platform/packs/engine/PackManifest.h"

#include <QtTest>

namespace {
// 64 hexadecimal digits, the length of a SHA-256 written out, so rows that use it are not refused
// for their digest.
const QByteArray digest = QByteArray(64, 'a');

// The arguments are pasted in as raw JSON, so text has to bring its own quotes. That is what lets
// a row pass null, a bare number or a string where another type belongs.
QByteArray manifestWithFile(const QByteArray& nameJson, const QByteArray& sizeJson = "10",
                            const QByteArray& shaJson = "\"" + digest + "\"") {
    return "{\"format\":1,\"tag\":\"Video\",\"version\":\"v1\",\"files\":[{\"name\":" + nameJson +
           ",\"size\":" + sizeJson + ",\"sha256\":" + shaJson + "}]}";
}

// Unlike in the helper above, the names come without quotes here: the surrounding text opens them
// and entry begins with the closing one.
QByteArray manifestWithFiles(const QByteArray& firstName, const QByteArray& secondName) {
    const QByteArray entry = "\",\"size\":1,\"sha256\":\"" + digest + "\"}";
    return "{\"format\":1,\"tag\":\"Video\",\"version\":\"v1\",\"files\":[{\"name\":\"" +
           firstName + entry + ",{\"name\":\"" + secondName + entry + "]}";
}
} // namespace

class PackManifestTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void safeFileNames_data();
    void safeFileNames();
    void refusedManifests_data();
    void refusedManifests();
    void acceptedManifestRoundTrips();
};

void PackManifestTest::safeFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("chapter") << QStringLiteral("KelChapter2.mp4") << true;
    QTest::newRow("spaces and accents") << QStringLiteral("Chanson d'été.mp3") << true;
    QTest::newRow("255 bytes") << QString(255, QLatin1Char('a')) << true;
    QTest::newRow("256 bytes") << QString(256, QLatin1Char('a')) << false;
    // The limit is on UTF-8 bytes, not characters: U+00E9 takes two, so 128 of them make 256 and
    // exceed the 255 allowed above.
    QTest::newRow("128 two-byte letters") << QString(128, QChar(0xe9)) << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << QStringLiteral(".") << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false;
    // A leading dot is refused by itself, even where the name is neither "." nor "..".
    QTest::newRow("leading dot") << QStringLiteral(".staging") << false;
    QTest::newRow("slash") << QStringLiteral("a/b.mp4") << false;
    QTest::newRow("climbing out") << QStringLiteral("../../etc/passwd") << false;
    QTest::newRow("backslash") << QStringLiteral("a\\b.mp4") << false;
    // The + binds tighter than <<, so the name is joined into one string of three characters
    // before it enters the row.
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
    QTest::newRow("line break") << QStringLiteral("a\nb.mp4") << false;
    QTest::newRow("escape") << QStringLiteral("a\x1b[2Jb") << false;
    QTest::newRow("delete") << QStringLiteral("a\x7f") << false;
    // Control characters don't end with ASCII: U+0085 lies in the second block, U+0080 to U+009F.
    QTest::newRow("C1 control") << QStringLiteral("a") + QChar(0x85) << false;
    // Half of a surrogate pair is no character and has no valid UTF-8 form, so it can't be written
    // faithfully as a file name.
    QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xd800) << false;
}

void PackManifestTest::safeFileNames() {
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(PackManifest::isSafeFileName(name), safe);
}

void PackManifestTest::refusedManifests_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not JSON") << QByteArray("{\"format\":1");
    QTest::newRow("an array") << QByteArray("[]");
    QTest::newRow("format 2") << QByteArray(
        "{\"format\":2,\"tag\":\"Video\",\"version\":\"v1\",\"files\":[]}");
    QTest::newRow("no format") << QByteArray("{\"tag\":\"Video\",\"version\":\"v1\",\"files\":[]}");
    // Well formed, but the test asks for "Video": a manifest has to carry the tag it was requested
    // for.
    QTest::newRow("other tag") << QByteArray(
        "{\"format\":1,\"tag\":\"Audio\",\"version\":\"v1\",\"files\":[]}");
    // The version is held to rules like those for file names, since it too names a folder in the
    // pack store.
    QTest::newRow("version climbing out")
        << QByteArray("{\"format\":1,\"tag\":\"Video\",\"version\":\"../v1\",\"files\":[]}");
    QTest::newRow("version with a leading dot")
        << QByteArray("{\"format\":1,\"tag\":\"Video\",\"version\":\".staging\",\"files\":[]}");
    QTest::newRow("version a number")
        << QByteArray("{\"format\":1,\"tag\":\"Video\",\"version\":1,\"files\":[]}");
    QTest::newRow("files an object")
        << QByteArray("{\"format\":1,\"tag\":\"Video\",\"version\":\"v1\",\"files\":{}}");
    QTest::newRow("file not an object")
        << QByteArray("{\"format\":1,\"tag\":\"Video\",\"version\":\"v1\",\"files\":[\"a\"]}");
    // This helper with a plain name, size 10 and a 64-digit hash is accepted in
    // acceptedManifestRoundTrips, so in these rows the one changed value is what gets refused.
    QTest::newRow("name with a separator") << manifestWithFile("\"sub/a.mp4\"");
    QTest::newRow("name dot dot") << manifestWithFile("\"..\"");
    // The doubled backslash leaves a JSON escape in the text, so the control character appears
    // only after parsing. The name has to be checked in its decoded form.
    QTest::newRow("name with a control character") << manifestWithFile("\"a\\u0007.mp4\"");
    QTest::newRow("name too long") << manifestWithFile("\"" + QByteArray(256, 'n') + "\"");
    QTest::newRow("name missing") << manifestWithFile("null");
    QTest::newRow("negative size") << manifestWithFile("\"a.mp4\"", "-1");
    QTest::newRow("fractional size") << manifestWithFile("\"a.mp4\"", "1.5");
    // Far above what a qint64 can hold, about 9.2e18, so it must be refused before it is converted
    // to one.
    QTest::newRow("absurd size") << manifestWithFile("\"a.mp4\"", "1e30");
    QTest::newRow("size as text") << manifestWithFile("\"a.mp4\"", "\"10\"");
    QTest::newRow("short sha256") << manifestWithFile("\"a.mp4\"", "10", "\"abc\"");
    QTest::newRow("sha256 not hexadecimal")
        << manifestWithFile("\"a.mp4\"", "10", "\"" + QByteArray(64, 'z') + "\"");
    QTest::newRow("same name twice") << manifestWithFiles("a", "a");
    // One file on a file system that ignores case: each download would overwrite the other.
    QTest::newRow("names equal ignoring case")
        << manifestWithFiles("KelChapter2.mp4", "kelchapter2.mp4");
    // The names are spelled as UTF-8 bytes, a small accented e against its capital. Folding only A
    // to Z would miss that they are equal.
    QTest::newRow("names equal ignoring the case of accents")
        << manifestWithFiles("Chanson d'\xc3\xa9t\xc3\xa9.mp3", "CHANSON D'\xc3\x89T\xc3\x89.MP3");
    // Just over half the limit: were the limit 10, each file would be 6, allowed alone, but the
    // two make 12. Only a check on the sum refuses them.
    const QByteArray half = QByteArray::number(PackManifest::maximumPackSize / 2 + 1);
    QTest::newRow("files adding up beyond the limit")
        << QByteArray("{\"format\":1,\"tag\":\"Video\",\"version\":\"v1\",\"files\":["
                      "{\"name\":\"a\",\"size\":" +
                      half + ",\"sha256\":\"" + digest +
                      "\"},"
                      "{\"name\":\"b\",\"size\":" +
                      half + ",\"sha256\":\"" + digest + "\"}]}");
    // Spaces after the closing brace are valid JSON and the manifest before them is a good one, so
    // only the length can be the reason for refusal.
    QTest::newRow("larger than a manifest can be")
        << manifestWithFile("\"a.mp4\"") + QByteArray(PackManifest::maximumManifestSize, ' ');
}

void PackManifestTest::refusedManifests() {
    QFETCH(QByteArray, json);
    const auto parsed = PackManifest::fromJson(json, QStringLiteral("Video"));
    QVERIFY(std::holds_alternative<QString>(parsed));
    // A refusal has to say why: an empty text would leave the caller with nothing to report.
    QVERIFY(!std::get<QString>(parsed).isEmpty());
}

void PackManifestTest::acceptedManifestRoundTrips() {
    PackManifest manifest;
    manifest.tag = QStringLiteral("Audio");
    manifest.version = QStringLiteral("2026-12-18.1");
    // The second file has size 0, so this also shows that an empty file is allowed in a pack.
    manifest.files = {{QStringLiteral("Otter-Parade.mp3"), 123456, QByteArray(64, 'b')},
                      {QStringLiteral("Blue-Morning.mp3"), 0, QByteArray(64, 'c')}};
    // Goes through toJson() and back, so a field that one side writes and the other reads
    // differently shows up in the comparisons below.
    const auto parsed = PackManifest::fromJson(manifest.toJson(), QStringLiteral("Audio"));
    QVERIFY(std::holds_alternative<PackManifest>(parsed));
    const PackManifest& back = std::get<PackManifest>(parsed);
    QCOMPARE(back.version, manifest.version);
    QCOMPARE(back.files.size(), std::size_t(2));
    QCOMPARE(back.files[0].name, QStringLiteral("Otter-Parade.mp3"));
    QCOMPARE(back.files[0].size, qint64(123456));
    // The sum over both files, 123456 + 0.
    QCOMPARE(back.totalSize(), qint64(123456));

    // Upper-case digests are read as the same digest.
    const auto upper = PackManifest::fromJson(
        manifestWithFile("\"a.mp4\"", "10", "\"" + QByteArray(64, 'A') + "\""),
        QStringLiteral("Video"));
    QVERIFY(std::holds_alternative<PackManifest>(upper));
    // The digest is kept in lower case whatever the manifest used, so it can be compared byte for
    // byte with another lower-case one.
    QCOMPARE(std::get<PackManifest>(upper).files[0].sha256, QByteArray(64, 'a'));
}

QTEST_GUILESS_MAIN(PackManifestTest)
#include "PackManifestTest.moc"
