#pragma once

#include "platform/packs/engine/PackCheckResult.h"
#include "platform/packs/engine/PackFetchPriority.h"
#include "platform/packs/engine/PackFetchRun.h"
#include "platform/packs/engine/PackFetchSettings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The download thread's ways to content servers for one run of that thread (its connections),
// and the fetches and checks that use them. Made by the network module (PackNetworkEngine);
// lives on the download thread and goes after every run it made.
class PackNetworkSession {
public:
    virtual ~PackNetworkSession();

    // A fetch of the tag, not yet started. `whenServedLetGo` is called once a version it served
    // its waiters is no longer held by them; `finished` once every waiter has been told.
    virtual std::unique_ptr<PackFetchRun>
    makeFetch(const QString& tag, const PackFetchSettings& settings, PackFetchPriority priority,
              std::function<void()> whenServedLetGo, std::function<void()> finished) = 0;

    // A check of the tag's installed files named (all of them when `names` is empty), not yet
    // started; `finished` is called once with what it found and mended.
    virtual std::unique_ptr<PackNetworkRun>
    makeCheck(const QString& tag, const PackFetchSettings& settings, const QStringList& names,
              std::function<void(const PackCheckResult& result)> finished) = 0;
};
