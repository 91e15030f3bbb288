#pragma once

#include <QPointer>
#include <QString>

// Stops the application: a screen read an outlet that its scene did not connect.
[[noreturn]] void stopForUnconnectedOutlet(const QString& owner, const QString& outlet);

// A weak reference from a controller to a view of its scene, set by the storyboard by name.
// Reading it through -> or * when the scene did not connect it (or its view has gone) is a
// programming error that stops the application, naming the class and the outlet; `get()` is the
// plain weak read.
template <class T> class Outlet {
public:
    T* operator->() const { return &require(); }
    T& operator*() const { return require(); }
    T* get() const { return m_view.data(); }

private:
    friend class ViewControllerClass;

    T& require() const {
        if (!m_view)
            stopForUnconnectedOutlet(m_owner, m_name);
        return *m_view;
    }

    QPointer<T> m_view;
    QString m_owner;
    QString m_name;
};
