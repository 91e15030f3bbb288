#pragma once

#include <QString>

#include <optional>

// The application's persistent key-value store: an INI file at `$XDG_CONFIG_HOME/Kel/Kel.conf`.
// A write returns at once and reads back at once in this process; one writer thread puts the
// writes on disk in the order they were made, each atomically replacing the file, so no caller
// ever sleeps on another process's lock or on the disk. `synchronize` waits until every write
// made so far is on disk, and so does the process's normal exit. A damaged file is kept aside as
// `Kel.conf.damaged` and the store starts empty. Any thread.
class UserDefaults {
public:
    // A handle on the store; cheap, fetched anew at each access.
    static UserDefaults standardUserDefaults();

    static QString standardFilePath();

    qint64 integerForKey(const QString& key) const;
    void setInteger(qint64 value, const QString& key);

    std::optional<QString> stringForKey(const QString& key) const;
    void setObject(const QString& text, const QString& key);

    // Blocks until every write made so far, by any thread, is on disk (or has failed).
    static void synchronize();

private:
    explicit UserDefaults(QString filePath)
        : m_filePath(std::move(filePath)) {}

    QString m_filePath;
};
