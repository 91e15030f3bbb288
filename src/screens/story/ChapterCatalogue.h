#pragma once

#include <QString>

// The base name of the chapter file a button's tag selects: "KelChapter1" to "KelChapter4" for
// the tags 0 to 3, and the empty text (never an absent name) for any other tag.
QString chapterVideoName(qint64 tag);
