#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Publishes a version of a content pack in the form a content server serves:
//   <out>/<Tag>/<version>/<file>…   the version's files, never changed once published
//   <out>/<Tag>/manifest.json       names the current version; replaced last, atomically
// Earlier versions stay, so a client that read the old manifest still finds its files.
class PackPublisher {
public:
    PackPublisher(QString outDirectory, QString tag, QString version);

    // A reason when the files cannot be published. Publishing the same files again under the
    // same version is allowed (and changes nothing); other files under a published version are
    // refused.
    std::optional<QString> publish(const QStringList& files) const;

private:
    std::optional<QString> checkArguments(const QStringList& files) const;
    std::optional<QString> copyVersion(const QStringList& files, const QString& target) const;
    std::optional<QString> writeManifest(const QStringList& files) const;

    QString m_tagDirectory;
    QString m_tag;
    QString m_version;
};
