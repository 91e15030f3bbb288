#pragma once

// Registers every class that the application loop and the storyboards create by name: the
// application delegate, with the kiosk's gated close, and the screens.
void registerApplicationClasses();
