#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

class TemporaryHome;

// Runs a program as a child process (the built kel, or the test helper) and collects what it
// printed, for tests that need a real process start, a second process or a real pipe.

struct ProcessResult {
    bool finished = false; // false when it did not start or had to be killed
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    // Standard error split into its non-empty lines.
    QStringList errorLines() const;
};

// This process's environment (so TemporaryHome's XDG folders), plus the offscreen platform and a
// private runtime folder under the home, so that Qt prints no warnings of its own.
QProcessEnvironment childEnvironment(const TemporaryHome& home);

ProcessResult runProcess(const QString& program, const QStringList& arguments,
                         const TemporaryHome& home, int timeoutMilliseconds = 60000);

// As runProcess, but the child obeys file permissions even when this process runs as root: it
// starts without the capabilities that override them (root keeps its identity, so its own files
// stay its own, but a folder without write permission is refused to it like to anyone).
ProcessResult runProcessObeyingPermissions(const QString& program, const QStringList& arguments,
                                           const TemporaryHome& home,
                                           int timeoutMilliseconds = 60000);

// The same for a child that runs until its standard input closes: it is closed once the child has
// written a line that matches to its standard error.
ProcessResult runProcessObeyingPermissionsUntil(const QString& program,
                                                const QStringList& arguments,
                                                const TemporaryHome& home,
                                                const QRegularExpression& line,
                                                int timeoutMilliseconds = 60000);

// Whether a child started by runProcessObeyingPermissions is refused a write into a read-only
// folder; false where root cannot give up the override (no CAP_SETPCAP).
bool childrenObeyPermissions(const TemporaryHome& home);

QString kelExecutable();
QString testHelperExecutable();
