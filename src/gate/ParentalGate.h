#pragma once

#include <QString>

#include <functional>
#include <memory>

class AppDelegate;
class UIAlertControllerParentalGate;
class ViewController;

// One asking of the parental gate: it picks one of three arithmetic questions and judges the
// answer. A right answer lifts the gate, through the application delegate's shared flag, for the
// rest of the run; the links read that flag.
class ParentalGate {
public:
    // Takes the application's delegate; stops the application when it is not the AppDelegate.
    ParentalGate();

    // Replaces the question with one of the three, each as likely as the others.
    void generateQuestion();

    // Judges `answer` against the question whose identifier the alert carries, sets the shared
    // flag, and presents the result alert from `presenter`. It opens nothing and asks nothing.
    // `whenResultClosed`, if given, runs after either button of the result alert has closed it,
    // for an asker that waits on the outcome (the kiosk's close) rather than on a later press.
    void checkAnswer(const UIAlertControllerParentalGate& alert, qint64 answer,
                     ViewController& presenter, std::function<void()> whenResultClosed = {});

    QString pgQuestion;
    qint64 pgTag = 0;
    std::shared_ptr<AppDelegate> appDelegate;
};
