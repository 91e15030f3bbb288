/*
 * Checks the tag's range, then adds one, as tags count from 0 and chapters from 1: tag 2 gives
 * "KelChapter3".
 */
#include "screens/story/ChapterCatalogue.h"

QString chapterVideoName(qint64 tag) {
    if (tag < 0 || tag > 3)
        return QString(QLatin1String(""));
    return QStringLiteral("KelChapter") + QString::number(tag + 1);
}

QString chapterTitle(qint64 tag) {
    if (tag < 0 || tag > 3)
        return QString(QLatin1String(""));
    return QStringLiteral("Chapter ") + QString::number(tag + 1);
}
