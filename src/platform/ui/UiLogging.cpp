/*
 * Defines two logging categories, the second enabled from info level up.
 */
#include "platform/ui/UiLogging.h"

Q_LOGGING_CATEGORY(kelUi, "kel.ui")
Q_LOGGING_CATEGORY(kelStartup, "kel.startup", QtInfoMsg)
