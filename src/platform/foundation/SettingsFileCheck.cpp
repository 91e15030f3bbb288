/*
 * Judges a settings file from its bytes alone, without opening it through QSettings. The cheap
 * search for NUL comes first, then the decoding, and last a test of each line on its own.
 */
#include "platform/foundation/SettingsFileCheck.h"

#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace {
bool isIniLine(const QString& line) {
    // Trimming also drops the CR of a CRLF ending, since the text is split at LF only.
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) ||
        trimmed.startsWith(QLatin1Char('#')))
        return true;
    if (trimmed.startsWith(QLatin1Char('[')))
        return trimmed.endsWith(QLatin1Char(']'));
    // An empty key too: QSettings writes one for a key that is nothing but separators.
    return trimmed.contains(QLatin1Char('='));
}
} // namespace

namespace SettingsFileCheck {

bool looksDamaged(const QByteArray& contents) {
    if (contents.contains('\0'))
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(contents);
    if (utf8.hasError())
        return true;
    // A final newline leaves an empty last piece, which passes as a blank line; so does an empty
    // file.
    const QStringList lines = text.split(QLatin1Char('\n'));
    return !std::all_of(lines.begin(), lines.end(), isIniLine);
}

} // namespace SettingsFileCheck
