/*
 * Keeps the table of controller classes by name and carries out what a definition describes:
 * making a controller, connecting its outlets to views and sending it actions. The typed work is
 * done by the functions that Definition stores in the header; this code finds them by name and
 * calls them.
 */
#include "platform/ui/ViewControllerClass.h"

std::map<QString, ViewControllerClass>& ViewControllerClass::registry() {
    // A std::map keeps its elements in place, so pointers from named() and the reference inside a
    // Definition stay valid as more classes are added.
    static std::map<QString, ViewControllerClass> classes;
    return classes;
}

const ViewControllerClass* ViewControllerClass::named(const QString& name) {
    const auto found = registry().find(name);
    return found == registry().end() ? nullptr : &found->second;
}

std::shared_ptr<ViewController> ViewControllerClass::create() const {
    std::shared_ptr<ViewController> controller = m_factory();
    // Must come before the outlets are named: each copies className() as its owner.
    controller->setClassName(m_name);
    for (const auto& [outlet, entry] : m_outlets)
        entry.name(*controller);
    return controller;
}

QStringList ViewControllerClass::outletNames() const {
    QStringList names;
    for (const auto& [outlet, entry] : m_outlets)
        names << outlet;
    return names;
}

std::optional<QString> ViewControllerClass::connectOutlet(ViewController& controller,
                                                          const QString& outlet,
                                                          QWidget* view) const {
    // Throws std::out_of_range for an outlet that was not defined; hasOutlet tells beforehand.
    const OutletEntry& entry = m_outlets.at(outlet);
    if (entry.connect(controller, view))
        return std::nullopt;
    // The message reads the view's own class, so `view` must not be null.
    return QStringLiteral("outlet '%1' of %2 is a %3, not a %4")
        .arg(outlet, m_name, QString::fromLatin1(view->metaObject()->className()),
             QString::fromLatin1(entry.typeName));
}

QWidget* ViewControllerClass::outletView(const ViewController& controller,
                                         const QString& outlet) const {
    const auto found = m_outlets.find(outlet);
    return found == m_outlets.end() ? nullptr : found->second.read(controller);
}

void ViewControllerClass::sendAction(ViewController& controller, const QString& action,
                                     Button* sender) const {
    // Throws for an undefined action, as connectOutlet does for an outlet; hasAction tells
    // beforehand.
    m_actions.at(action)(controller, sender);
}
