#include "support/TestSupport.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/packs/PackWorker.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {
const char* const xdgVariables[5] = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                     "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
}

TemporaryHome::TemporaryHome() {
    // The runtime folder is the user's alone, or its users refuse it.
    QDir().mkdir(runtimePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString folders[5] = {configPath(), cachePath(), dataPath(), statePath(), runtimePath()};
    for (int i = 0; i < 5; ++i) {
        if (qEnvironmentVariableIsSet(xdgVariables[i]))
            m_saved[i] = qgetenv(xdgVariables[i]);
        qputenv(xdgVariables[i], folders[i].toUtf8());
    }
}

TemporaryHome::~TemporaryHome() {
    // Fetches, checks and tidies still running write into the cache: they end here, on the
    // thread's end, so that none re-creates a pack folder while or after the home is removed.
    PackWorker::shared().stop();
    // Settings written in this home land in it, not in a folder made again after its removal.
    UserDefaults::synchronize();
    // Unset, not empty, where it was unset: the sound client takes an empty runtime folder for
    // the root.
    for (int i = 0; i < 5; ++i) {
        if (m_saved[i])
            qputenv(xdgVariables[i], *m_saved[i]);
        else
            qunsetenv(xdgVariables[i]);
    }
}

ConsoleRecorder::ConsoleRecorder() {
    Console::setSink([this](const QString& line) { m_lines.append(line); });
}

ConsoleRecorder::~ConsoleRecorder() {
    Console::setSink({});
}

void loadBuildMainBundle() {
    if (const auto problem = Bundle::loadMainBundle(QStringLiteral(KEL_TEST_BUNDLE_DIR)))
        QFAIL(qPrintable(problem->localizedDescription()));
}

QString buildBundleVersion() {
    QFile info(QStringLiteral(KEL_TEST_BUNDLE_DIR "/Info.json"));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(info.readAll())
        .object()
        .value(QStringLiteral("CFBundleVersion"))
        .toString();
}

bool deliverPostedEvents(int timeoutMilliseconds) {
    // Shared, as the marker may still be delivered after a wait that gave up.
    const auto delivered = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        qApp, [delivered] { *delivered = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([delivered] { return *delivered; }, timeoutMilliseconds);
}
