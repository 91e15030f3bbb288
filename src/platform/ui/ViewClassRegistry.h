#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <map>

// The view classes that storyboards may name beyond Qt's own widgets: the platform's controls,
// and the application's custom views (registered at start-up).
class ViewClassRegistry {
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;

    template <class T> static void registerClass(const QString& name) {
        static_assert(std::is_base_of_v<QWidget, T>, "a view class");
        classes()[name] = [](QWidget* parent) { return new T(parent); };
    }

    static bool contains(const QString& name);
    // A new view of that class, or null for a name not registered.
    static QWidget* create(const QString& name, QWidget* parent);

private:
    static std::map<QString, Factory>& classes();
};
