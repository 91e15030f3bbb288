#pragma once

#include <QSslConfiguration>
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
    // Files fetched at once over HTTP/1.1 connections, one each (all the files of a server that
    // does not offer HTTP/2, the larger ones of one that does, those of a local folder): as many
    // as the connections Qt opens to one server, since a request waiting in Qt's queue for a
    // connection would have its stall watch run meanwhile.
    int filesAtOnce = 6;
    // Files fetched at once over HTTP/2, each a stream of the one connection: all move at once,
    // so many small files cost a few round trips, not one each. Their sizes add up to at most
    // `bytesAtOnceOverHttp2` (one file is always allowed): each in flight holds memory of its own
    // (PackFileSink's queue).
    int filesAtOnceOverHttp2 = 32;
    qint64 bytesAtOnceOverHttp2 = 16 << 20;
    // Larger files come over HTTP/1.1 connections of their own (`filesAtOnce` of them) even from a
    // server that offers HTTP/2: far away, a few TCP connections carry more than one that loses
    // packets, and Qt's read buffer holds each back while the disk catches up.
    qint64 largestFileOverHttp2 = 4 << 20;
    bool mayComeOverHttp2(qint64 fileSize) const { return fileSize <= largestFileOverHttp2; }
    int maximumRedirects = 5;

    // A PEM file of certificate authorities that https content servers may be signed by besides
    // the system's (a test server's own CA); empty: the system's alone.
    QString extraCaFile;
    // The TLS configuration of every transfer, made by the fetch from `extraCaFile` on the
    // download thread; null: Qt's default.
    QSslConfiguration tls;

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
