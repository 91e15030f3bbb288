// How long a request for a pack whose version is installed takes to complete, with a content
// server that takes the connection and never answers, against the same request with no server at
// all (the port closed). Run by installed_pack_ready.sh.
//   installed_pack_ready --install-from FOLDER --tag TAG --runs N
// Installs the tag from the folder into $XDG_CACHE_HOME/Kel/packs first, then makes N requests of
// each kind, alternately. Prints: the median milliseconds of each, "hanging_ms bare_ms".

#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/engine/PackFetchSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpServer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Milliseconds from the request's beginning to its completion (on the download thread); negative
// when it failed.
double requestMilliseconds(const QString& tag, const QUrl& contentURL) {
    PackFetchSettings settings;
    settings.contentURL = contentURL;
    settings.cacheDirectory = PackFetchSettings::standardCacheDirectory();
    auto request = BundleResourceRequest::initWithTags({tag}, settings);
    request->setLoadingPriority(BundleResourceRequest::LoadingPriorityUrgent);
    std::promise<bool> completed;
    std::future<bool> completion = completed.get_future();
    const Clock::time_point begun = Clock::now();
    Clock::time_point ended;
    request->beginAccessingResourcesWithCompletionHandler(
        [&completed, &ended](const std::optional<Error>& error) {
            ended = Clock::now();
            if (error)
                std::fprintf(stderr, "installed_pack_ready: %s\n",
                             qPrintable(error->localizedDescription()));
            completed.set_value(!error);
        });
    if (!completion.get())
        return -1;
    return std::chrono::duration<double, std::milli>(ended - begun).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption installFrom(QStringLiteral("install-from"),
                                         QStringLiteral("Packs to install from."),
                                         QStringLiteral("FOLDER"));
    const QCommandLineOption tagOption(QStringLiteral("tag"), QStringLiteral("Pack."),
                                       QStringLiteral("TAG"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs."),
                                        QStringLiteral("N"), QStringLiteral("51"));
    parser.addOptions({installFrom, tagOption, runsOption});
    parser.process(application);
    const QString tag = parser.value(tagOption);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    if (requestMilliseconds(tag, QUrl::fromLocalFile(parser.value(installFrom))) < 0)
        return 1;

    // Takes connections (the system completes them) and never reads or answers them.
    QTcpServer hanging;
    QTcpServer closed;
    if (!hanging.listen(QHostAddress::LocalHost) || !closed.listen(QHostAddress::LocalHost))
        return 1;
    const QUrl hangingURL(QStringLiteral("http://127.0.0.1:%1/").arg(hanging.serverPort()));
    const QUrl bareURL(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();

    // Warm: the first request starts the download thread.
    requestMilliseconds(tag, hangingURL);
    requestMilliseconds(tag, bareURL);
    std::vector<double> hangingTimes;
    std::vector<double> bareTimes;
    for (int run = 0; run < runs; ++run) {
        hangingTimes.push_back(requestMilliseconds(tag, hangingURL));
        bareTimes.push_back(requestMilliseconds(tag, bareURL));
        if (hangingTimes.back() < 0 || bareTimes.back() < 0)
            return 1;
    }
    std::printf("%.4f %.4f\n", median(hangingTimes), median(bareTimes));
    // The updates behind the requests are still waiting on the server: they go with the process.
    std::fflush(stdout);
    return 0;
}
