/*
 * Turns a scene file into a controller with its view wired up. loadScene() reads the widget tree,
 * finds the controller class the top widget names, connects the outlets, then the buttons, and
 * hands the view over last; the first fault ends it with an error and no controller. A later click
 * runs the action, then pushes or pops on the window's stack, and a push loads its target afresh
 * through instantiateViewController(). The folder path is the only state, so the click handlers
 * can carry a copy of the Storyboard.
 */
#include "platform/ui/Storyboard.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PlainName.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScaledStyleSheet.h"
#include "platform/ui/SceneReader.h"
#include "platform/ui/UiLogging.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerClass.h"
#include "platform/ui/Window.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <cstdlib>

namespace {
const char* const controllerClassProperty = "controllerClass";
const char* const actionProperty = "action";
const char* const segueProperty = "segue";
const char* const unwindProperty = "unwind";

// Qt's internal children, such as a scroll area's qt_scrollarea_viewport, turn up in
// findChildren() as well and must not be taken for outlets.
bool isOutletName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('_')) &&
           !name.startsWith(QLatin1String("qt_"));
}

// An unnamed button is told by its text, so that an error line still points to it.
QString describe(const QAbstractButton* button) {
    return button->objectName().isEmpty() ? QStringLiteral("button \"%1\"").arg(button->text())
                                          : QStringLiteral("button '%1'").arg(button->objectName());
}

// Does nothing once the controller is gone. The target is loaded only now, at the click, so a
// target file that exists but does not load stops the application here and not when the source
// scene was loaded.
void pushScene(const std::weak_ptr<ViewController>& weakSource, const Storyboard& storyboard,
               const QString& target) {
    auto source = weakSource.lock();
    if (!source)
        return;
    Window* window = source->window();
    if (!window) {
        qCWarning(kelUi, "%s is in no window; no segue to %s", qPrintable(source->className()),
                  qPrintable(target));
        return;
    }
    window->pushViewController(storyboard.instantiateViewController(target));
}

void unwindScene(const std::weak_ptr<ViewController>& weakSource) {
    auto source = weakSource.lock();
    if (!source)
        return;
    Window* window = source->window();
    // The action of the same click runs first and may already have changed the stack; popping then
    // would take off another scene than this one.
    if (!window || window->topViewController() != source) {
        qCWarning(kelUi, "%s is not the top scene of a window; nothing to unwind",
                  qPrintable(source->className()));
        return;
    }
    window->popViewController();
}
} // namespace

Storyboard Storyboard::mainStoryboard() {
    return Storyboard(Bundle::mainBundle().bundlePath() + QStringLiteral("/storyboards"));
}

Storyboard::Storyboard(QString directory)
    : m_directory(std::move(directory)) {}

QStringList Storyboard::sceneNames() const {
    QStringList names;
    const QStringList files =
        QDir(m_directory).entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name);
    // Drops the ".ui": "Home.ui" becomes "Home".
    for (const QString& file : files)
        names << file.chopped(3);
    return names;
}

bool Storyboard::hasScene(const QString& scene) const {
    // scenePath() joins the name to the folder unchecked, so its callers test isPlainName() before
    // they touch the file.
    return isPlainName(scene) && QFile::exists(scenePath(scene));
}

QString Storyboard::scenePath(const QString& scene) const {
    return QDir(m_directory).filePath(scene + QStringLiteral(".ui"));
}

QString Storyboard::styleSheet() const {
    QFile file(QDir(m_directory).filePath(QStringLiteral("Storyboard.qss")));
    // A missing sheet gives an empty string, and the scene loads with its own styles alone.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

Storyboard::Instantiation Storyboard::loadScene(const QString& scene) const {
    const auto failure = [&scene](const QString& why) {
        return Instantiation{nullptr, QStringLiteral("scene %1: %2").arg(scene, why)};
    };
    QFile file(scenePath(scene));
    if (!isPlainName(scene) || !file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("no such scene in %1").arg(m_directory));

    SceneReader reader(file.readAll());
    // Owned here until the end, so each failure return below deletes the whole widget tree. The
    // controller is declared later and so lets go of its outlets before the widgets die.
    std::unique_ptr<QWidget> view = reader.read();
    if (!view)
        return failure(reader.errorString());

    const QString className = view->property(controllerClassProperty).toString();
    if (className.isEmpty())
        return failure(QStringLiteral("its top widget names no controller class (property %1)")
                           .arg(QLatin1String(controllerClassProperty)));
    const ViewControllerClass* controllerClass = ViewControllerClass::named(className);
    if (!controllerClass)
        return failure(QStringLiteral("unknown controller class '%1'").arg(className));
    std::shared_ptr<ViewController> controller = controllerClass->create();

    // findChildren() searches all depths but leaves out the view itself, so the top widget's name
    // is never looked up as an outlet.
    for (QWidget* widget : view->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (!isOutletName(name))
            continue;
        if (!controllerClass->hasOutlet(name))
            return failure(QStringLiteral("unknown outlet '%1' of %2").arg(name, className));
        if (const auto error = controllerClass->connectOutlet(*controller, name, widget))
            return failure(*error);
    }
    // Goes by type and not by name: a button that is no outlet is still connected.
    for (QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
        if (const auto error = connectButton(controller, *controllerClass, button))
            return failure(*error);
    }
    // The scene's own sheet comes second, so that its rules win over equally specific shared ones.
    ScaledStyleSheet::install(view.get(), styleSheet() + view->styleSheet());
    // Nothing after this can fail, so ownership of the view is given up only here.
    controller->setStoryboardView(view.release());
    return Instantiation{controller, QString()};
}

QList<Button*> Storyboard::buttonsSending(QWidget* view, const QString& action) {
    QList<Button*> buttons = view->findChildren<Button*>();
    // A button without the property reads as an empty string and so never matches a non-empty
    // action.
    buttons.removeIf([&action](const Button* button) {
        return button->property(actionProperty).toString() != action;
    });
    return buttons;
}

bool Storyboard::isUnwindButton(const QAbstractButton& button) {
    return button.property(unwindProperty).toBool();
}

std::optional<QString> Storyboard::connectButton(const std::shared_ptr<ViewController>& controller,
                                                 const ViewControllerClass& controllerClass,
                                                 QAbstractButton* button) const {
    // Unset properties read as empty or false. A plain checkbox therefore leaves at the first
    // test, and the demand for a Button applies only to those that carry one of the three.
    const QString action = button->property(actionProperty).toString();
    const QString target = button->property(segueProperty).toString();
    const bool unwind = button->property(unwindProperty).toBool();
    if (action.isEmpty() && target.isEmpty() && !unwind)
        return std::nullopt;
    auto* sender = qobject_cast<Button*>(button);
    if (!sender)
        return QStringLiteral("%1 has an action or a segue but is a %2, not a Button")
            .arg(describe(button), QString::fromLatin1(button->metaObject()->className()));
    if (!target.isEmpty() && unwind)
        return QStringLiteral("%1 has both a segue and an unwind").arg(describe(button));
    if (!action.isEmpty() && !controllerClass.hasAction(action))
        return QStringLiteral("unknown action '%1' of %2").arg(action, controllerClass.name());
    // Only the file's existence is tested. Loading the target here would never end for two scenes
    // with segues to each other.
    if (!target.isEmpty() && !hasScene(target))
        return QStringLiteral("%1 has a segue to unknown scene '%2'").arg(describe(button), target);

    // A shared pointer in the handlers would keep the controller alive as long as its button. The
    // class is captured by reference and must outlive the button.
    std::weak_ptr<ViewController> weakController = controller;
    // Connections made in this order run in this order: the action, then the navigation.
    if (!action.isEmpty())
        QObject::connect(sender, &Button::clicked, sender,
                         [weakController, &controllerClass, action, sender] {
                             // The locked pointer also keeps the controller alive until the action
                             // returns.
                             if (auto receiver = weakController.lock())
                                 controllerClass.sendAction(*receiver, action, sender);
                         });
    if (!target.isEmpty())
        QObject::connect(sender, &Button::clicked, sender,
                         [weakController, storyboard = *this, target] {
                             pushScene(weakController, storyboard, target);
                         });
    if (unwind)
        QObject::connect(sender, &Button::clicked, sender,
                         [weakController] { unwindScene(weakController); });
    return std::nullopt;
}

// Callers need no null check: a failed load does not return.
std::shared_ptr<ViewController> Storyboard::instantiateViewController(const QString& scene) const {
    Instantiation loaded = loadScene(scene);
    if (!loaded.controller) {
        qFatal("%s", qPrintable(loaded.error));
        std::abort(); // qFatal does not return, but is not declared so
    }
    return loaded.controller;
}
