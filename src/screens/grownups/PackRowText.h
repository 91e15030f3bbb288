#pragma once

#include "platform/packs/PackStatus.h"

#include <QLocale>
#include <QString>

// The line a grown-up reads for one pack: its name, then how it stands on this computer.
QString packRowText(const QString& packName, const PackStatus& status, const QLocale& locale);

// A number of bytes as a person reads it ("12.3 MB").
QString byteCountText(qint64 bytes, const QLocale& locale);
