/*
 * Turns a file name into an ordered list of paths, and such a list into a loaded module's factory.
 * Failures come back as text in the result, and a null factory marks them. The wording for a
 * module that was found but is unusable is shared with the make template in the header.
 */
#include "platform/foundation/SharedModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <algorithm>

namespace SharedModule {

QStringList candidates(const QString& fileName, const QString& installDir,
                       const QString& buildPath) {
    const QString executableDir = QCoreApplication::applicationDirPath();
    // With the executable in /opt/kel/bin and an installDir of lib/kel, the second path is
    // /opt/kel/lib/kel/ plus the file name.
    QStringList found{executableDir + QLatin1Char('/') + fileName,
                      QDir::cleanPath(executableDir + QStringLiteral("/../") + installDir +
                                      QLatin1Char('/') + fileName)};
    if (!buildPath.isEmpty())
        found << buildPath;
    // Kel in the build tree is beside its module: once is enough.
    found.removeDuplicates();
    return found;
}

Resolved resolve(const QStringList& candidates, const char* factoryName, const QString& what) {
    // The first existing file decides: if it fails to load or lacks the factory, later candidates
    // are not tried.
    const auto found = std::find_if(candidates.cbegin(), candidates.cend(),
                                    [](const QString& path) { return QFileInfo::exists(path); });
    if (found == candidates.cend())
        return {{},
                nullptr,
                QStringLiteral("no %1 at %2").arg(what, candidates.join(QStringLiteral(", ")))};
    // The module stays loaded when the QLibrary goes.
    QLibrary library(*found);
    if (!library.load())
        return {*found, nullptr, cannotLoad(what, *found, library.errorString())};
    const QFunctionPointer factory = library.resolve(factoryName);
    if (!factory)
        return {*found, nullptr,
                cannotLoad(what, *found,
                           QStringLiteral("it has no %1()").arg(QLatin1StringView(factoryName)))};
    return {*found, factory, {}};
}

QString cannotLoad(const QString& what, const QString& path, const QString& why) {
    return QStringLiteral("cannot load the %1 %2: %3").arg(what, path, why);
}

} // namespace SharedModule
