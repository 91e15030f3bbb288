#include "platform/ui/SceneLoader.h"

#include "platform/ui/ViewClassRegistry.h"

#include <QCoreApplication>
#include <QDir>

namespace {
// Qt Designer's loader loads every plugin it finds in the library paths' "designer" folders as it
// is made, and reads those paths only then: it is made while there are none.
QObject* withoutLibraryPaths(QObject* parent) {
    QCoreApplication::setLibraryPaths({});
    return parent;
}
} // namespace

SceneLoader& SceneLoader::shared() {
    static SceneLoader loader(QCoreApplication::libraryPaths());
    return loader;
}

SceneLoader::SceneLoader(const QStringList& libraryPaths)
    : QUiLoader(withoutLibraryPaths(nullptr)) {
    QCoreApplication::setLibraryPaths(libraryPaths);
    setTranslationEnabled(false);
}

QWidget* SceneLoader::loadScene(QIODevice* file, const QDir& folder) {
    m_unknownClasses.clear();
    setWorkingDirectory(folder);
    return load(file);
}

QWidget* SceneLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
    if (QWidget* view = ViewClassRegistry::create(className, parent)) {
        view->setObjectName(name);
        return view;
    }
    QWidget* view = QUiLoader::createWidget(className, parent, name);
    if (!view)
        m_unknownClasses << className;
    return view;
}
