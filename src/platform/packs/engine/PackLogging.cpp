/*
 * Holds the one definition of the category the header declares.
 */
#include "platform/packs/engine/PackLogging.h"

Q_LOGGING_CATEGORY(kelPacks, "kel.packs", QtInfoMsg)
