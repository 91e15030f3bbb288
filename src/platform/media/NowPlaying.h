#pragma once

#include "platform/media/MediaSession.h"

#include <QPointer>

// One entry of the media session, held by what plays it. Letting it go ends the entry, unless a
// later one has taken its place; its status changes are then ignored too. Outliving its session
// is harmless. Main thread only.
class NowPlaying {
public:
    NowPlaying(MediaSession& session, quint64 entry);
    ~NowPlaying();
    NowPlaying(const NowPlaying&) = delete;
    NowPlaying& operator=(const NowPlaying&) = delete;

    void setStatus(MediaSession::Status status);

private:
    QPointer<MediaSession> m_session;
    quint64 m_entry;
};
