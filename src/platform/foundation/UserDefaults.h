#pragma once

#include <QString>

#include <optional>

// The application's persistent key-value store: an INI file at `$XDG_CONFIG_HOME/Kel/Kel.conf`.
// Each write is on disk, atomically replaced, before the call returns; a write made on the main
// thread never sleeps it on another process's lock: the main thread handles its events (but
// not input) meanwhile. A damaged file is kept aside as `Kel.conf.damaged` and the store starts
// empty. Any thread.
class UserDefaults {
public:
    // A handle on the store; cheap, fetched anew at each access.
    static UserDefaults standardUserDefaults();

    static QString standardFilePath();

    qint64 integerForKey(const QString& key) const;
    void setInteger(qint64 value, const QString& key);

    std::optional<QString> stringForKey(const QString& key) const;
    void setObject(const QString& text, const QString& key);

private:
    explicit UserDefaults(QString filePath)
        : m_filePath(std::move(filePath)) {}

    QString m_filePath;
};
