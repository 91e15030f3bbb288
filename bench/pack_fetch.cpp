// Fetches one content pack into a fresh cache and reports how long it took and how much the
// process's peak resident memory grew meanwhile. Run by pack_fetch.sh.
//   pack_fetch --content-url URL --tag TAG      (the cache is $XDG_CACHE_HOME/Kel/packs; an
//                                               https server's CA may be $KEL_EXTRA_CA_FILE)
// Prints: seconds=S rss_growth_kib=K

#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/engine/PackFetchSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {
// A field of /proc/self/status, in KiB.
qint64 statusKib(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts the peak (VmHWM) over from the current resident size.
void resetPeakMemory() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption contentURL(QStringLiteral("content-url"), QStringLiteral("Server."),
                                        QStringLiteral("URL"));
    const QCommandLineOption tag(QStringLiteral("tag"), QStringLiteral("Pack."),
                                 QStringLiteral("TAG"));
    parser.addOptions({contentURL, tag});
    parser.process(application);

    PackFetchSettings settings;
    settings.contentURL = QUrl(parser.value(contentURL));
    settings.cacheDirectory = PackFetchSettings::standardCacheDirectory();
    settings.extraCaFile = PackFetchSettings::standardExtraCaFile();
    auto request = BundleResourceRequest::initWithTags({parser.value(tag)}, settings);
    request->setLoadingPriority(BundleResourceRequest::LoadingPriorityUrgent);

    resetPeakMemory();
    const qint64 residentBefore = statusKib("VmRSS");
    QElapsedTimer clock;
    clock.start();
    request->beginAccessingResourcesWithCompletionHandler(
        [&application](const std::optional<Error>& error) {
            if (error)
                std::fprintf(stderr, "pack_fetch: %s\n", qPrintable(error->localizedDescription()));
            QMetaObject::invokeMethod(&application, [&application, failed = error.has_value()] {
                application.exit(failed ? 1 : 0);
            });
        });
    const int status = application.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 peak = statusKib("VmHWM");
    if (status != 0)
        return status;
    std::printf("seconds=%.3f rss_growth_kib=%lld\n", seconds,
                static_cast<long long>(peak - residentBefore));
    return 0;
}
