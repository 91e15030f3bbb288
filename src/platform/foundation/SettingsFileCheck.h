#pragma once

#include <QByteArray>

// Whether the bytes of a settings file are something Kel could have written. QSettings reads
// almost anything without complaint (binary garbage, text that is not INI, a cut-off line all come
// back as "no error" with the keys it could make out) and silently drops what it did not
// understand at the next write, so the store judges the file here first: NUL bytes, text that is
// not UTF-8, or any line that is not INI (blank, a comment, a [section] or key=value) mean damage.
namespace SettingsFileCheck {

bool looksDamaged(const QByteArray& contents);

} // namespace SettingsFileCheck
