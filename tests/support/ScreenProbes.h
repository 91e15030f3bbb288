#pragma once

#include "platform/ui/AlertAction.h"
#include "screens/FetchRetryPauses.h"

#include <QObject>
#include <QString>

#include <memory>

class AlertController;
class ContentPackViewController;
class HoldingHttpServer;
class QAbstractButton;
class QWidget;
class ViewController;
class WindowFixture;

// What the screen tests look for and wait on: buttons, transitions, alerts, the main queue that
// the screens' callbacks come through, and the fetch of a content-pack screen, held and ended.
namespace ScreenProbes {

// The first button below the view that shows this title; null if none does.
QAbstractButton* buttonTitled(QWidget* view, const QString& title);

// Whether a presentation's overlay is still fading or sliding.
bool transitionRunning(QWidget* overlay);

// Pauses no test outlasts: a screen given them fetches again only when a press asks it to.
inline const FetchRetryPauses pausesLongerThanAnyTest{std::chrono::hours(1), std::chrono::hours(1)};

// Runs the main queue up to this point: every block added before has run (a test failure if
// they do not run in time).
void flushMainQueue();

// The alert the screen presents, checked to be an alert with this title and message and one "OK"
// action of this style; null (and a test failure) if it is not.
std::shared_ptr<AlertController> presentedOKAlert(const ViewController& screen,
                                                  const QString& title, const QString& message,
                                                  AlertAction::Style okStyle);

// A server for the content packs that holds every request unanswered, in use from now on: a
// fetch begun while it lives stays under way until it is told to answer. Null (and a test
// failure) if it cannot listen.
std::unique_ptr<HoldingHttpServer> holdTheFetches();

// Lets a content-pack screen and what served it go once its test is done: ends its fetch (the
// server's held requests answered 404), drops the screen and its window, waits until nothing holds
// the screen, and serves the content from its real place again. The fetch keeps the screen alive
// until it has ended, and its end hides the bar, which lives in the window: so the window goes
// after the fetch.
void releaseContentPackScreen(std::shared_ptr<ContentPackViewController> screen,
                              std::unique_ptr<WindowFixture> stage,
                              std::unique_ptr<HoldingHttpServer> server);

// Counts the times a widget is shown from now on, so that a bar shown and hidden again between
// two looks at it is still seen to have been shown. Lives shorter than the widget.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* widget);
    int shows() const { return m_shows; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_shows = 0;
};

} // namespace ScreenProbes
