// The settings damage check reads whatever is on disk as Kel.conf: a file cut off by a crash, left
// by another program, or plain garbage. It must judge any bytes without fault; and a file the
// settings store wrote itself, whatever the key and text, must never be judged damaged, or the
// user's settings would be thrown away.
#include "platform/foundation/SettingsFileCheck.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// The input split into a key and a value, as the settings store would be given them.
void writeAsTheStoreWould(const QByteArray& input, const QString& path) {
    const int keyLength = input.isEmpty() ? 0 : static_cast<unsigned char>(input[0]) % 32;
    const QString key = QString::fromUtf8(input.mid(1, keyLength));
    const QByteArray rest = input.mid(1 + keyLength);
    QFile::remove(path);
    QSettings settings(path, QSettings::IniFormat);
    if (rest.size() == 8) {
        qint64 number = 0;
        std::memcpy(&number, rest.constData(), sizeof number);
        settings.setValue(key, number);
    } else {
        settings.setValue(key, QString::fromUtf8(rest));
    }
    settings.sync();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// QSettings warns of every empty key it is given; millions of those would drown a finding.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SettingsFileCheck::looksDamaged(input);

    // In memory where there is a memory file system: each write is synced to disk.
    static const QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                          ? QStringLiteral("/dev/shm/kel-fuzz-XXXXXX")
                                          : QDir::tempPath() + QStringLiteral("/kel-fuzz-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("Kel.conf"));
    writeAsTheStoreWould(input, path);
    if (SettingsFileCheck::looksDamaged(readFile(path)))
        std::abort();
    return 0;
}
