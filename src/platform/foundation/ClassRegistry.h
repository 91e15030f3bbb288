#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>

// Creates objects of a family from their class names, as storyboards and the application loop
// name them. Classes register explicitly at start-up.
template <class Base> class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<Base>()>;

    template <class T> static void registerClass(const QString& name) {
        registerFactory(name, [] { return std::make_shared<T>(); });
    }
    // For a class whose objects need more than a default construction.
    static void registerFactory(const QString& name, Factory factory) {
        factories()[name] = std::move(factory);
    }
    static bool contains(const QString& name) { return factories().count(name) != 0; }
    static std::shared_ptr<Base> create(const QString& name) {
        const auto found = factories().find(name);
        return found == factories().end() ? nullptr : found->second();
    }

private:
    static std::map<QString, Factory>& factories() {
        static std::map<QString, Factory> registered;
        return registered;
    }
};
