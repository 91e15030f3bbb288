#pragma once

#include <QVariantMap>

#include <memory>

class Application;
class Window;

// What the application loop calls on the delegate it creates from its class name.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual std::shared_ptr<Window> window() const = 0;
    virtual void setWindow(std::shared_ptr<Window> window) = 0;

    virtual bool applicationDidFinishLaunchingWithOptions(Application& application,
                                                          const QVariantMap& launchOptions) = 0;
    virtual void applicationWillResignActive(Application& application) = 0;
    virtual void applicationDidEnterBackground(Application& application) = 0;
    virtual void applicationWillEnterForeground(Application& application) = 0;
    virtual void applicationDidBecomeActive(Application& application) = 0;
    virtual void applicationWillTerminate(Application& application) = 0;
};
