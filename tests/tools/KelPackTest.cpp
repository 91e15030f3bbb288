/*
 * Runs the built kel-pack tool as a real process and checks what it leaves on disk: version
 * folders, their files and the tag's manifest. Tests write source files into a temporary work
 * folder, pass their paths to the tool, then compare hashes and the parsed manifest with the
 * contents they wrote. Each test function and each data row starts with a new work folder, so none
 * sees what another published.
 */
#include "platform/packs/engine/PackManifest.h"
#include "support/PackFixture.h"

#include <QProcess>
#include <QtTest>

namespace {
const QString kelPack = QStringLiteral(KEL_TEST_BINARY_DIR "/tools/kel-pack");

struct Run {
    // -1 stands for a run that crashed, did not start or did not finish in time, so it never
    // equals an exit code the tests expect (0, 1 or 2).
    int exitCode;
    QString errors;
};
} // namespace

class KelPackTest : public QObject {
    Q_OBJECT

private:
    Run run(const QStringList& arguments) const;
    // Calling it again with the same name gives the same path with new contents, which is how the
    // tests change a file between two runs.
    QString source(const QString& name, const QByteArray& contents) const;
    // A manifest that is missing or does not parse comes back as an empty one, so the comparison
    // of its fields is what fails.
    PackManifest publishedManifest(const QString& tag) const;

    // Replacing the pointer in init deletes the previous test's folder with all it holds.
    std::unique_ptr<QTemporaryDir> m_work;
    // Only a path: init does not make the folder, and refusesBadArguments relies on its absence.
    QString m_out;

private Q_SLOTS:
    void init();
    void publishesAVersionAndItsManifest();
    void newVersionLeavesEarlierOnes();
    void publishedVersionNeverChanges();
    void refusesBadArguments_data();
    void refusesBadArguments();
};

Run KelPackTest::run(const QStringList& arguments) const {
    QProcess process;
    process.start(kelPack, arguments);
    // False for a failed start as well as for a timeout. A child still running is killed when the
    // QProcess is destroyed on return.
    if (!process.waitForFinished(30000))
        return {-1, QStringLiteral("kel-pack did not finish")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

QString KelPackTest::source(const QString& name, const QByteArray& contents) const {
    const QString path = m_work->filePath(QStringLiteral("src/") + name);
    PackFixture::writeFile(path, contents);
    return path;
}

PackManifest KelPackTest::publishedManifest(const QString& tag) const {
    QFile file(m_out + QLatin1Char('/') + tag + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    auto parsed = PackManifest::fromJson(file.readAll(), tag);
    return std::holds_alternative<PackManifest>(parsed) ? std::get<PackManifest>(parsed)
                                                        : PackManifest{};
}

void KelPackTest::init() {
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    m_out = m_work->filePath(QStringLiteral("out"));
}

void KelPackTest::publishesAVersionAndItsManifest() {
    // Larger than one of the publisher's 1 MiB blocks: 3,000,001 bytes are two blocks of 1,048,576
    // and a rest of 902,849, so a mistake at a block's edge would change the hash. The 17 bytes of
    // the second file fit in a single read.
    const QByteArray otter = PackFixture::patternedBytes(3'000'001, 1);
    const QByteArray blue = PackFixture::patternedBytes(17, 2);
    const Run result =
        run({QStringLiteral("--tag"), QStringLiteral("Audio"), QStringLiteral("--version"),
             QStringLiteral("v1"), QStringLiteral("--out"), m_out,
             source(QStringLiteral("Otter-Parade.mp3"), otter),
             source(QStringLiteral("Blue-Morning.mp3"), blue)});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));

    const PackManifest manifest = publishedManifest(QStringLiteral("Audio"));
    QCOMPARE(manifest.version, QStringLiteral("v1"));
    QCOMPARE(manifest.files.size(), std::size_t(2));
    // The manifest keeps the order of the arguments; sorted by name, Blue-Morning.mp3 would come
    // first.
    QCOMPARE(manifest.files[0].name, QStringLiteral("Otter-Parade.mp3"));
    QCOMPARE(manifest.files[0].size, otter.size());
    QCOMPARE(manifest.files[0].sha256, PackFixture::sha256(otter));
    QCOMPARE(manifest.files[1].sha256, PackFixture::sha256(blue));
    QCOMPARE(PackFixture::sha256OfFile(m_out + QStringLiteral("/Audio/v1/Otter-Parade.mp3")),
             PackFixture::sha256(otter));
    // Hidden entries are listed too, so a staging folder left behind, whose name starts with a
    // dot, would fail the comparison.
    QCOMPARE(QDir(m_out + QStringLiteral("/Audio"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("manifest.json"), QStringLiteral("v1")}));
}

void KelPackTest::newVersionLeavesEarlierOnes() {
    const QString first = source(QStringLiteral("KelChapter2.mp4"), "first");
    QCOMPARE(run({QStringLiteral("--tag"), QStringLiteral("Video"), QStringLiteral("--version"),
                  QStringLiteral("v1"), QStringLiteral("--out"), m_out, first})
                 .exitCode,
             0);
    // This overwrites the source that v1 was made from, so the check of v1 below also shows that
    // the published file is a copy and not a link to the source.
    const QString second = source(QStringLiteral("KelChapter2.mp4"), "second version");
    QCOMPARE(run({QStringLiteral("--tag"), QStringLiteral("Video"), QStringLiteral("--version"),
                  QStringLiteral("v2"), QStringLiteral("--out"), m_out, second})
                 .exitCode,
             0);
    // The tag has one manifest, which names the version published last; the v1 folder stays beside
    // it.
    QCOMPARE(publishedManifest(QStringLiteral("Video")).version, QStringLiteral("v2"));
    QCOMPARE(PackFixture::sha256OfFile(m_out + QStringLiteral("/Video/v1/KelChapter2.mp4")),
             PackFixture::sha256("first"));
    QCOMPARE(PackFixture::sha256OfFile(m_out + QStringLiteral("/Video/v2/KelChapter2.mp4")),
             PackFixture::sha256("second version"));
}

void KelPackTest::publishedVersionNeverChanges() {
    const QString file = source(QStringLiteral("KelChapter2.mp4"), "published");
    const QStringList arguments{QStringLiteral("--tag"),
                                QStringLiteral("Video"),
                                QStringLiteral("--version"),
                                QStringLiteral("v1"),
                                QStringLiteral("--out"),
                                m_out,
                                file};
    QCOMPARE(run(arguments).exitCode, 0);
    QCOMPARE(run(arguments).exitCode, 0); // the same files again: allowed, nothing changes

    // Same path, other contents: the argument list is unchanged, so only comparing the contents
    // can tell this run from the two before.
    source(QStringLiteral("KelChapter2.mp4"), "changed");
    const Run changed = run(arguments);
    QCOMPARE(changed.exitCode, 1);
    QVERIFY(changed.errors.contains(QStringLiteral("already published")));
    QCOMPARE(PackFixture::sha256OfFile(m_out + QStringLiteral("/Video/v1/KelChapter2.mp4")),
             PackFixture::sha256("published"));
    // The refusal comes before the manifest is written, so it still describes the first contents.
    QCOMPARE(publishedManifest(QStringLiteral("Video")).files.at(0).sha256,
             PackFixture::sha256("published"));
}

void KelPackTest::refusesBadArguments_data() {
    // An empty tag or version leaves the option out; "@name" is a source file made for the row.
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("files");
    // 2 where a required option is left out, 1 where both are given but a value or a file is
    // refused.
    QTest::addColumn<int>("exitCode");
    const QStringList chapter{QStringLiteral("@KelChapter2.mp4")};
    QTest::newRow("no tag") << QString() << QStringLiteral("v1") << chapter << 2;
    QTest::newRow("no version") << QStringLiteral("Video") << QString() << chapter << 2;
    QTest::newRow("tag climbing out")
        << QStringLiteral("../Video") << QStringLiteral("v1") << chapter << 1;
    QTest::newRow("version with a separator")
        << QStringLiteral("Video") << QStringLiteral("v1/x") << chapter << 1;
    QTest::newRow("hidden file") << QStringLiteral("Video") << QStringLiteral("v1")
                                 << QStringList{QStringLiteral("@.hidden")} << 1;
    QTest::newRow("missing file") << QStringLiteral("Video") << QStringLiteral("v1")
                                  << QStringList{QStringLiteral("/nonexistent/KelChapter9.mp4")}
                                  << 1;
    // The sources lie in different folders, but a version folder is flat: both would become
    // v1/KelChapter2.mp4.
    QTest::newRow("same name twice")
        << QStringLiteral("Video") << QStringLiteral("v1")
        << QStringList{QStringLiteral("@KelChapter2.mp4"), QStringLiteral("@sub/KelChapter2.mp4")}
        << 1;
}

void KelPackTest::refusesBadArguments() {
    QFETCH(QString, tag);
    QFETCH(QString, version);
    QFETCH(QStringList, files);
    QFETCH(int, exitCode);
    QStringList arguments{QStringLiteral("--out"), m_out};
    if (!tag.isEmpty())
        arguments << QStringLiteral("--tag") << tag;
    if (!version.isEmpty())
        arguments << QStringLiteral("--version") << version;
    // For example "@sub/KelChapter2.mp4" is written to src/sub/KelChapter2.mp4 in the work folder
    // and passed as that full path, while "/nonexistent/KelChapter9.mp4" is passed as it stands
    // and stays missing.
    for (const QString& file : files)
        arguments << (file.startsWith(QLatin1Char('@')) ? source(file.mid(1), "x") : file);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY(!result.errors.isEmpty());
    // The output folder did not exist before the run, so finding it now would mean that the tool
    // made folders before it had checked its arguments.
    QVERIFY2(!QFileInfo::exists(m_out), "something was published");
}

QTEST_GUILESS_MAIN(KelPackTest)
#include "KelPackTest.moc"
