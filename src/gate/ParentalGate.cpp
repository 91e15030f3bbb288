/*
 * Draws one arithmetic question from a fixed table and judges a typed answer against it. The
 * question's tag links the two steps: generateQuestion puts it in pgTag, the asker copies it onto
 * the alert, and checkAnswer finds the expected answer by the alert's tag. The verdict reaches the
 * delegate's shared flag before the result alert is presented, so a callback run when that alert
 * closes reads a settled flag.
 */
#include "gate/ParentalGate.h"

#include "app/AppDelegate.h"
#include "gate/UIAlertControllerParentalGate.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Random.h"

#include <array>

namespace {
struct Question {
    qint64 tag;
    const char16_t* text;
    qint64 expectedAnswer;
};

// Indexed by the random draw.
constexpr std::array<Question, 3> questions = {{
    {7771, u"PARENTAL GATE: 16 x 4 = ?", 64},
    {7772, u"PARENTAL GATE: 65 - 18 = ?", 47},
    {7773, u"PARENTAL GATE: 38 + 94 = ?", 132},
}};

// A tag that names no question, as on an alert whose tag was never set, makes every answer wrong.
bool isExpectedAnswer(qint64 tag, qint64 answer) {
    for (const Question& question : questions) {
        if (question.tag == tag)
            return question.expectedAnswer == answer;
    }
    return false;
}

// Both buttons call whenClosed, so the asker hears of either way of closing; it may be empty,
// hence the test before each call.
std::shared_ptr<AlertController> resultAlert(bool right, const std::function<void()>& whenClosed) {
    auto alert = AlertController::alertControllerWithTitle(
        right ? QStringLiteral("Parental Gate Disabled")
              : QStringLiteral("Parental Gate Remains Active"),
        right ? QStringLiteral("You now have full access to the App")
              : QStringLiteral("Sorry you entered the wrong answer"),
        AlertController::Style::Alert);
    alert->addAction(AlertAction::actionWithTitle(
        QStringLiteral("Cancel"), AlertAction::Style::Cancel, [whenClosed] {
            Console::print(QStringLiteral("you have pressed the Cancel button"));
            if (whenClosed)
                whenClosed();
        }));
    alert->addAction(AlertAction::actionWithTitle(
        QStringLiteral("OK"), AlertAction::Style::Default, [whenClosed] {
            Console::print(QStringLiteral("you have pressed OK button"));
            if (whenClosed)
                whenClosed();
        }));
    return alert;
}
} // namespace

ParentalGate::ParentalGate()
    : appDelegate(AppDelegate::requireShared("ParentalGate")) {}

void ParentalGate::generateQuestion() {
    // The bound comes from the table's own size, so a question added there is drawn too.
    const Question& question = questions.at(Random::uniform(quint32(questions.size())));
    pgQuestion = QString::fromUtf16(question.text);
    pgTag = question.tag;
}

void ParentalGate::checkAnswer(const UIAlertControllerParentalGate& alert, qint64 answer,
                               ViewController& presenter, std::function<void()> whenResultClosed) {
    const bool right = isExpectedAnswer(alert.tag, answer);
    // A wrong answer writes true rather than leaving the flag alone. For tag 7772, 47 clears it,
    // while 46, or the 0 that unreadable text gives, sets it.
    appDelegate->parentalGateEnabled = !right;
    presenter.presentViewController(resultAlert(right, whenResultClosed), true, nullptr);
}
