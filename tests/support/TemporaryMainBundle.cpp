/*
 * Lays out a bundle folder of its own from the build's files, lets tests add media to it and hands
 * it to Bundle as the main bundle.
 */
#include "support/TemporaryMainBundle.h"

#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QFile>
#include <QtTest>

TemporaryMainBundle::TemporaryMainBundle() {
    const QDir build(QStringLiteral(KEL_TEST_BUNDLE_DIR));
    const QDir here(m_dir.path());
    // The large folders are linked, not copied. The steps stop at the first failure, which only
    // warns; a test notices it when it loads or uses the bundle.
    if (!QFile::copy(build.filePath(QStringLiteral("Info.json")),
                     here.filePath(QStringLiteral("Info.json"))) ||
        !QFile::link(build.filePath(QStringLiteral("storyboards")),
                     here.filePath(QStringLiteral("storyboards"))) ||
        !QFile::link(build.filePath(QStringLiteral("images")),
                     here.filePath(QStringLiteral("images"))))
        qWarning("TemporaryMainBundle: cannot lay out %s from %s", qPrintable(m_dir.path()),
                 qPrintable(build.path()));
}

QString TemporaryMainBundle::filePath(const QString& fileName) const {
    return QDir(m_dir.path()).filePath(fileName);
}

bool TemporaryMainBundle::addFile(const QString& source, const QString& fileName) {
    // QFile::copy does not overwrite, so an earlier file of that name has to go first.
    QFile::remove(filePath(fileName));
    return QFile::copy(source, filePath(fileName));
}

void TemporaryMainBundle::load() const {
    if (const auto problem = Bundle::loadMainBundle(m_dir.path()))
        QFAIL(qPrintable(problem->localizedDescription()));
}
