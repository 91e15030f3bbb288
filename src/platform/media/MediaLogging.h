#pragma once

#include <QLoggingCategory>

// Diagnostics of the media layer, on standard error, never among the console lines.
Q_DECLARE_LOGGING_CATEGORY(kelMedia)
