#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AbandonedLock.h"
#include "platform/foundation/SettingsFileCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <mutex>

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
// QSettings takes `<file>.lock` for each write, and QLockFile sleeps while another process holds
// it. On the main thread the write runs on a worker instead, while the main thread goes on with
// its events (the window keeps painting; input waits until the write is done). The value is on
// disk when this returns, either way.
void writeWithoutSleepingTheMainThread(const QString& path, const QString& key,
                                       const QVariant& value) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        writeValue(path, key, value);
        return;
    }
    QEventLoop written;
    const std::unique_ptr<QThread> writer(
        QThread::create([path, key, value] { writeValue(path, key, value); }));
    QObject::connect(writer.get(), &QThread::finished, &written, &QEventLoop::quit);
    writer->start();
    written.exec(QEventLoop::ExcludeUserInputEvents);
    writer->wait();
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
    const qint64 value = QSettings(m_filePath, QSettings::IniFormat).value(key).toLongLong(&ok);
    return ok ? value : 0;
}

void UserDefaults::setInteger(qint64 value, const QString& key) {
    writeWithoutSleepingTheMainThread(m_filePath, key, value);
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const QVariant value = QSettings(m_filePath, QSettings::IniFormat).value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void UserDefaults::setObject(const QString& text, const QString& key) {
    writeWithoutSleepingTheMainThread(m_filePath, key, text);
}
