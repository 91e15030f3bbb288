/*
 * Passes status changes and the entry's end to the session, for as long as the session exists.
 */
#include "platform/media/NowPlaying.h"

NowPlaying::NowPlaying(MediaSession& session, quint64 entry)
    : m_session(&session)
    , m_entry(entry) {}

NowPlaying::~NowPlaying() {
    if (m_session)
        m_session->end(m_entry);
}

void NowPlaying::setStatus(MediaSession::Status status) {
    if (m_session)
        m_session->setStatus(m_entry, status);
}
