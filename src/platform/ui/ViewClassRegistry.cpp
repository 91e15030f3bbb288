/*
 * Turns a class name into a new widget through one map of factories, which starts with the
 * platform's own controls. registerClass in the header writes to the same map, so a name
 * registered again replaces its earlier factory, a built-in one included.
 */
#include "platform/ui/ViewClassRegistry.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TurningBox.h"

namespace {
template <class T> ViewClassRegistry::Factory factoryOf() {
    return [](QWidget* parent) { return new T(parent); };
}
} // namespace

std::map<QString, ViewClassRegistry::Factory>& ViewClassRegistry::classes() {
    // Filled on the first call, so a registration made during start-up finds the built-in entries
    // already there.
    static std::map<QString, Factory> registered = {
        {QStringLiteral("Button"), factoryOf<Button>()},
        {QStringLiteral("ImageView"), factoryOf<ImageView>()},
        {QStringLiteral("ProgressView"), factoryOf<ProgressView>()},
        {QStringLiteral("ScrollView"), factoryOf<ScrollView>()},
        {QStringLiteral("TextField"), factoryOf<TextField>()},
        {QStringLiteral("TurningBox"), factoryOf<TurningBox>()},
    };
    return registered;
}

bool ViewClassRegistry::contains(const QString& name) {
    return classes().count(name) != 0;
}

QWidget* ViewClassRegistry::create(const QString& name, QWidget* parent) {
    const auto found = classes().find(name);
    return found == classes().end() ? nullptr : found->second(parent);
}
