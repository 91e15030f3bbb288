/*
 * Keeps the songs in one fixed table and finds a song's file name and title by a linear search for
 * the button's tag.
 */
#include "screens/music/TrackCatalogue.h"

#include <array>

namespace {
struct TrackCatalogueEntry {
    qint64 tag;
    Track track;
};

// File names and titles are separate columns: neither is made from the other.
const std::array<TrackCatalogueEntry, 8>& trackCatalogue() {
    // Built on the first call and shared by later ones, so the reference returned stays valid.
    static const std::array<TrackCatalogueEntry, 8> entries = {{
        {0, {QStringLiteral("Shake-the-Sky-Part-1"), QStringLiteral("Shake the Sky")}},
        {1, {QStringLiteral("Wandering-With-Tumbleby"), QStringLiteral("Wandering With Tumbleby")}},
        {2,
         {QStringLiteral("The-Song-of-the-Thistle-Gloop"),
          QStringLiteral("The Song of the Thistle Gloop")}},
        {3, {QStringLiteral("Otter-Parade"), QStringLiteral("Otter Parade (Instrumental)")}},
        {4, {QStringLiteral("Drifting-on-Moonlight"), QStringLiteral("Drifting on Moonlight")}},
        {5, {QStringLiteral("Keeper-of-Lanterns-Part-1"), QStringLiteral("Keeper of Lanterns")}},
        {6, {QStringLiteral("Stars-Over-Harbour"), QStringLiteral("Stars Over Harbour")}},
        {7, {QStringLiteral("Blue-Morning"), QStringLiteral("Blue Morning")}},
    }};
    return entries;
}
} // namespace

Track trackForTag(qint64 tag) {
    // The tag field decides, not the position in the array: tag 3 finds Otter-Parade wherever its
    // row stands.
    for (const TrackCatalogueEntry& entry : trackCatalogue()) {
        if (entry.tag == tag)
            return entry.track;
    }
    // Built from empty literals because a default QString would be null, which isNull tells apart.
    return Track{QString(QLatin1String("")), QString(QLatin1String(""))};
}
