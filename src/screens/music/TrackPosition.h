#pragma once

#include <QString>

// The elapsed position of a track as the position label shows it, "mm:ss": the seconds truncated
// toward zero, then minutes and seconds with at least two digits each. Minutes are not limited to
// 59: 100 minutes read "100:00".
QString trackPositionText(double seconds);
