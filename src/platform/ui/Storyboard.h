#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QAbstractButton;
class QWidget;
class Button;
class ViewController;
class ViewControllerClass;

// The application's scenes: one Qt Designer file `<scene>.ui` per scene in one folder (the main
// bundle's `storyboards`), loaded at run time. What binds a scene to its controller:
//
// - the top widget names the controller class in its dynamic property `controllerClass`;
// - every other widget whose object name does not start with `_` (or Qt's own `qt_`) is an
//   outlet of that name;
// - a Button may carry the dynamic properties `action` (an action name, "playChapter:"),
//   `segue` (the scene to push on the window's navigation stack) or `unwind` (true: take this
//   scene off it again); its `tag` is a property of its own.
//
// Names the class does not know stop the loading with one line naming the scene and the name.
// `Storyboard.qss` beside the scenes, when present, styles every scene, its lengths in px grown
// with the window (ScaledStyleSheet).
class Storyboard {
public:
    struct Instantiation {
        std::shared_ptr<ViewController> controller; // null when the scene did not load
        QString error;                              // then, why, in one line
    };

    static Storyboard mainStoryboard();
    explicit Storyboard(QString directory);

    const QString& directory() const { return m_directory; }
    QStringList sceneNames() const;
    bool hasScene(const QString& scene) const;

    // A fresh controller of the scene's class, its view loaded from the scene and its outlets,
    // actions and segues connected; `viewDidLoad` runs when its view is first asked for.
    Instantiation loadScene(const QString& scene) const;
    // The same for scenes that are part of the program: one that does not load stops the
    // application with the reason.
    std::shared_ptr<ViewController> instantiateViewController(const QString& scene) const;

    // The buttons of a loaded scene's view that send this action, in the scene's order.
    static QList<Button*> buttonsSending(QWidget* view, const QString& action);
    // Whether the button takes its scene off the navigation stack: the scene's back button.
    static bool isUnwindButton(const QAbstractButton& button);

private:
    QString scenePath(const QString& scene) const;
    QString styleSheet() const;
    std::optional<QString> connectButton(const std::shared_ptr<ViewController>& controller,
                                         const ViewControllerClass& controllerClass,
                                         QAbstractButton* button) const;

    QString m_directory;
};
