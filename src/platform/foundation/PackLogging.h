#pragma once

#include <QLoggingCategory>

// Diagnostics of content packs and their progress, on standard error; never console lines.
Q_DECLARE_LOGGING_CATEGORY(lcPacks)
