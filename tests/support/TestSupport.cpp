#include "support/TestSupport.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {
const char* const xdgVariables[4] = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                     "XDG_STATE_HOME"};
}

TemporaryHome::TemporaryHome() {
    const QString folders[4] = {configPath(), cachePath(), dataPath(), statePath()};
    for (int i = 0; i < 4; ++i) {
        m_saved[i] = qgetenv(xdgVariables[i]);
        qputenv(xdgVariables[i], folders[i].toUtf8());
    }
}

TemporaryHome::~TemporaryHome() {
    // Settings written in this home land in it, not in a folder made again after its removal.
    UserDefaults::synchronize();
    for (int i = 0; i < 4; ++i)
        qputenv(xdgVariables[i], m_saved[i]);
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
