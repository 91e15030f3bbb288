#include "platform/foundation/ProgressLogging.h"

Q_LOGGING_CATEGORY(lcProgress, "kel.progress", QtInfoMsg)
