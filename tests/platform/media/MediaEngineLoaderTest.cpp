#include "platform/media/MediaEngineLoader.h"

#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioPlayerErrors.h"
#include "platform/media/AudioPlayerOpening.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/media/engine/MediaEngine.h"
#include "support/AudioFixtures.h"
#include "support/LogRecorder.h"
#include "support/MediaFixtures.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {
constexpr int answerTimeout = 20000;

// The engine the loader gives, and the thread it is given on, once it has been given.
struct Answer {
    bool given = false;
    MediaEngine* engine = nullptr;
    QThread* thread = nullptr;
};

Answer waitForTheEngine(MediaEngineLoader& loader) {
    auto answer = std::make_shared<Answer>();
    loader.whenLoaded([answer](MediaEngine* engine) {
        *answer = Answer{true, engine, QThread::currentThread()};
    });
    if (!QTest::qWaitFor([answer] { return answer->given; }, answerTimeout))
        qWarning("the loader never answered");
    return *answer;
}
} // namespace

class MediaEngineLoaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theBuiltModuleIsFoundAndLoadedOnce();
    void aModuleThatCannotBeLoadedGivesNoEngineAndSaysWhy_data();
    void aModuleThatCannotBeLoadedGivesNoEngineAndSaysWhy();
    void withoutAnEngineAChapterShowsItCannotBePlayed();
    void withoutAnEngineASongFailsToOpen();

private:
    QString missingModule() const { return m_folder.filePath(QStringLiteral("missing.so")); }

    QTemporaryDir m_folder;
    QString m_video;
    QString m_song;
};

void MediaEngineLoaderTest::initTestCase() {
    QVERIFY(m_folder.isValid());
    m_video = MediaFixtures::makeVideo(m_folder.path(), QStringLiteral("chapter"), 1.0);
    m_song = AudioFixtures::makeMp3(m_folder.path(), QStringLiteral("song"), 1.0);
    QVERIFY(!m_video.isEmpty() && !m_song.isEmpty());
}

// Test programs live in a folder of their own: the build tree's module is among the candidates.
// The waiter is told on the main thread, and every later load gives the same engine.
void MediaEngineLoaderTest::theBuiltModuleIsFoundAndLoadedOnce() {
    MediaEngineLoader loader(MediaEngineLoader::defaultCandidates());
    const Answer first = waitForTheEngine(loader);
    QVERIFY(first.given);
    QVERIFY2(first.engine, qPrintable(loader.failure()));
    QCOMPARE(first.thread, QThread::currentThread());
    QCOMPARE(waitForTheEngine(loader).engine, first.engine);
    QCOMPARE(loader.load(), first.engine);
    QVERIFY(loader.failure().isEmpty());
}

void MediaEngineLoaderTest::aModuleThatCannotBeLoadedGivesNoEngineAndSaysWhy_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("reason");
    const QString notALibrary = m_folder.filePath(QStringLiteral("text.so"));
    QFile text(notALibrary);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a shared object\n");
    text.close();
    QTest::newRow("missing") << missingModule() << QStringLiteral("no media engine at");
    QTest::newRow("not a shared object") << notALibrary << QStringLiteral("cannot load");
    QTest::newRow("no factory") << QStringLiteral(KEL_TEST_NOT_A_MEDIA_ENGINE)
                                << QStringLiteral("kelMakeMediaEngine");
}

// Never a crash, never silence: no engine, and a warning of the media category that names the
// module and the loader's error, also given by failure().
void MediaEngineLoaderTest::aModuleThatCannotBeLoadedGivesNoEngineAndSaysWhy() {
    QFETCH(QString, module);
    QFETCH(QString, reason);
    const LogRecorder log("kel.media");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(module)));
    MediaEngineLoader loader({module});
    const Answer answer = waitForTheEngine(loader);
    QVERIFY(answer.given);
    QVERIFY(!answer.engine);
    QVERIFY2(loader.failure().contains(module), qPrintable(loader.failure()));
    QVERIFY2(loader.failure().contains(reason), qPrintable(loader.failure()));
    QCOMPARE(log.count(QRegularExpression(QRegularExpression::escape(module))), 1);
    // Once per loader: asked again, it says nothing more.
    QVERIFY(!loader.load());
    QCOMPARE(log.count(QRegularExpression(QRegularExpression::escape(module))), 1);
}

// The player screen shows the chapter's own failure, with Done still there.
void MediaEngineLoaderTest::withoutAnEngineAChapterShowsItCannotBePlayed() {
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no media engine at")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot play")));
    MediaEngineLoader loader({missingModule()});
    PlayerView view;
    auto player = Player::initWithURL(QUrl::fromLocalFile(m_video), loader);
    view.setPlayer(player);
    QSignalSpy failed(player.get(), &Player::failed);
    // Told at once when the load has failed already, else once it has.
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, answerTimeout);
    QVERIFY(!player->isPlaying());
    QVERIFY(!player->errorText().isEmpty());
    view.show();
    QVERIFY(view.problemText().startsWith(QStringLiteral("Sorry, this chapter can't be played.")));
    // Asked again, it fails no more: the failure has been told.
    player->play();
    QVERIFY2(!failed.wait(200), "the failure was reported twice");
    QCOMPARE(failed.size(), 1);
}

void MediaEngineLoaderTest::withoutAnEngineASongFailsToOpen() {
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no media engine at")));
    MediaEngineLoader loader({missingModule()});
    bool answered = false;
    std::unique_ptr<AudioPlayer> player;
    std::optional<Error> error;
    const AudioPlayerOpening opening(
        QUrl::fromLocalFile(m_song),
        [&](std::unique_ptr<AudioPlayer> opened, const std::optional<Error>& problem) {
            answered = true;
            player = std::move(opened);
            error = problem;
        },
        [](const QString&) { return std::optional<Error>(); }, loader);
    QTRY_VERIFY_WITH_TIMEOUT(answered, answerTimeout);
    QVERIFY(!player);
    QVERIFY(error);
    QCOMPARE(error->domain(), AudioPlayerErrors::domain);
    QCOMPARE(error->code(), qint64(AudioPlayerErrors::NoMediaEngine));
    QVERIFY2(error->localizedDescription().contains(missingModule()),
             qPrintable(error->localizedDescription()));
}

QTEST_MAIN(MediaEngineLoaderTest)
#include "MediaEngineLoaderTest.moc"
