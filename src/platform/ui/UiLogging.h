#pragma once

#include <QLoggingCategory>

// Diagnostics of the user-interface layer, on standard error, never among the console lines.
Q_DECLARE_LOGGING_CATEGORY(kelUi)
