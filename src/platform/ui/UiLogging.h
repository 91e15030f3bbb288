#pragma once

#include <QLoggingCategory>

// Diagnostics of the user-interface layer, on standard error, never among the console lines.
Q_DECLARE_LOGGING_CATEGORY(kelUi)
// The moments of a start on the monotonic clock, for the start-up benchmark; silent unless its
// debug messages are turned on (QT_LOGGING_RULES="kel.startup.debug=true").
Q_DECLARE_LOGGING_CATEGORY(kelStartup)
