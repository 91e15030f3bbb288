#pragma once

#include <QStringList>
#include <QUiLoader>

// Builds a scene's widget tree from its Designer file, making the view classes of
// ViewClassRegistry by name, and remembering any class it could not make.
class SceneLoader : public QUiLoader {
    Q_OBJECT

public:
    // Every new loader looks for Qt Designer's widget plugins and loads the ones installed: on a
    // stock system that brings in the whole Qt Quick stack, several milliseconds the first time
    // (the plugins then stay loaded and later loaders find them at once). This does that first
    // load on another thread, e.g. while the launch screen is held; a loader made meanwhile
    // waits for it. Call it, and make loaders, on the main thread.
    static void preparePluginsInBackground();

    explicit SceneLoader(QObject* parent = nullptr);

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

    const QStringList& unknownClasses() const { return m_unknownClasses; }

private:
    static QObject* afterPluginsArePrepared(QObject* parent);

    QStringList m_unknownClasses;
};
