#pragma once

// Registers every class that the application loop and the storyboards create by name.
void registerApplicationClasses();
