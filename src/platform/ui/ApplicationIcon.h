#pragma once

#include <QIcon>
#include <QString>

class Bundle;

// Kel's icon: the one the installed icon theme has under the desktop entry's name, so that the
// window matches its launcher, or else the picture the bundle carries (a tree run from where it
// was built, a theme that lacks it). Main thread only.
QIcon applicationIcon(const QString& desktopEntry, const Bundle& bundle);
