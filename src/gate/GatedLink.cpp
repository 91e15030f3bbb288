#include "gate/GatedLink.h"

#include "gate/AnswerReader.h"
#include "gate/ParentalGate.h"
#include "gate/UIAlertControllerParentalGate.h"
#include "platform/foundation/Console.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"

#include <QPointer>
#include <QUrl>

namespace {
// The OK step of a question alert. The screen and the alert are held weakly: an alert that is
// never answered (its window closed first) must not keep itself, or its screen, alive.
void answerQuestion(const std::weak_ptr<ViewController>& weakPresenter,
                    const QPointer<TextField>& answerField,
                    const std::shared_ptr<ParentalGate>& gate,
                    const std::weak_ptr<UIAlertControllerParentalGate>& weakAlert,
                    const std::function<void()>& whenJudged) {
    Console::print(QStringLiteral("Ok Button Pressed"));
    const qint64 answer = readAnswer(answerField ? answerField->text() : QString());
    const auto presenter = weakPresenter.lock();
    const auto alert = weakAlert.lock();
    if (presenter && alert)
        gate->checkAnswer(*alert, answer, *presenter, whenJudged);
}
} // namespace

void GatedLink::presentParentalGate(ViewController& presenter, std::function<void()> whenJudged) {
    auto gate = std::make_shared<ParentalGate>();
    gate->generateQuestion();
    auto alert = AlertController::alertControllerWithTitle<UIAlertControllerParentalGate>(
        gate->pgQuestion, QStringLiteral(""), AlertController::Style::Alert);
    alert->tag = gate->pgTag;

    // Filled when the field is added below, before the alert can be answered.
    auto answerField = std::make_shared<QPointer<TextField>>();
    auto ok = AlertAction::actionWithTitle(
        QStringLiteral("OK"), AlertAction::Style::Default,
        [weakPresenter = presenter.weak_from_this(), answerField, gate,
         weakAlert = std::weak_ptr<UIAlertControllerParentalGate>(alert),
         whenJudged = std::move(whenJudged)] {
            answerQuestion(weakPresenter, *answerField, gate, weakAlert, whenJudged);
        });
    auto cancel =
        AlertAction::actionWithTitle(QStringLiteral("Cancel"), AlertAction::Style::Cancel, [] {
            Console::print(QStringLiteral("Cancel Button Pressed"));
        });
    alert->addAction(ok);
    alert->addAction(cancel);
    alert->addTextFieldWithConfigurationHandler([answerField](TextField* field) {
        *answerField = field;
        field->setPlaceholder(QStringLiteral("Enter your answer"));
    });
    presenter.presentViewController(alert, true, nullptr);
}

void GatedLink::open(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    // The links are constants of the application: one that is not a well-formed https URL is a
    // programming error.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        qFatal("GatedLink: '%s' is not a well-formed https URL", qPrintable(link));
    Application::shared().openURL(url, {}, nullptr);
}
