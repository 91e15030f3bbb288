#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

class MediaSession;
class MprisService;

// The org.mpris.MediaPlayer2.Player interface of the service: the session's status and title,
// and its play, pause and stop. Nothing can be skipped, sought or opened from the desktop.
// Owned by the service, main thread only.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    static inline const QString interfaceName = QStringLiteral("org.mpris.MediaPlayer2.Player");

    explicit MprisPlayerAdaptor(MprisService* service);

    QString playbackStatus() const;
    QVariantMap metadata() const;
    double rate() const { return 1.0; }
    bool canPlay() const;
    bool canPause() const;
    bool canControl() const { return true; }
    bool no() const { return false; }

    // The properties that follow the session, as PropertiesChanged announces them.
    QVariantMap changingProperties() const;

public Q_SLOTS:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    // CanGoNext, CanGoPrevious and CanSeek are false and no URI scheme is supported: these do
    // nothing, as the interface asks of a player that cannot.
    void Next() {}
    void Previous() {}
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

private:
    MediaSession& m_session;
};
