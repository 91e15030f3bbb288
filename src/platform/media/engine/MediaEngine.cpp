#include "platform/media/engine/MediaEngine.h"

// The interfaces' destructors, here so that each side of the module has them once: the
// application and the module each link this floor.
MediaEngine::~MediaEngine() = default;
VideoFrames::~VideoFrames() = default;
VideoPlayback::~VideoPlayback() = default;
AudioPlayback::~AudioPlayback() = default;
