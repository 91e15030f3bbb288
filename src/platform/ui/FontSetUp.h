#pragma once

// Fonts are set up on their first use in a process: fontconfig reads its configuration and
// caches, and Qt lists the fonts it finds (some 10 ms). The launch screen draws no font, so that
// first use can come while it holds, on a pool thread, with the main thread asleep; the fonts'
// database and fallbacks are shared by every thread (their lookups lock), so the first scene finds
// them ready.
class FontSetUp {
public:
    // Once the launch screen is painted, on the main thread.
    static void startInTheBackground();
};
