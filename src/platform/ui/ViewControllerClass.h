#pragma once

#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class Button;

// The table through which storyboards know a controller class by name: how to make one, its
// outlets (name → Outlet member) and its actions (name → member function taking the pressed
// button). Each class defines its table once, explicitly, at start-up:
//
//     ViewControllerClass::define<MusicViewController>(QStringLiteral("MusicViewController"))
//         .outlet(QStringLiteral("stopButton"), &MusicViewController::stopButton)
//         .action(QStringLiteral("stopMusic:"), &MusicViewController::stopMusic);
class ViewControllerClass {
public:
    template <class C> class Definition {
    public:
        template <class T> Definition& outlet(const QString& name, Outlet<T> C::*member) {
            m_class.m_outlets[name] =
                OutletEntry{T::staticMetaObject.className(),
                            [member](ViewController& controller, QWidget* view) {
                                T* typed = qobject_cast<T*>(view);
                                if (!typed)
                                    return false;
                                (static_cast<C&>(controller).*member).m_view = typed;
                                return true;
                            },
                            [member](const ViewController& controller) -> QWidget* {
                                return (static_cast<const C&>(controller).*member).get();
                            },
                            [member, name](ViewController& controller) {
                                Outlet<T>& outlet = static_cast<C&>(controller).*member;
                                outlet.m_owner = controller.className();
                                outlet.m_name = name;
                            }};
            return *this;
        }

        Definition& action(const QString& name, void (C::*method)(Button* sender)) {
            m_class.m_actions[name] = [method](ViewController& controller, Button* sender) {
                (static_cast<C&>(controller).*method)(sender);
            };
            return *this;
        }

    private:
        friend class ViewControllerClass;
        explicit Definition(ViewControllerClass& definedClass)
            : m_class(definedClass) {}
        ViewControllerClass& m_class;
    };

    // Registers (or replaces) the class under that name; C must be default-constructible.
    template <class C> static Definition<C> define(const QString& name) {
        static_assert(std::is_base_of_v<ViewController, C>, "a controller class");
        ViewControllerClass& defined = registry()[name];
        defined = ViewControllerClass(name, [] { return std::make_shared<C>(); });
        return Definition<C>(defined);
    }

    static const ViewControllerClass* named(const QString& name);

    const QString& name() const { return m_name; }

    // A fresh controller of this class, its outlets named but not yet connected.
    std::shared_ptr<ViewController> create() const;

    QStringList outletNames() const;
    bool hasOutlet(const QString& name) const { return m_outlets.count(name) != 0; }
    bool hasAction(const QString& name) const { return m_actions.count(name) != 0; }

    // Connects the outlet to the view; a one-line error when the view is of the wrong class.
    std::optional<QString> connectOutlet(ViewController& controller, const QString& outlet,
                                         QWidget* view) const;
    // The view the outlet holds, or null.
    QWidget* outletView(const ViewController& controller, const QString& outlet) const;
    // Sends the action, with the button as its sender.
    void sendAction(ViewController& controller, const QString& action, Button* sender) const;

    ViewControllerClass() = default;

private:
    struct OutletEntry {
        const char* typeName;
        std::function<bool(ViewController&, QWidget*)> connect;
        std::function<QWidget*(const ViewController&)> read;
        std::function<void(ViewController&)> name;
    };
    using ActionEntry = std::function<void(ViewController&, Button*)>;
    using Factory = std::function<std::shared_ptr<ViewController>()>;

    ViewControllerClass(QString name, Factory factory)
        : m_name(std::move(name))
        , m_factory(std::move(factory)) {}

    static std::map<QString, ViewControllerClass>& registry();

    QString m_name;
    Factory m_factory;
    std::map<QString, OutletEntry> m_outlets;
    std::map<QString, ActionEntry> m_actions;
};
