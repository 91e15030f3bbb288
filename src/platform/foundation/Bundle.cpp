/*
 * Finds the main resource folder, reads its Info.json and answers lookups of information values
 * and resource files. Loading runs through folder choice, reading, parsing and a check for an
 * object, and each failing step returns its own error code. The result lives in one process-wide
 * slot that mainBundle reads, filling it on first use if nothing has loaded it yet. Lookups on a
 * bundle touch only its own folder and dictionary.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/BundleErrors.h"
#include "platform/foundation/PlainName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstdlib>

namespace {
std::optional<Bundle>& loadedMainBundle() {
    static std::optional<Bundle> bundle;
    return bundle;
}

// In the build tree the bundle is `Resources/` beside the executable; installed, `../share/kel`.
QStringList mainBundleCandidates() {
    const QString executableDir = QCoreApplication::applicationDirPath();
    return {executableDir + QStringLiteral("/Resources"),
            QDir::cleanPath(executableDir + QStringLiteral("/../share/kel"))};
}

} // namespace

Bundle::Bundle(QString directory, QVariantMap infoDictionary)
    : m_directory(std::move(directory))
    , m_info(std::move(infoDictionary)) {}

std::optional<Error> Bundle::loadMainBundle(const QString& directory) {
    QString folder = directory;
    if (folder.isEmpty()) {
        const QStringList candidates = mainBundleCandidates();
        // The first candidate stays chosen when neither holds Info.json, so that the error below
        // still names a concrete path.
        folder = candidates.first();
        for (const QString& candidate : candidates) {
            if (QFileInfo::exists(candidate + QStringLiteral("/Info.json"))) {
                folder = candidate;
                break;
            }
        }
    }
    const QString infoPath = QDir(folder).absoluteFilePath(QStringLiteral("Info.json"));
    QFile file(infoPath);
    if (!file.open(QIODevice::ReadOnly))
        return BundleErrors::makeError(BundleErrors::InfoUnreadable,
                                       infoPath + QStringLiteral(": cannot be read: ") +
                                           file.errorString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return BundleErrors::makeError(
            BundleErrors::InfoNotJSON,
            infoPath + QStringLiteral(": not valid JSON: ") + parseError.errorString() +
                QStringLiteral(" at offset ") + QString::number(parseError.offset));
    if (!document.isObject())
        return BundleErrors::makeError(BundleErrors::InfoNotObject,
                                       infoPath + QStringLiteral(": not a JSON object"));
    // Reached only after every check has passed, so a failed load leaves an earlier bundle in
    // place. A later successful load replaces the object in the same slot, and references handed
    // out by mainBundle then see the new contents.
    loadedMainBundle().emplace(QDir(folder).absolutePath(), document.object().toVariantMap());
    return std::nullopt;
}

const Bundle& Bundle::mainBundle() {
    if (!loadedMainBundle()) {
        // The application loads it first and stops with the reason; reaching this means a
        // program that skipped that, a programming error.
        if (const auto problem = loadMainBundle()) {
            qFatal("kel: %s", qPrintable(problem->localizedDescription()));
            std::abort(); // qFatal does not return, but is not declared so
        }
    }
    return *loadedMainBundle();
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const {
    return m_info.value(key);
}

std::optional<QString> Bundle::pathForResource(const QString& name, const QString& type) const {
    // A bundle without a folder (a request not yet fetched) finds nothing, not the working folder.
    if (m_directory.isEmpty() || !isPlainName(name) || (!type.isEmpty() && !isPlainName(type)))
        return std::nullopt;
    // For example, "intro" with type "json" looks for "intro.json", while an empty type looks for
    // "intro" without a trailing dot.
    const QString fileName = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    const QFileInfo file(QDir(m_directory).filePath(fileName));
    // A folder of the right name does not count as a resource.
    if (!file.isFile())
        return std::nullopt;
    return file.absoluteFilePath();
}

std::optional<QUrl> Bundle::URLForResource(const QString& name, const QString& extension) const {
    if (const auto path = pathForResource(name, extension))
        return QUrl::fromLocalFile(*path);
    return std::nullopt;
}
