#pragma once

#include <QString>

// The base name of the chapter file a button's tag selects: "KelChapter1" to "KelChapter4" for
// the tags 0 to 3, and the empty text (never an absent name) for any other tag.
QString chapterVideoName(qint64 tag);

// What the desktop's media controls call the chapter: "Chapter 1" to "Chapter 4" for the tags 0
// to 3, as the chapter buttons read; the empty text for any other tag.
QString chapterTitle(qint64 tag);
