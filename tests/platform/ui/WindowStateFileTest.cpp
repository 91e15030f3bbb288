/*
 * Saves window placements to a file and loads them back, and checks that contents which do not
 * make a whole, sensible placement load as nothing. Each test row gets a fresh temporary folder
 * from init, and the tests reach the file in it through statePath, either by way of
 * WindowStateFile or by writing raw bytes with writeState. The last test leaves that folder alone
 * and checks only which path defaultPath builds from the environment.
 */
#include "platform/ui/WindowStateFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The window's place kept between starts in a file of its own.
class WindowStateFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void savedIsRestored_data();
    void savedIsRestored();
    void damagedFileReadsAsNothingSaved_data();
    void damagedFileReadsAsNothingSaved();
    void damagedFileIsReplacedWhole();
    void livesInTheXdgStateFolder_data();
    void livesInTheXdgStateFolder();

private:
    // The folders in this path do not exist in a new temporary folder, so save has to make them;
    // writeState makes them with mkpath.
    QString statePath() const { return m_dir->filePath(QStringLiteral("state/Kel/window.conf")); }
    void writeState(const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(statePath()).absolutePath());
        QFile file(statePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void WindowStateFileTest::init() {
    // QTest calls init before every row, and replacing the pointer deletes the previous folder
    // with its contents, so no row finds an earlier row's file.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void WindowStateFileTest::savedIsRestored_data() {
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("maximised");
    QTest::newRow("normal") << QRect(120, 80, 1100, 720) << false;
    QTest::newRow("maximised, left of the primary") << QRect(-1280, 10, 900, 600) << true;
}

void WindowStateFileTest::savedIsRestored() {
    QFETCH(QRect, geometry);
    QFETCH(bool, maximised);
    // Each step makes a WindowStateFile of its own, so what load returns must come from the disk
    // and not from an object's memory.
    QVERIFY(!WindowStateFile(statePath()).load()); // nothing saved yet
    QVERIFY(WindowStateFile(statePath()).save({geometry, maximised}));
    const std::optional<WindowPlacement> loaded = WindowStateFile(statePath()).load();
    QVERIFY(loaded);
    QCOMPARE(loaded->geometry, geometry);
    QCOMPARE(loaded->maximised, maximised);
}

void WindowStateFileTest::damagedFileReadsAsNothingSaved_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("empty") << QByteArray();
    // The length is given because the data begins with a zero byte, where a plain C string would
    // end.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe[\x01=\x02\n\x7f", 9);
    QTest::newRow("not INI") << QByteArray("{\"x\": 1, \"y\": 2}");
    // The height is left out; the maximised flag does not make up for it.
    QTest::newRow("a coordinate missing")
        << QByteArray("[geometry]\nx=1\ny=2\nwidth=800\nmaximised=true\n");
    QTest::newRow("not a number") << QByteArray("[geometry]\nx=1\ny=two\nwidth=800\nheight=600\n");
    QTest::newRow("negative size") << QByteArray("[geometry]\nx=1\ny=2\nwidth=-800\nheight=600\n");
    // 99999999999 is above 2147483647, the largest value a QRect coordinate can hold.
    QTest::newRow("beyond any screen")
        << QByteArray("[geometry]\nx=99999999999\ny=2\nwidth=800\nheight=600\n");
}

void WindowStateFileTest::damagedFileReadsAsNothingSaved() {
    QFETCH(QByteArray, contents);
    writeState(contents);
    QVERIFY(!WindowStateFile(statePath()).load());
}

void WindowStateFileTest::damagedFileIsReplacedWhole() {
    writeState("[geometry]\nx=oops\n[junk]\nkey=value\n");
    QVERIFY(WindowStateFile(statePath()).save({QRect(10, 20, 800, 500), false}));
    QFile file(statePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The old file's other group must be gone: save writes the contents anew and does not merge
    // its values into what was there.
    QVERIFY(!file.readAll().contains("junk"));
    QCOMPARE(WindowStateFile(statePath()).load()->geometry, QRect(10, 20, 800, 500));
}

void WindowStateFileTest::livesInTheXdgStateFolder_data() {
    QTest::addColumn<QByteArray>("xdgStateHome"); // null: unset
    QTest::addColumn<QString>("expected");
    const QString fallback = QDir::homePath() + QStringLiteral("/.local/state/Kel/window.conf");
    QTest::newRow("set") << QByteArray("/tmp/kel-state")
                         << QStringLiteral("/tmp/kel-state/Kel/window.conf");
    QTest::newRow("unset") << QByteArray() << fallback;
    QTest::newRow("relative, so ignored") << QByteArray("state") << fallback;
}

void WindowStateFileTest::livesInTheXdgStateFolder() {
    QFETCH(QByteArray, xdgStateHome);
    QFETCH(QString, expected);
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const auto restore = qScopeGuard([&saved] { qputenv("XDG_STATE_HOME", saved); });
    if (xdgStateHome.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", xdgStateHome);
    QCOMPARE(WindowStateFile::defaultPath(), expected);
}

QTEST_GUILESS_MAIN(WindowStateFileTest)
#include "WindowStateFileTest.moc"
