#pragma once

#include <QFunctionPointer>
#include <QString>
#include <QStringList>

#include <memory>

// Finds a shared module among the places it may be, loads it and calls its factory: the part of
// loading an engine module that is the same for every module. Who loads a module decides when,
// on which thread and how often; this only does it once asked.
//
// Callable on any thread; keeps no process state. A module, once loaded, stays loaded to the end
// of the process, as the code of what its factory made runs until then.
namespace SharedModule {

// Where a module named `fileName` may be, in order and each once: beside the executable, in
// `installDir` relative to the executable's folder's parent, and at `buildPath` unless it is
// empty.
QStringList candidates(const QString& fileName, const QString& installDir,
                       const QString& buildPath);

// The first of the candidates that exists (empty when none does), its factory (null when it could
// not be loaded or has none) and, without a factory, why not: a text naming the module as `what`
// ("media engine") and giving its path and the loader's error.
struct Resolved {
    QString path;
    QFunctionPointer factory = nullptr;
    QString failure;
};
Resolved resolve(const QStringList& candidates, const char* factoryName, const QString& what);

// The failure text for a module found at `path` that gave no engine, and why.
QString cannotLoad(const QString& what, const QString& path, const QString& why);

// What the first of the candidates that exists made: the engine, or null with why not.
template <class Engine> struct Made {
    std::unique_ptr<Engine> engine;
    QString path;
    QString failure;
};

// Loads the module and calls its factory, which Engine names as `factoryName` and types as
// `Factory`. The caller owns the engine.
template <class Engine> Made<Engine> make(const QStringList& candidates, const QString& what) {
    Resolved resolved = resolve(candidates, Engine::factoryName, what);
    Made<Engine> made{nullptr, std::move(resolved.path), std::move(resolved.failure)};
    if (!resolved.factory)
        return made;
    made.engine.reset(reinterpret_cast<typename Engine::Factory>(resolved.factory)());
    if (!made.engine)
        made.failure = cannotLoad(what, made.path, QStringLiteral("it made no engine"));
    return made;
}

} // namespace SharedModule
