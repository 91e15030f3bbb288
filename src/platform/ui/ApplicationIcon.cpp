/*
 * Builds the icon from the desktop theme, with a bundled SVG as fallback.
 */
#include "platform/ui/ApplicationIcon.h"

#include "platform/foundation/Bundle.h"

QIcon applicationIcon(const QString& desktopEntry, const Bundle& bundle) {
    const QString name = bundle.objectForInfoDictionaryKey(QStringLiteral("KelIcon")).toString();
    // A picture that is not found gives an empty path and no fallback.
    const QString bundled = Bundle(bundle.bundlePath() + QStringLiteral("/images"))
                                .pathForResource(name, QStringLiteral("svg"))
                                .value_or(QString());
    return QIcon::fromTheme(desktopEntry, QIcon(bundled));
}
