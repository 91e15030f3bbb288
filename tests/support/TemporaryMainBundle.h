#pragma once

#include <QString>
#include <QTemporaryDir>

// A main bundle in a temporary folder: the build's Info.json, scenes and images, and whatever
// media a test puts beside them, so that a test decides which installed files exist.
class TemporaryMainBundle {
public:
    TemporaryMainBundle();

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& fileName) const;

    // Copies a file into the bundle under the given name; false when that fails.
    bool addFile(const QString& source, const QString& fileName);

    // Makes it the main bundle (the test fails when it cannot be loaded).
    void load() const;

private:
    QTemporaryDir m_dir;
};
