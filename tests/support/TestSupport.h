#pragma once

#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// Small fixtures shared by the tests.

// Points the XDG folders at a fresh temporary folder for the life of the object, so that a test
// never touches the user's real settings, cache or window state, and leaves nothing behind: the
// runtime folder too (the sound server's client makes its own in /tmp without one, for every new
// config folder), and the download thread's work in the home (a fetch behind an installed version,
// the tidy after a request goes) ends before the folder is removed. Main thread only.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();

    QString path() const { return m_dir.path(); }
    QString configPath() const { return m_dir.path() + QStringLiteral("/config"); }
    QString cachePath() const { return m_dir.path() + QStringLiteral("/cache"); }
    QString dataPath() const { return m_dir.path() + QStringLiteral("/data"); }
    QString statePath() const { return m_dir.path() + QStringLiteral("/state"); }
    QString runtimePath() const { return m_dir.path() + QStringLiteral("/runtime"); }

private:
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_saved[5]; // none: the variable was not set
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
