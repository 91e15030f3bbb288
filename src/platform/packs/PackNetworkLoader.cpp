#include "platform/packs/PackNetworkLoader.h"

#include "platform/packs/engine/PackLogging.h"
#include "platform/packs/engine/PackNetworkEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>

#include <algorithm>

namespace {
// The engine of the module at the path, or null with why not. The module stays loaded when the
// QLibrary goes: the engine's code runs until the end.
std::unique_ptr<PackNetworkEngine> make(const QString& path, QString& failure) {
    QLibrary library(path);
    const QString cannot = QStringLiteral("cannot load the packs' network module %1: %2");
    if (!library.load()) {
        failure = cannot.arg(path, library.errorString());
        return nullptr;
    }
    const auto factory = reinterpret_cast<PackNetworkEngine::Factory>(
        library.resolve(PackNetworkEngine::factoryName));
    if (!factory) {
        failure = cannot.arg(path, QStringLiteral("it has no %1()")
                                       .arg(QLatin1StringView(PackNetworkEngine::factoryName)));
        return nullptr;
    }
    std::unique_ptr<PackNetworkEngine> engine(factory());
    if (!engine)
        failure = cannot.arg(path, QStringLiteral("it made no engine"));
    return engine;
}
} // namespace

PackNetworkLoader& PackNetworkLoader::shared() {
    static PackNetworkLoader* const loader = new PackNetworkLoader(defaultCandidates());
    return *loader;
}

QStringList PackNetworkLoader::defaultCandidates() {
    const QString executableDir = QCoreApplication::applicationDirPath();
    // Kel in the build tree is beside its module: once is enough.
    QStringList candidates{executableDir + QLatin1Char('/') + moduleName,
                           QDir::cleanPath(executableDir +
                                           QStringLiteral("/../" KEL_PACK_NETWORK_INSTALL_DIR "/") +
                                           moduleName)};
#ifdef KEL_PACK_NETWORK_BUILD_PATH
    candidates << QStringLiteral(KEL_PACK_NETWORK_BUILD_PATH);
#endif
    candidates.removeDuplicates();
    return candidates;
}

PackNetworkLoader::PackNetworkLoader(QStringList candidates)
    : m_candidates(std::move(candidates)) {}

PackNetworkLoader::~PackNetworkLoader() = default;

PackNetworkEngine* PackNetworkLoader::load() {
    std::call_once(m_once, [this] {
        const auto found =
            std::find_if(m_candidates.cbegin(), m_candidates.cend(),
                         [](const QString& path) { return QFileInfo::exists(path); });
        if (found == m_candidates.cend()) {
            m_failure = QStringLiteral("no packs' network module at %1")
                            .arg(m_candidates.join(QStringLiteral(", ")));
        } else {
            m_engine = make(*found, m_failure);
        }
        if (m_engine)
            qCInfo(kelPacks, "loaded the packs' network module %s on thread \"%s\"",
                   qPrintable(*found), qPrintable(QThread::currentThread()->objectName()));
        else
            qCWarning(kelPacks, "%s", qPrintable(m_failure));
    });
    return m_engine.get();
}

QString PackNetworkLoader::failure() const {
    return m_failure;
}
