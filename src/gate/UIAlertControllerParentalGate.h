#pragma once

#include "platform/ui/AlertController.h"

// The parental gate's question alert: it carries the identifier of the question it shows from the
// moment the question is asked to the moment the answer is judged.
class UIAlertControllerParentalGate : public AlertController {
public:
    qint64 tag = 0;
};
