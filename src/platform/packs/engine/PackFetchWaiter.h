#pragma once

#include "platform/foundation/Error.h"
#include "platform/packs/engine/PackStore.h"

#include <functional>
#include <variant>

// The installed folder, held for the waiters, or the error.
using PackFetchOutcome = std::variant<PackStore::Served, Error>;

// One request waiting on a fetch. Every call is made on the download thread, by the code of the
// side that made it (plain callbacks, not signals: they cross the network module's boundary).
struct PackFetchWaiter {
    // How far the fetch has got, 0.0 to 1.0, never falling.
    std::function<void(double fraction)> progressed;
    std::function<void(const PackFetchOutcome& outcome)> finish;
    // Called instead when the fetch goes without ending (the application is quitting), on the
    // thread that stops the download thread.
    std::function<void()> abandon;
};
