#include "platform/ui/SceneLoader.h"

#include "platform/ui/ViewClassRegistry.h"

#include <future>
#include <utility>

namespace {
std::future<void>& pluginPreparation() {
    static std::future<void> preparation;
    return preparation;
}
} // namespace

void SceneLoader::preparePluginsInBackground() {
    // Once only: a second preparation could overlap a loader already at work.
    static bool started = false;
    if (std::exchange(started, true))
        return;
    pluginPreparation() = std::async(std::launch::async, [] { QUiLoader plugins; });
}

QObject* SceneLoader::afterPluginsArePrepared(QObject* parent) {
    if (pluginPreparation().valid())
        pluginPreparation().get();
    return parent;
}

SceneLoader::SceneLoader(QObject* parent)
    : QUiLoader(afterPluginsArePrepared(parent)) {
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
