#pragma once

#include <QStringList>
#include <QUiLoader>

class QDir;
class QIODevice;

// Builds scenes' widget trees from their Designer files, making the view classes of
// ViewClassRegistry by name, and remembering any class it could not make. It loads none of
// Qt Designer's widget plugins: the scenes use none, and on a stock system one of them brings in
// the whole Qt Quick stack (milliseconds and megabytes). One loader serves the whole process, on
// the main thread only; it is made at the first scene, while no other thread loads plugins.
class SceneLoader : public QUiLoader {
    Q_OBJECT

public:
    static SceneLoader& shared();

    // The scene's top widget, owned by the caller, or null (see errorString()); the files it
    // names are found from `folder`.
    QWidget* loadScene(QIODevice* file, const QDir& folder);

    // The classes the last scene named that no one could make.
    const QStringList& unknownClasses() const { return m_unknownClasses; }

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

private:
    // The library paths to restore once the loader is made.
    explicit SceneLoader(const QStringList& libraryPaths);

    QStringList m_unknownClasses;
};
