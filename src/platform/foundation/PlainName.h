#pragma once

#include <QString>

// The one rule for a name that stands for a file directly inside a known folder (a bundle's
// resource, a storyboard's scene, a pack's file or tag): not empty and without a path separator,
// so that it can never reach another folder. Where a name comes from outside, a stricter rule
// builds on this one (PackManifest::isSafeFileName).
bool isPlainName(const QString& name);
