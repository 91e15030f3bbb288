#pragma once

#include <QLoggingCategory>

// The module's own object for the media layer's category, "kel.media": the module shares no
// symbol with the application.
Q_DECLARE_LOGGING_CATEGORY(kelMediaBackend)
