#pragma once

#include <QVariantMap>

#include <memory>

class Application;
class Window;

// What the application loop calls on the delegate it creates from its class name. The life-cycle
// operations do nothing unless a delegate overrides them.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual std::shared_ptr<Window> window() const = 0;
    virtual void setWindow(std::shared_ptr<Window> window) = 0;

    virtual bool applicationDidFinishLaunchingWithOptions(Application&, const QVariantMap&) {
        return true;
    }
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
};
