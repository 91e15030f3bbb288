/*
 * Keeps the window's geometry and maximised state as an INI file and reads them back. Saving and
 * loading share the same key names, so a change to one must be made for both. Loading takes the
 * four coordinates all together or not at all: one bad value gives up the whole placement, and the
 * caller gets nothing.
 */
#include "platform/ui/WindowStateFile.h"

#include "platform/ui/UiLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString geometryGroup = QStringLiteral("geometry");
const char* const coordinateKeys[] = {"x", "y", "width", "height"};
const QString maximisedKey = QStringLiteral("maximised");

// Coordinates beyond any screen are a damaged file, not a window.
constexpr int largestCoordinate = 1 << 20;

std::optional<int> readCoordinate(const QSettings& settings, const char* key) {
    bool ok = false;
    // A key that is absent gives an invalid variant, for which toInt clears `ok` just as it does
    // for text that is no number.
    const int value =
        settings.value(geometryGroup + QLatin1Char('/') + QLatin1String(key)).toInt(&ok);
    if (!ok || value < -largestCoordinate || value > largestCoordinate)
        return std::nullopt;
    return value;
}
} // namespace

QString WindowStateFile::defaultPath() {
    // The XDG rules: a relative XDG_STATE_HOME is to be ignored.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/Kel/window.conf"));
}

WindowStateFile::WindowStateFile(QString path)
    : m_path(std::move(path)) {}

std::optional<WindowPlacement> WindowStateFile::load() const {
    // No file is the ordinary case of a first start, so it is passed over without a warning.
    if (!QFileInfo(m_path).isFile())
        return std::nullopt;
    const QSettings settings(m_path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        qCWarning(kelUi, "window state %s is damaged; the window opens where it fits",
                  qPrintable(m_path));
        return std::nullopt;
    }
    int coordinates[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<int> value = readCoordinate(settings, coordinateKeys[i]);
        if (!value) {
            qCWarning(kelUi, "window state %s has no usable %s; the window opens where it fits",
                      qPrintable(m_path), coordinateKeys[i]);
            return std::nullopt;
        }
        coordinates[i] = *value;
    }
    const QRect geometry(coordinates[0], coordinates[1], coordinates[2], coordinates[3]);
    // The range check lets zero and negative sizes through; a width of 0 is turned away here.
    if (!geometry.isValid())
        return std::nullopt;
    // A missing key reads as false, so the geometry is still used without it.
    return WindowPlacement{geometry, settings.value(maximisedKey).toBool()};
}

bool WindowStateFile::save(const WindowPlacement& placement) const {
    // Written whole each time: nothing of a damaged file is carried over.
    QFile::remove(m_path);
    // The folder may not exist yet.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSettings settings(m_path, QSettings::IniFormat);
    const QRect& geometry = placement.geometry;
    const int coordinates[4] = {geometry.x(), geometry.y(), geometry.width(), geometry.height()};
    for (int i = 0; i < 4; ++i)
        settings.setValue(geometryGroup + QLatin1Char('/') + QLatin1String(coordinateKeys[i]),
                          coordinates[i]);
    settings.setValue(maximisedKey, placement.maximised);
    // Writes now, so that the status tested next tells how the write went; left to the destructor,
    // a failure would come after the return value.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qCWarning(kelUi, "cannot keep the window's place in %s", qPrintable(m_path));
        return false;
    }
    return true;
}
