#pragma once

#include <QString>

// The eight songs of the music screen, chosen by the tag (0 to 7) of the button pressed. All eight
// files come together in one content pack and are found there by base name and extension.

// The content pack that holds every track file.
inline const QString trackCollectionTag = QStringLiteral("Audio");
// The extension of every track file, given apart from its base name when the file is looked up.
inline const QString trackFileExtension = QStringLiteral("mp3");

struct Track {
    QString audioFileName; // the file's base name, without the extension
    QString audioName;     // the title shown while it plays
};

// The track of the tag; for any tag outside 0 to 7, two empty (never absent) texts.
Track trackForTag(qint64 tag);
