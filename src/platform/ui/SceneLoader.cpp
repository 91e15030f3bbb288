#include "platform/ui/SceneLoader.h"

#include "platform/ui/ViewClassRegistry.h"

SceneLoader::SceneLoader(QObject* parent)
    : QUiLoader(parent) {
    setTranslationEnabled(false);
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
