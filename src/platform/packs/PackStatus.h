#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What the cache holds of one pack tag, and how its fetch stands, at one moment.
struct PackStatus {
    QString tag;
    // The version that serves, and when it was installed; none while none is installed.
    std::optional<QString> installedVersion;
    std::optional<QDateTime> installedAt;
    // Everything the tag's folder keeps, the installed version and any other.
    qint64 bytesOnDisk = 0;
    // The family removed the pack while a request held a version: it goes once let go.
    bool removalPending = false;
    // While a fetch of the tag runs: how far it has got, and the version it brings once its
    // manifest has come.
    std::optional<double> fetchFraction;
    std::optional<QString> fetchingVersion;

    bool isFetching() const { return fetchFraction.has_value(); }
    // A version other than the installed one is being fetched behind it.
    bool isNewerVersionOnTheWay() const {
        return installedVersion && fetchingVersion && *fetchingVersion != *installedVersion;
    }
};
