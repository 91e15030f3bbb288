#pragma once

#include <chrono>

// How long a content-pack screen waits before it fetches again by itself after a failed fetch:
// `first` after the first failure, twice as long after each further one in a row, never longer
// than `longest`. A screen is given its pauses; tests give short ones.
struct FetchRetryPauses {
    std::chrono::milliseconds first{5'000};
    std::chrono::milliseconds longest{300'000};
};

// The pause after `failuresInARow` failures (1 for the first). Pure.
std::chrono::milliseconds fetchRetryPause(const FetchRetryPauses& pauses, int failuresInARow);
