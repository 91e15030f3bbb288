// What checking an installed file costs: the check of one chapter-sized file of an installed pack
// (PackWorker::check, the file good, so nothing is fetched), against reading and hashing the same
// file on one thread with no engine around it, in the same process, alternately. Run by
// pack_check.sh.
//   pack_check --size-mib N --runs N
// Publishes a one-file pack of that size in a temporary folder and installs it into
// $XDG_CACHE_HOME/Kel/packs first. Prints the median milliseconds of each: "check_ms bare_ms".

#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/PackWorker.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/packs/engine/PackManifest.h"
#include "platform/packs/network/Sha256.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
const QString tag = QStringLiteral("Video");
const QString fileName = QStringLiteral("KelChapter2.mp4");

double milliseconds(Clock::time_point begun) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
}

// A file of random bytes, written a mebibyte at a time; its SHA-256.
QByteArray writeRandomFile(const QString& path, int mebibytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    Sha256 hash;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < mebibytes; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()),
                                              block.size() / 4);
        hash.addData(block);
        if (file.write(block) != block.size())
            return {};
    }
    return hash.hexResult();
}

bool publish(const QString& root, int mebibytes) {
    PackManifest manifest;
    manifest.tag = tag;
    manifest.version = QStringLiteral("v1");
    const QByteArray sha256 =
        writeRandomFile(root + QStringLiteral("/Video/v1/") + fileName, mebibytes);
    if (sha256.isEmpty())
        return false;
    manifest.files.push_back({fileName, qint64(mebibytes) << 20, sha256});
    QFile json(root + QStringLiteral("/Video/manifest.json"));
    return json.open(QIODevice::WriteOnly) && json.write(manifest.toJson()) > 0;
}

PackFetchSettings settingsFor(const QString& root) {
    PackFetchSettings settings;
    settings.contentURL = QUrl::fromLocalFile(root);
    settings.cacheDirectory = PackFetchSettings::standardCacheDirectory();
    return settings;
}

bool install(const QString& root) {
    std::promise<bool> completed;
    auto request = BundleResourceRequest::initWithTags({tag}, settingsFor(root));
    request->beginAccessingResourcesWithCompletionHandler(
        [&completed](const std::optional<Error>& error) { completed.set_value(!error); });
    return completed.get_future().get();
}

// Milliseconds of one check of the file; negative when it found it damaged or failed.
double checkMilliseconds(const QString& root) {
    std::promise<bool> completed;
    const Clock::time_point begun = Clock::now();
    PackWorker::shared().check(
        tag, settingsFor(root), {fileName}, [&completed](const PackCheckResult& result) {
            completed.set_value(result.isWhole() && result.checked.size() == 1);
        });
    return completed.get_future().get() ? milliseconds(begun) : -1;
}

double bareMilliseconds(const QString& path) {
    const Clock::time_point begun = Clock::now();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    Sha256 hash;
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 read = 0;
    while ((read = file.read(block.data(), block.size())) > 0)
        hash.addData(QByteArrayView(block.constData(), read));
    return hash.hexResult().isEmpty() ? -1 : milliseconds(begun);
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
    const QCommandLineOption sizeOption(QStringLiteral("size-mib"), QStringLiteral("File size."),
                                        QStringLiteral("N"), QStringLiteral("256"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs."),
                                        QStringLiteral("N"), QStringLiteral("9"));
    parser.addOptions({sizeOption, runsOption});
    parser.process(application);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    QTemporaryDir served;
    if (!publish(served.path(), std::max(1, parser.value(sizeOption).toInt())) ||
        !install(served.path()))
        return 1;
    const QString installed =
        PackFetchSettings::standardCacheDirectory() + QStringLiteral("/Video/v1/") + fileName;
    // Warm: the page cache, and the download thread.
    checkMilliseconds(served.path());
    bareMilliseconds(installed);
    std::vector<double> checkTimes;
    std::vector<double> bareTimes;
    for (int run = 0; run < runs; ++run) {
        checkTimes.push_back(checkMilliseconds(served.path()));
        bareTimes.push_back(bareMilliseconds(installed));
        if (checkTimes.back() < 0 || bareTimes.back() < 0)
            return 1;
    }
    std::printf("%.3f %.3f\n", median(checkTimes), median(bareTimes));
    std::fflush(stdout);
    PackWorker::shared().stop();
    return 0;
}
