#include "platform/foundation/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>

Q_LOGGING_CATEGORY(kelDefaults, "kel.defaults")

namespace {
// A line of an INI file as Kel writes it: blank, a comment, a [section] or key=value.
bool isIniLine(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) ||
        trimmed.startsWith(QLatin1Char('#')))
        return true;
    if (trimmed.startsWith(QLatin1Char('[')))
        return trimmed.endsWith(QLatin1Char(']'));
    return trimmed.indexOf(QLatin1Char('=')) > 0;
}

// QSettings reads almost anything without complaint (binary garbage, text that is not INI, a
// cut-off line all come back as "no error" with the keys it could make out) and silently drops
// what it did not understand at the next write. So the file is judged here: NUL bytes, text that
// is not UTF-8, or any line that is not INI mean damage.
bool looksDamaged(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return true;
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (!std::all_of(lines.begin(), lines.end(), isIniLine))
        return true;
    QSettings settings(path, QSettings::IniFormat);
    return settings.status() == QSettings::FormatError;
}

void setAsideIfDamaged(const QString& path) {
    if (!QFileInfo::exists(path) || !looksDamaged(path))
        return;
    const QString damaged = path + QStringLiteral(".damaged");
    QFile::remove(damaged);
    if (QFile::rename(path, damaged))
        qCWarning(kelDefaults, "%s was damaged; kept aside as %s, starting empty", qPrintable(path),
                  qPrintable(damaged));
    else
        QFile::remove(path);
}

// QSettings guards each write with `<file>.lock`. A process killed after creating the lock but
// before writing its id into it leaves a lock that names no owner, and QLockFile then waits its
// 30-second stale time before every later write: the next launch would hang on its launch screen.
// A live writer names itself at once, so a lock still ownerless after a second is abandoned.
void removeAbandonedLock(const QString& path) {
    const QString lockPath = path + QStringLiteral(".lock");
    const auto ownerless = [&lockPath] {
        qint64 pid = 0;
        QString hostname;
        QString application;
        return QFileInfo::exists(lockPath) &&
               !QLockFile(lockPath).getLockInfo(&pid, &hostname, &application);
    };
    if (!ownerless())
        return;
    constexpr qint64 abandonedAfterMilliseconds = 1000;
    const qint64 age = QFileInfo(lockPath).lastModified().msecsTo(QDateTime::currentDateTime());
    if (age < abandonedAfterMilliseconds)
        QThread::msleep(static_cast<unsigned long>(abandonedAfterMilliseconds - age));
    if (ownerless() && QFile::remove(lockPath))
        qCWarning(kelDefaults, "removed the abandoned lock %s", qPrintable(lockPath));
}

void writeValue(const QString& path, const QString& key, const QVariant& value) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    removeAbandonedLock(path);
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qCWarning(kelDefaults, "could not write %s", qPrintable(path));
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
    writeValue(m_filePath, key, value);
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const QVariant value = QSettings(m_filePath, QSettings::IniFormat).value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void UserDefaults::setObject(const QString& text, const QString& key) {
    writeValue(m_filePath, key, text);
}
