#pragma once

#include "platform/foundation/Error.h"

#include <QString>

// Why the main bundle could not be loaded: one domain, one code per kind of failure. The
// description is one line that names the information file and the problem.
namespace BundleErrors {

inline const QString domain = QStringLiteral("KelBundleErrorDomain");

enum Code : qint64 {
    // Info.json is missing or cannot be read.
    InfoUnreadable = 1,
    // Info.json is not valid JSON.
    InfoNotJSON = 2,
    // Info.json is JSON but not an object.
    InfoNotObject = 3,
};

inline Error makeError(Code code, const QString& description) {
    return Error(domain, code, description);
}

} // namespace BundleErrors
