#pragma once

#include <QString>

// The number an adult typed as the parental gate's answer. A text holds a number when it has an
// ASCII digit and no line break, and reads whole as one optional "+" or "-" followed by ASCII
// digits (leading zeros allowed) within the signed 64-bit range. Every other text, whatever it
// holds, reads as 0, which no question expects.
qint64 readAnswer(const QString& text);
