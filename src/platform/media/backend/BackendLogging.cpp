/*
 * Defines the logging category that the backend's warnings about playback and video frames go to.
 */
#include "platform/media/backend/BackendLogging.h"

Q_LOGGING_CATEGORY(kelMediaBackend, "kel.media")
