#pragma once

#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class ApplicationDelegate;
struct CommandLine;

// The running application: its delegate, and the door to the desktop for URLs.
class Application {
public:
    using URLOpener = std::function<bool(const QUrl& url)>;

    static Application& shared();

    std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);

    // Hands the URL to the desktop's handler for its scheme; never runs a shell.
    void openURL(const QUrl& url, const QVariantMap& options,
                 const std::function<void(bool success)>& completion);

    // Tests record opened URLs instead of launching a browser; empty restores the desktop.
    void setURLOpener(URLOpener opener);

private:
    Application() = default;

    std::shared_ptr<ApplicationDelegate> m_delegate;
    URLOpener m_opener;
};

// Runs the application: parses the command line, creates the delegate from its registered class
// name, shows the launch screen while launching finishes, then the first scene, then the event
// loop. Returns the event loop's result; exits the process on a bad command line or bundle.
// `takeCommandLine` (if any) is given the options once they are parsed, before anything launches:
// the program entry hands on what they configure.
int applicationMain(int argc, char** argv, const QString& delegateClassName,
                    const std::function<void(const CommandLine&)>& takeCommandLine = {});
