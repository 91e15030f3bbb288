/*
 * Defines the kel.packs category, with debug messages off by default.
 */
#include "platform/foundation/PackLogging.h"

Q_LOGGING_CATEGORY(lcPacks, "kel.packs", QtInfoMsg)
