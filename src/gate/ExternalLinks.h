#pragma once

#include <QString>

// The links that leave the application; each opens only once the parental gate has been passed.
inline const QString facebookPageURL = QStringLiteral("https://www.facebook.com/KelMusicalStory");
inline const QString newPartOutNowURL = QStringLiteral("https://kel.example.org/new-part");
