#pragma once

#include "platform/packs/engine/PackFetchWaiter.h"
#include "platform/packs/engine/PackNetworkRun.h"

#include <QString>

#include <optional>
#include <vector>

// One fetch of one pack tag, for every request waiting on it (PackFetch, in the network module).
class PackFetchRun : public PackNetworkRun {
public:
    virtual void addWaiter(PackFetchWaiter waiter) = 0;
    // The waiters not yet told, for the worker to abandon when it drops the fetch unended.
    virtual std::vector<PackFetchWaiter> takeWaiters() = 0;

    // How far the fetch has got, 0.0 until its files start coming.
    virtual double fraction() const = 0;
    // The version it brings, once the manifest has come.
    virtual std::optional<QString> version() const = 0;
};
