/*
 * Turns a pack's status into one line of text. stateText tests the states in a fixed order and the
 * first match decides the wording, so a pack that is both installed and being updated gets the
 * fuller sentence. Sizes and dates follow the locale passed in.
 */
#include "screens/grownups/PackRowText.h"

namespace {
QString percentText(double fraction) {
    // Rounded to the nearest whole percent: 0.456 reads "46 %", and 0.996 already reads "100 %".
    return QStringLiteral("%1 %").arg(qRound(fraction * 100));
}

// Reads installedVersion without a test, so callers check it first; the date is added only when
// there is one.
QString installedText(const PackStatus& status, const QLocale& locale) {
    QString text = QStringLiteral("installed, version %1, %2")
                       .arg(*status.installedVersion, byteCountText(status.bytesOnDisk, locale));
    if (status.installedAt)
        text += QStringLiteral(", on ") +
                locale.toString(status.installedAt->date(), QLocale::LongFormat);
    return text;
}

QString stateText(const PackStatus& status, const QLocale& locale) {
    // Tested before the plain installed case, which would match too and leave out the version on
    // the way.
    if (status.installedVersion && status.isNewerVersionOnTheWay())
        return installedText(status, locale) +
               QStringLiteral("; version %1 is on the way, %2")
                   .arg(*status.fetchingVersion, percentText(*status.fetchFraction));
    if (status.installedVersion)
        return installedText(status, locale);
    if (status.isFetching())
        return QStringLiteral("downloading, %1").arg(percentText(*status.fetchFraction));
    // With no bytes left on the disk, a pending removal falls through to "not downloaded".
    if (status.removalPending && status.bytesOnDisk > 0)
        return QStringLiteral("removed; %1 go once the screen using them closes")
            .arg(byteCountText(status.bytesOnDisk, locale));
    return QStringLiteral("not downloaded");
}
} // namespace

QString packRowText(const QString& packName, const PackStatus& status, const QLocale& locale) {
    return packName + QStringLiteral(" — ") + stateText(status, locale);
}

QString byteCountText(qint64 bytes, const QLocale& locale) {
    // SI units go by thousands, with one decimal: 12,345,678 bytes read "12.3 MB" in English.
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
