#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a check of one tag's installed files found and mended (PackCheck).
struct PackCheckResult {
    QString tag;
    // The installed version checked; empty when no version was installed.
    QString version;
    // The files read back, in the manifest's order.
    QStringList checked;
    // Of those, the ones that did not match the manifest.
    QStringList damaged;
    // Of the damaged, the ones fetched again and in place, good, now.
    QStringList repaired;
    // Why the check could not be made (NotInstalled: no installed version, or a name it does not
    // have; NetworkUnavailable: the network module could not be loaded) or why a damaged file
    // could not be repaired.
    std::optional<Error> error;

    bool wasDamaged(const QString& name) const { return damaged.contains(name); }
    bool wasRepaired(const QString& name) const { return repaired.contains(name); }
    // Every file checked is good now.
    bool isWhole() const { return !error && damaged.size() == repaired.size(); }
};
