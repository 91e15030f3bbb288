#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// How a content pack is fetched: from where, into which cache, and how patiently.
struct PackFetchSettings {
    // The content server: a file:, http: or https: URL holding `<Tag>/manifest.json`.
    QUrl contentURL;
    // Installed packs live in `<cacheDirectory>/<Tag>/<version>/`.
    QString cacheDirectory;
    // A transfer that brings fewer than `stallBytes` in this long is broken off (and retried):
    // one that brings nothing, and one that drips a byte at a time.
    std::chrono::milliseconds stallTimeout{30'000};
    qint64 stallBytes = 1024;
    // Further attempts after a passing network fault, each waiting twice as long as the last;
    // counted in a row, since the file last got further.
    int retryLimit = 3;
    std::chrono::milliseconds retryDelay{1'000};
    // Attempts at one file in all, however far each got: a connection that breaks off every few
    // megabytes still brings a chapter whole, and a fetch that gives up keeps what it brought for
    // the next to resume.
    int attemptLimit = 30;
    // How long a fetch waits for another process's lock on the pack before it gives up: that
    // process may be stopped, and then never lets it go. Installed versions serve without it.
    std::chrono::milliseconds lockPatience{180'000};
    // Small files (up to `largestSmallFile`) are fetched many at once, so that far away they cost
    // a few round trips, not one each: from a server that offers HTTP/2 as streams of its one
    // connection, otherwise each over an HTTP/1.1 connection of its own, as many as
    // PackConnections has room for (16 to a server). Their sizes add up to at most
    // `smallBytesAtOnce` (one file is always allowed): each in flight holds memory of its own
    // (PackFileSink's queue).
    int smallFilesAtOnce = 32;
    qint64 smallBytesAtOnce = 16 << 20;
    // As streams of an HTTP/2 connection they come up to `smallStreamsAtOnce` at once (within the
    // same bytes): a stream costs the server little, and far away enough of them keep it sending
    // while the next requests travel, where 32 left it waiting between waves. 100 is as many as
    // HTTP/2 asks every server to allow at once.
    int smallStreamsAtOnce = 100;
    // Larger files come `filesAtOnce` at once over HTTP/1.1 connections of their own, even from a
    // server that offers HTTP/2: far away, a few TCP connections carry more than one that loses
    // packets, and Qt's read buffer holds each back while the disk catches up. A few of them fill
    // the link: more would only hold more memory.
    int filesAtOnce = 6;
    qint64 largestSmallFile = 4 << 20;
    // A larger file comes in up to `segmentsPerFile` byte ranges at once, each over a connection
    // of its own and at least `smallestSegment` long, while the connections have room: far away,
    // one TCP connection is held back by its own windows, whatever the link carries. Two are
    // enough: with 4 to a file, 16 connections at once lost more to one another on a far link
    // than they gained. When a connection comes free, the range expected to end last, of any
    // file, gives it what lets both end together, if that is at least `smallestSplit` (less is
    // not worth the round trip of a new request): at the end, the connections that fell behind no
    // longer hold the fetch back.
    int segmentsPerFile = 2;
    qint64 smallestSegment = 4 << 20;
    qint64 smallestSplit = 1 << 20;
    bool isSmall(qint64 fileSize) const { return fileSize <= largestSmallFile; }
    int maximumRedirects = 5;

    // A PEM file of certificate authorities that https content servers may be signed by besides
    // the system's (a test server's own CA); empty: the system's alone. Read on the download
    // thread by the first https request (PackConnections), never for an http: or local server.
    QString extraCaFile;

    // Free bytes on the file system of an existing folder, none when it cannot tell. Empty asks
    // the file system itself; tests stand in for one that cannot tell.
    using FreeSpaceProbe = std::function<std::optional<qint64>(const QString& folder)>;
    FreeSpaceProbe freeSpace;

    // The application's settings: the content URL (ContentURL::resolve, with the command line's
    // if it names one), `$XDG_CACHE_HOME/Kel/packs` and `$KEL_EXTRA_CA_FILE`.
    static PackFetchSettings standard(const QUrl& contentURLFromCommandLine = {});
    static QString standardCacheDirectory();
    static QString standardExtraCaFile();
};
