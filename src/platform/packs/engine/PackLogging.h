#pragma once

#include <QLoggingCategory>

// Diagnostics of content packs, on standard error; never console lines.
// Information and up by default; QT_LOGGING_RULES=kel.packs.debug=true adds each request.
Q_DECLARE_LOGGING_CATEGORY(kelPacks)
