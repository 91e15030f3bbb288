#pragma once

#include "platform/foundation/Error.h"

#include <QString>

// The errors a content-pack request ends with: one domain, one integer code per kind of failure.
// 4992 and 4994 are the codes callers test for (out of space; unknown tag); the others tell the
// kinds of network, server and integrity failure apart for diagnostics.
namespace OnDemandResourceErrors {

inline const QString domain = QStringLiteral("KelOnDemandResourceErrorDomain");

enum Code : qint64 {
    // Free space is short of the bytes still to fetch, or the disk filled during the fetch.
    OutOfSpace = 4992,
    // The content server has no pack of that tag (its manifest is not there), or the request
    // does not name exactly one tag that is a plain name.
    UnknownTag = 4994,
    // The server could not be reached, or a transfer broke off and its retries ran out.
    NetworkUnavailable = 4995,
    // No byte arrived for the stall timeout, on every attempt.
    TransferStalled = 4996,
    // The server answered with a status that is neither the file nor a passing fault.
    ServerFailure = 4997,
    // A file differs from its manifest entry in size or SHA-256.
    IntegrityFailure = 4998,
    // The manifest is not valid JSON, not format 1, for another tag, or names something that is
    // not a plain file name, or gives a negative or absurd size or a malformed SHA-256.
    InvalidManifest = 4999,
    // A redirect from https to plain http, or more redirects than a few.
    UnsafeRedirect = 5000,
    // The cache folder could not be written, read or renamed (other than running out of space).
    StorageFailure = 5001,
    // The content URL is not file:, http: or https:.
    UnsupportedContentURL = 5002,
    // Another process held the pack's lock for longer than the fetch waits (it may be stopped);
    // nothing was installed meanwhile.
    CacheBusy = 5003,
    // A check of installed files found no installed version of the tag, or one without such a
    // file.
    NotInstalled = 5004,
};

inline Error makeError(Code code, const QString& description) {
    return Error(domain, code, description);
}

} // namespace OnDemandResourceErrors
