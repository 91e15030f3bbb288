#pragma once

#include "platform/ui/WindowPlacement.h"

#include <QString>

#include <optional>

// The window's placement between starts, in a small INI file of its own (`window.conf` in Kel's
// folder of the XDG state location), apart from the user defaults. A file that is missing,
// damaged or holds values out of range reads as nothing saved. Reads and writes happen where
// called, once at start and once at quit; any thread, one object per thread.
class WindowStateFile {
public:
    // `$XDG_STATE_HOME/Kel/window.conf`, or `~/.local/state/Kel/window.conf` when XDG_STATE_HOME
    // is unset or not an absolute path.
    static QString defaultPath();

    explicit WindowStateFile(QString path);
    const QString& path() const { return m_path; }

    std::optional<WindowPlacement> load() const;
    // False, after a log line, when the file cannot be written.
    bool save(const WindowPlacement& placement) const;

private:
    QString m_path;
};
