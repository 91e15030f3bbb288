#include "platform/packs/PackLogging.h"

Q_LOGGING_CATEGORY(lcPacks, "kel.packs", QtInfoMsg)
