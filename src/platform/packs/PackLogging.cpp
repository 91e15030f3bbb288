/*
 * Debug messages in this category stay off unless logging rules enable them.
 */
#include "platform/packs/PackLogging.h"

Q_LOGGING_CATEGORY(kelPacks, "kel.packs", QtInfoMsg)
