#include "platform/ui/UiLogging.h"

Q_LOGGING_CATEGORY(kelUi, "kel.ui")
