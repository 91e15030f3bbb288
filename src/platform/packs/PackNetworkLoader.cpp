/*
 * Loads the shared module through SharedModule and keeps either its engine or the text of why that
 * failed. Call load() first: it fills both members, and failure() reads them without a lock, so it
 * relies on load() having returned.
 */
#include "platform/packs/PackNetworkLoader.h"

#include "platform/foundation/SharedModule.h"
#include "platform/packs/engine/PackLogging.h"
#include "platform/packs/engine/PackNetworkEngine.h"

#include <QThread>

// Only the pointer is static, so exit runs no destructor on the loader; C++ makes the first call's
// initialisation thread-safe.
PackNetworkLoader& PackNetworkLoader::shared() {
    static PackNetworkLoader* const loader = new PackNetworkLoader(defaultCandidates());
    return *loader;
}

QStringList PackNetworkLoader::defaultCandidates() {
#ifdef KEL_PACK_NETWORK_BUILD_PATH
    const QString buildPath = QStringLiteral(KEL_PACK_NETWORK_BUILD_PATH);
#else
    const QString buildPath;
#endif
    return SharedModule::candidates(moduleName, QStringLiteral(KEL_PACK_NETWORK_INSTALL_DIR),
                                    buildPath);
}

PackNetworkLoader::PackNetworkLoader(QStringList candidates)
    : m_candidates(std::move(candidates)) {}

// Defined here because destroying the unique_ptr needs PackNetworkEngine complete, and the header
// only forward-declares it.
PackNetworkLoader::~PackNetworkLoader() = default;

PackNetworkEngine* PackNetworkLoader::load() {
    // A failed load uses up the flag too: later calls return null without another try.
    std::call_once(m_once, [this] {
        SharedModule::Made<PackNetworkEngine> made = SharedModule::make<PackNetworkEngine>(
            m_candidates, QStringLiteral("packs' network module"));
        m_engine = std::move(made.engine);
        m_failure = std::move(made.failure);
        if (m_engine)
            qCInfo(kelPacks, "loaded the packs' network module %s on thread \"%s\"",
                   qPrintable(made.path), qPrintable(QThread::currentThread()->objectName()));
        else
            qCWarning(kelPacks, "%s", qPrintable(m_failure));
    });
    return m_engine.get();
}

QString PackNetworkLoader::failure() const {
    return m_failure;
}
