#pragma once

#include <QStringList>
#include <QTemporaryDir>

// Small fixtures shared by the tests.

// Points the XDG folders at a fresh temporary folder for the life of the object, so that a test
// never touches the user's real settings, cache or window state.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();

    QString path() const { return m_dir.path(); }
    QString configPath() const { return m_dir.path() + QStringLiteral("/config"); }
    QString cachePath() const { return m_dir.path() + QStringLiteral("/cache"); }
    QString dataPath() const { return m_dir.path() + QStringLiteral("/data"); }
    QString statePath() const { return m_dir.path() + QStringLiteral("/state"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[4];
};

// Records the console lines written while it lives.
class ConsoleRecorder {
public:
    ConsoleRecorder();
    ~ConsoleRecorder();

    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

// Loads the main bundle of the build tree.
void loadBuildMainBundle();

// The CFBundleVersion of the build tree's Info.json.
QString buildBundleVersion();

// Runs the event loop until everything already posted to the main thread has been delivered: a
// call queued now runs after them all. A test that must show something did not follow waits for
// it, rather than for a while.
bool deliverPostedEvents(int timeoutMilliseconds = 5000);
