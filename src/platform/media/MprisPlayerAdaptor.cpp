/*
 * Answers the desktop's player queries from the media session and forwards its commands there.
 * Nothing is cached: each property is computed from the session when read, and the change
 * announcement is built from the same getters, so both give the same values.
 */
#include "platform/media/MprisPlayerAdaptor.h"

#include "platform/media/MediaSession.h"
#include "platform/media/MprisService.h"

namespace {
// The interface's own path for "no track".
const QString noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

QString statusName(MediaSession::Status status) {
    switch (status) {
    case MediaSession::Status::Playing:
        return QStringLiteral("Playing");
    case MediaSession::Status::Paused:
        return QStringLiteral("Paused");
    case MediaSession::Status::Stopped:
        break;
    }
    // Stopped leaves the switch to end here, which also gives any unlisted value a valid name.
    return QStringLiteral("Stopped");
}
} // namespace

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service)
    , m_session(service->session()) {}

QString MprisPlayerAdaptor::playbackStatus() const {
    return statusName(m_session.status());
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    // The track id is present even with no entry; the title is left out.
    if (!m_session.hasEntry())
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(noTrack))}};
    // The entry number makes the path differ between two entries of the same title: entry 3 ends
    // in "Track/3".
    const QString track =
        QStringLiteral("/org/example/Kel/Track/") + QString::number(m_session.entryNumber());
    return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(track))},
            {QStringLiteral("xesam:title"), m_session.title()}};
}

bool MprisPlayerAdaptor::canPlay() const {
    return m_session.hasEntry();
}

bool MprisPlayerAdaptor::canPause() const {
    return m_session.hasEntry();
}

// The keys must match the declared property names, since clients use them to update what they
// hold.
QVariantMap MprisPlayerAdaptor::changingProperties() const {
    return {{QStringLiteral("PlaybackStatus"), playbackStatus()},
            {QStringLiteral("Metadata"), metadata()},
            {QStringLiteral("CanPlay"), canPlay()},
            {QStringLiteral("CanPause"), canPause()}};
}

void MprisPlayerAdaptor::Play() {
    m_session.play();
}

void MprisPlayerAdaptor::Pause() {
    m_session.pause();
}

void MprisPlayerAdaptor::PlayPause() {
    m_session.playPause();
}

void MprisPlayerAdaptor::Stop() {
    m_session.stop();
}
