#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// A folder of resources. The main bundle is the installed resource folder next to the executable,
// with its information dictionary in Info.json; a content pack's files form a bundle of their own.
class Bundle {
public:
    explicit Bundle(QString directory, QVariantMap infoDictionary = {});

    // The main bundle; a program that did not load it first (applicationMain does) and cannot
    // load it now stops with the reason, as on any programming error.
    static const Bundle& mainBundle();

    // Loads the main bundle from the first of the usual places that holds Info.json, unless a
    // folder is given. Returns a BundleErrors error, described on one line, when it fails.
    static std::optional<Error> loadMainBundle(const QString& directory = {});

    const QString& bundlePath() const { return m_directory; }

    // The value under the key, or an invalid QVariant when absent; text comes back as QString.
    QVariant objectForInfoDictionaryKey(const QString& key) const;

    // `<name>.<type>` in the bundle's own folder; none for an empty name, a name or type holding a
    // path separator, or a file that is not there.
    std::optional<QString> pathForResource(const QString& name, const QString& type) const;
    std::optional<QUrl> URLForResource(const QString& name, const QString& extension) const;

private:
    QString m_directory;
    QVariantMap m_info;
};
