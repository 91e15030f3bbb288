#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AbandonedLock.h"
#include "platform/foundation/SettingsFileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>

#include <map>
#include <mutex>
#include <optional>

Q_LOGGING_CATEGORY(kelDefaults, "kel.defaults")

namespace {
// What QSettings itself calls a format error counts as damage too.
bool looksDamaged(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (SettingsFileCheck::looksDamaged(file.readAll()))
        return true;
    QSettings settings(path, QSettings::IniFormat);
    return settings.status() == QSettings::FormatError;
}

// Reading a device or a FIFO would never end, and a file far larger than any Kel writes is not
// Kel's: neither is read, both are set aside.
constexpr qint64 largestSettingsFile = 1 << 20;

bool isSettingsFileKelCouldHaveWritten(const QFileInfo& file) {
    return file.isFile() && file.size() <= largestSettingsFile;
}

void setAsideIfDamaged(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists() && !file.isSymLink())
        return;
    if (isSettingsFileKelCouldHaveWritten(file) && !looksDamaged(path))
        return;
    const QString damaged = path + QStringLiteral(".damaged");
    QFile::remove(damaged);
    if (QFile::rename(path, damaged))
        qCWarning(kelDefaults, "%s was damaged; kept aside as %s, starting empty", qPrintable(path),
                  qPrintable(damaged));
    else
        QFile::remove(path);
}

// QSettings guards each write with `<file>.lock`. A process killed before writing its id into
// the lock leaves one that names no owner, and QLockFile then waits its 30-second stale time
// before every later write: the next launch would hang on its launch screen.
void removeAbandonedLock(const QString& path) {
    const QString lockPath = path + QStringLiteral(".lock");
    if (AbandonedLock::removeIfAbandoned(lockPath))
        qCWarning(kelDefaults, "removed the abandoned lock %s", qPrintable(lockPath));
}

void writeValue(const QString& path, const QString& key, const QVariant& value) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    removeAbandonedLock(path);
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    // Said once: a folder that cannot be written fails every write alike, and the application
    // goes on without keeping its settings.
    static std::once_flag told;
    if (settings.status() != QSettings::NoError)
        std::call_once(told, [&path] {
            qCWarning(kelDefaults, "cannot write %s; settings changed from now on are not kept",
                      qPrintable(path));
        });
}
// Writes not on disk yet, by file and key: a read in this process sees its own writes at once.
class PendingWrites {
public:
    quint64 add(const QString& path, const QString& key, const QVariant& value) {
        const std::lock_guard lock(m_mutex);
        m_values[{path, key}] = {value, ++m_lastWrite};
        return m_lastWrite;
    }

    // Forgets the write once it is on disk, unless a later one of the same key is still waiting.
    void written(const QString& path, const QString& key, quint64 write) {
        const std::lock_guard lock(m_mutex);
        const auto pending = m_values.find({path, key});
        if (pending != m_values.end() && pending->second.write == write)
            m_values.erase(pending);
    }

    std::optional<QVariant> value(const QString& path, const QString& key) const {
        const std::lock_guard lock(m_mutex);
        const auto pending = m_values.find({path, key});
        if (pending == m_values.end())
            return std::nullopt;
        return pending->second.value;
    }

private:
    struct Write {
        QVariant value;
        quint64 write = 0;
    };
    mutable std::mutex m_mutex;
    std::map<std::pair<QString, QString>, Write> m_values;
    quint64 m_lastWrite = 0;
};

PendingWrites& pendingWrites() {
    static PendingWrites writes;
    return writes;
}

// One writer, so the file sees the writes in the order they were made. Its thread ends as soon
// as nothing is left to write; at exit the pool's destruction waits for the last write.
QThreadPool& writer() {
    struct SerialWriter {
        SerialWriter() {
            pool.setMaxThreadCount(1);
            pool.setExpiryTimeout(0);
        }
        QThreadPool pool;
    };
    static SerialWriter serial;
    return serial.pool;
}

// QSettings takes `<file>.lock` for each write, and QLockFile sleeps while another process holds
// it: the writer thread sleeps instead of the caller's.
void writeInTheBackground(const QString& path, const QString& key, const QVariant& value) {
    const quint64 write = pendingWrites().add(path, key, value);
    writer().start([path, key, value, write] {
        writeValue(path, key, value);
        pendingWrites().written(path, key, write);
    });
}

QVariant readValue(const QString& path, const QString& key) {
    if (auto pending = pendingWrites().value(path, key))
        return *pending;
    return QSettings(path, QSettings::IniFormat).value(key);
}
} // namespace

QString UserDefaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kel/Kel.conf");
}

UserDefaults UserDefaults::standardUserDefaults() {
    const QString path = standardFilePath();
    setAsideIfDamaged(path);
    return UserDefaults(path);
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    bool ok = false;
    const qint64 value = readValue(m_filePath, key).toLongLong(&ok);
    return ok ? value : 0;
}

void UserDefaults::setInteger(qint64 value, const QString& key) {
    writeInTheBackground(m_filePath, key, value);
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const QVariant value = readValue(m_filePath, key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void UserDefaults::synchronize() {
    writer().waitForDone();
}

void UserDefaults::setObject(const QString& text, const QString& key) {
    writeInTheBackground(m_filePath, key, text);
}
