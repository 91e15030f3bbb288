/*
 * Defines the kel.progress category, with debug messages off by default.
 */
#include "platform/foundation/ProgressLogging.h"

Q_LOGGING_CATEGORY(kelProgress, "kel.progress", QtInfoMsg)
