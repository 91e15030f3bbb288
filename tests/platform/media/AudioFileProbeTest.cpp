/*
 * Checks which files the probe accepts as playable and which error code it gives for the rest. The
 * sound files are encoded once at the start, and most of the bad ones are made from their bytes by
 * cutting or overwriting. What separates the two tables is mainly whether a file states its
 * length: a shortened song that does is incomplete, while one that doesn't is just shorter. All
 * files share one temporary folder, so every name in it must be unique across both tables.
 */
#include "platform/media/AudioFileProbe.h"

#include "platform/media/AudioPlayerErrors.h"
#include "support/AudioFixtures.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace AudioFixtures;

class AudioFileProbeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before any table is filled, so the _data slots can use the songs made here.
    void initTestCase();
    void playableFiles_data();
    void playableFiles();
    void unplayableFiles_data();
    void unplayableFiles();
    void givesUpAtTheTimeLimit();

private:
    QString file(const QString& fileName, const QByteArray& contents) {
        return writeFile(m_folder.path(), fileName, contents);
    }

    QTemporaryDir m_folder;
    QString m_song;
    QString m_untaggedSong;
};

void AudioFileProbeTest::initTestCase() {
    m_song = makeMp3(m_folder.path(), QStringLiteral("song"), 6.0);
    // The extra encoder option leaves out the header frame that states the song's length.
    m_untaggedSong = makeMp3(m_folder.path(), QStringLiteral("untagged"), 6.0,
                             {QStringLiteral("-write_xing"), QStringLiteral("0")});
    QVERIFY(!m_song.isEmpty() && !m_untaggedSong.isEmpty());
}

void AudioFileProbeTest::playableFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("mp3 with the Info tag that states its length") << m_song;
    QTest::newRow("mp3 that states no length") << m_untaggedSong;
    // The file made here, mpeg2.mp3, is used again by unplayableFiles_data, which therefore has to
    // run after this table.
    QTest::newRow("MPEG-2 mono at 22.05 kHz (576 samples a frame)")
        << makeMp3(m_folder.path(), QStringLiteral("mpeg2"), 6.0,
                   {QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                    QStringLiteral("22050")});
    QTest::newRow("a third of a second") << makeMp3(m_folder.path(), QStringLiteral("short"), 0.33);
    // Nothing in such a file says how long it should be: it is simply a shorter song.
    QTest::newRow("first half of an mp3 that states no length")
        << file(QStringLiteral("untagged-half.mp3"), truncated(contentsOf(m_untaggedSong), 0.5));
}

void AudioFileProbeTest::playableFiles() {
    QFETCH(QString, path);
    // An empty path means the row's file could not be made, which is told apart here from a file
    // the probe rejects.
    QVERIFY(!path.isEmpty());
    const std::optional<Error> error = AudioFileProbe::probe(path);
    QVERIFY2(!error, error ? qPrintable(error->localizedDescription()) : "");
}

void AudioFileProbeTest::unplayableFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("code");
    const QByteArray song = contentsOf(m_song);
    QVERIFY(!song.isEmpty());
    // As long as the song and drawn from a fixed seed, so every run probes the same bytes.
    QByteArray noise(song.size(), '\0');
    QRandomGenerator generator(3);
    for (char& byte : noise)
        byte = static_cast<char>(generator.bounded(256));
    const QString pipe = m_folder.filePath(QStringLiteral("pipe.mp3"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    using namespace AudioPlayerErrors;
    QTest::newRow("missing") << m_folder.filePath(QStringLiteral("missing.mp3"))
                             << qint64(FileUnreadable);
    QTest::newRow("a folder") << m_folder.path() << qint64(FileUnreadable);
    // Opening a pipe would wait for a writer, beyond any time limit.
    QTest::newRow("a named pipe") << pipe << qint64(FileUnreadable);
    QTest::newRow("empty") << file(QStringLiteral("empty.mp3"), QByteArray()) << qint64(NotAudio);
    QTest::newRow("text") << file(QStringLiteral("text.mp3"), "this is not a song, only some text")
                          << qint64(NotAudio);
    QTest::newRow("noise") << file(QStringLiteral("noise.mp3"), noise) << qint64(NotAudio);
    QTest::newRow("a video without sound")
        << makeVideoWithoutSound(m_folder.path(), QStringLiteral("silent")) << qint64(NotAudio);
    // The hundredth that is left still begins as a real song, so the answer is Incomplete and not
    // NotAudio.
    QTest::newRow("cut after its first frames")
        << file(QStringLiteral("first-frames.mp3"), truncated(song, 0.01)) << qint64(Incomplete);
    QTest::newRow("cut in half") << file(QStringLiteral("half.mp3"), truncated(song, 0.5))
                                 << qint64(Incomplete);
    // Each frame left is sound; only the stated length shows that the end is missing.
    QTest::newRow("last tenth missing")
        << file(QStringLiteral("most.mp3"), truncated(song, 0.9)) << qint64(Incomplete);
    QTest::newRow("MPEG-2 mono cut in half")
        << file(QStringLiteral("mpeg2-half.mp3"),
                truncated(contentsOf(m_folder.filePath(QStringLiteral("mpeg2.mp3"))), 0.5))
        << qint64(Incomplete);
    // Here the beginning and the end are intact, so a probe that looked only at those would let
    // the file pass.
    QTest::newRow("noise over the middle third")
        << file(QStringLiteral("damaged.mp3"), damagedInTheMiddle(song)) << qint64(Incomplete);
    QTest::newRow("zeros over the middle third")
        << file(QStringLiteral("zeroed.mp3"), zeroedInTheMiddle(song)) << qint64(Incomplete);
}

void AudioFileProbeTest::unplayableFiles() {
    QFETCH(QString, path);
    QFETCH(qint64, code);
    QVERIFY(!path.isEmpty());
    const std::optional<Error> error = AudioFileProbe::probe(path);
    // Must come before the lines below, which use the error without asking whether there is one.
    QVERIFY2(error, "the file passed the check");
    QCOMPARE(error->domain(), AudioPlayerErrors::domain);
    QCOMPARE(error->code(), code);
    QVERIFY(!error->localizedDescription().isEmpty());
}

void AudioFileProbeTest::givesUpAtTheTimeLimit() {
    // With no time allowed, even a good song must give the timeout error, so the test doesn't
    // depend on how fast the machine is.
    const std::optional<Error> error = AudioFileProbe::probe(m_song, std::chrono::milliseconds(0));
    QVERIFY(error);
    QCOMPARE(error->code(), qint64(AudioPlayerErrors::ProbeTimedOut));
    // Nothing of the abandoned check is left to disturb the next one.
    QVERIFY(!AudioFileProbe::probe(m_song));
}

QTEST_GUILESS_MAIN(AudioFileProbeTest)
#include "AudioFileProbeTest.moc"
