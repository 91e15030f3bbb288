/*
 * Plays real MP3 files from start to finish, opening them through AudioPlayerOpening. The opening
 * answers later through a callback, so the helpers turn it into a plain call that waits and
 * returns either a player or an error. Playback also runs on its own time: the tests poll until a
 * state or position is reached, and a signal spy records each change between playing and stopped.
 */
#include "platform/media/AudioPlayer.h"

#include "platform/media/AudioPlayerErrors.h"
#include "platform/media/AudioPlayerOpening.h"
#include "support/AudioFixtures.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// An upper limit in milliseconds, not a delay: the waits below end as soon as their condition
// holds.
constexpr int mediaTimeout = 20000;

// What the opening answered. Both members stay empty if no answer came in time.
struct Opened {
    std::unique_ptr<AudioPlayer> player;
    std::optional<Error> error;
};

// Opens the file as the screens do, and waits for the answer.
Opened openAndWait(const QUrl& url) {
    Opened opened;
    bool answered = false;
    // Has to live until the answer is in, as an opening that is released early never answers. It
    // is declared after the variables its callback writes to, so it is destroyed before them.
    const AudioPlayerOpening opening(
        url, [&](std::unique_ptr<AudioPlayer> player, const std::optional<Error>& error) {
            opened = {std::move(player), error};
            answered = true;
        });
    // On a timeout the macro executes a plain return, which doesn't compile in a function that
    // returns a value; hence the lambda around it.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(answered, mediaTimeout); }();
    return opened;
}
} // namespace

class AudioPlayerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void emptyPlayerCanBeStoppedAndRewound();
    void fileThatCannotBePlayedGivesNoPlayer_data();
    void fileThatCannotBePlayedGivesNoPlayer();
    void playsStopsWhereItIsAndRewinds();
    void currentTimeMovesPlayback();
    void playingEndsAtTheEndOfTheFile();

private:
    // Gives null after a warning if the file can't be opened, so callers check the result before
    // using it.
    std::unique_ptr<AudioPlayer> open(const QString& path);

    QTemporaryDir m_folder;
    QString m_song;
    QString m_shortSong;
};

void AudioPlayerTest::initTestCase() {
    // Long enough that the jump to 12 seconds and the checks after it stay clear of the end. The
    // short song is for the test that waits for the end.
    m_song = AudioFixtures::makeMp3(m_folder.path(), QStringLiteral("song"), 20.0);
    m_shortSong = AudioFixtures::makeMp3(m_folder.path(), QStringLiteral("short"), 1.0);
    QVERIFY(!m_song.isEmpty() && !m_shortSong.isEmpty());
}

std::unique_ptr<AudioPlayer> AudioPlayerTest::open(const QString& path) {
    Opened opened = openAndWait(QUrl::fromLocalFile(path));
    if (opened.error)
        qWarning("cannot open %s: %s", qPrintable(path),
                 qPrintable(opened.error->localizedDescription()));
    // A member of a local variable is not moved on return by itself, and a unique_ptr can't be
    // copied.
    return std::move(opened.player);
}

void AudioPlayerTest::emptyPlayerCanBeStoppedAndRewound() {
    AudioPlayer player;
    QSignalSpy playing(&player, &AudioPlayer::playingChanged);
    QVERIFY(player.url().isEmpty());
    QCOMPARE(player.currentTime(), 0.0);
    player.stop();
    player.setCurrentTime(0);
    QCOMPARE(player.currentTime(), 0.0);
    // With no file there is nothing to start: play() says so by its result, and no signal is sent.
    QVERIFY(!player.play());
    QVERIFY(!player.isPlaying());
    QCOMPARE(playing.count(), 0);
}

void AudioPlayerTest::fileThatCannotBePlayedGivesNoPlayer_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<qint64>("code");
    const QString damaged = AudioFixtures::writeFile(
        m_folder.path(), QStringLiteral("damaged.mp3"),
        AudioFixtures::damagedInTheMiddle(AudioFixtures::contentsOf(m_song)));
    QTest::newRow("damaged mp3") << QUrl::fromLocalFile(damaged)
                                 << qint64(AudioPlayerErrors::Incomplete);
    QTest::newRow("missing file") << QUrl::fromLocalFile(
                                         m_folder.filePath(QStringLiteral("no.mp3")))
                                  << qint64(AudioPlayerErrors::FileUnreadable);
    // A URL that is not a local file gets the same code as a missing file, and no server has to be
    // there for it.
    QTest::newRow("not a file URL") << QUrl(QStringLiteral("http://127.0.0.1:9/song.mp3"))
                                    << qint64(AudioPlayerErrors::FileUnreadable);
}

void AudioPlayerTest::fileThatCannotBePlayedGivesNoPlayer() {
    QFETCH(QUrl, url);
    QFETCH(qint64, code);
    const Opened opened = openAndWait(url);
    QVERIFY(!opened.player);
    QVERIFY(opened.error);
    QCOMPARE(opened.error->domain(), AudioPlayerErrors::domain);
    QCOMPARE(opened.error->code(), code);
}

void AudioPlayerTest::playsStopsWhereItIsAndRewinds() {
    const auto player = open(m_song);
    QVERIFY(player);
    QCOMPARE(player->url(), QUrl::fromLocalFile(m_song));
    QVERIFY(!player->isPlaying());
    QCOMPARE(player->currentTime(), 0.0);
    // Attached before play(), so that the first change is not missed.
    QSignalSpy playing(player.get(), &AudioPlayer::playingChanged);

    QVERIFY(player->play());
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), mediaTimeout);
    // Takes the signal off the list, so the next takeFirst() gives the one sent by stop().
    QCOMPARE(playing.takeFirst(), QVariantList{true});
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() >= 1.0, mediaTimeout);

    player->stop();
    // Stopping is checked without a wait, unlike starting: the state and the signal must be there
    // when stop() returns.
    QVERIFY(!player->isPlaying());
    QCOMPARE(playing.takeFirst(), QVariantList{false});
    const double stoppedAt = player->currentTime();
    // Stopping keeps the position; only the call below goes back to the start.
    QVERIFY(stoppedAt >= 1.0);

    player->setCurrentTime(0);
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() < 0.5, mediaTimeout);
    QVERIFY(player->play());
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), mediaTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() >= 0.2, mediaTimeout);
    // If playback stopped at 1.1, a rewound player passes 0.2 well before it gets there, while one
    // that had merely resumed would show 1.1 or more.
    QVERIFY2(player->currentTime() < stoppedAt, "playback went on from where it stopped");
}

void AudioPlayerTest::currentTimeMovesPlayback() {
    const auto player = open(m_song);
    QVERIFY(player);
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), mediaTimeout);
    player->setCurrentTime(12.0);
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() >= 12.0, mediaTimeout);
    // Leaves room for the time spent polling, yet fails if the jump went far past 12 seconds.
    QVERIFY(player->currentTime() < 18.0);
    QVERIFY(player->isPlaying());
}

void AudioPlayerTest::playingEndsAtTheEndOfTheFile() {
    const auto player = open(m_shortSong);
    QVERIFY(player);
    QSignalSpy playing(player.get(), &AudioPlayer::playingChanged);
    player->play();
    // Nobody calls stop() here, so the second change can only come from the song running out.
    QTRY_COMPARE_WITH_TIMEOUT(playing.count(), 2, mediaTimeout);
    QCOMPARE(playing.at(0), QVariantList{true});
    QCOMPARE(playing.at(1), QVariantList{false});
    QVERIFY(!player->isPlaying());
}

QTEST_MAIN(AudioPlayerTest)
#include "AudioPlayerTest.moc"
