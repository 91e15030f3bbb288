#pragma once

#include <QLoggingCategory>

// Diagnostics of progress reporting (misused observers), on standard error; never console lines.
Q_DECLARE_LOGGING_CATEGORY(kelProgress)
