#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

Q_LOGGING_CATEGORY(kelDefaults, "kel.defaults")

namespace {
// QSettings reads almost anything as INI; a file that is not text at all is damaged too.
bool looksDamaged(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(bytes);
    if (utf8.hasError())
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

void writeValue(const QString& path, const QString& key, const QVariant& value) {
    QDir().mkpath(QFileInfo(path).absolutePath());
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
