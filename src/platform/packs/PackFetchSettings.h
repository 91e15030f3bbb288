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
    int filesAtOnce = 4;
    int maximumRedirects = 5;

    // Free bytes on the file system of an existing folder, none when it cannot tell. Empty asks
    // the file system itself; tests stand in for one that cannot tell.
    using FreeSpaceProbe = std::function<std::optional<qint64>(const QString& folder)>;
    FreeSpaceProbe freeSpace;

    // The application's settings: the content URL (ContentURL::resolve, with the command line's
    // if it names one) and `$XDG_CACHE_HOME/Kel/packs`.
    static PackFetchSettings standard(const QUrl& contentURLFromCommandLine = {});
    static QString standardCacheDirectory();
};
