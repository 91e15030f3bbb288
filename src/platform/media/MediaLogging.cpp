/*
 * Defines the media layer's logging category, which filter rules address as "kel.media".
 */
#include "platform/media/MediaLogging.h"

Q_LOGGING_CATEGORY(kelMedia, "kel.media")
