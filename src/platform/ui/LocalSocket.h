#pragma once

#include <QByteArray>
#include <QObject>

class QDeadlineTimer;
class QSocketNotifier;
struct sockaddr_un;

// One end of a stream connection over a local socket named by a path in the file system. The
// descriptor is non-blocking and closed on exec; it is closed with the object. A caller connects,
// writes and reads with a deadline (waiting in poll, never spinning); an answering side reads in
// its event loop and never waits. Lines are capped: a peer can never make it hold more than the
// longest line it accepts.
// Thread rules: used on the thread that made it; reading in the background needs its event loop.
class LocalSocket : public QObject {
    Q_OBJECT

public:
    // The address of the socket file at `path`; false, leaving `address` unset, when the path is
    // empty or does not fit in a local socket's address (longestPath bytes).
    static bool addressOf(const QString& path, sockaddr_un& address);
    static bool fitsAddress(const QString& path);
    static int longestPath();

    // Not connected yet: see connectTo.
    explicit LocalSocket(QObject* parent = nullptr);
    // Takes over an accepted connection's descriptor.
    LocalSocket(int descriptor, QObject* parent);
    ~LocalSocket() override;

    // False when nobody listens at `path` (yet), its queue is full or the deadline passed.
    bool connectTo(const QString& path, const QDeadlineTimer& deadline);
    // Sends all of `data` before the deadline; an expired deadline sends only what fits now.
    bool write(const QByteArray& data, const QDeadlineTimer& deadline);
    // The next line, its line end included, of at most maxLength bytes; empty when none came
    // before the deadline, the peer closed, or the line is longer.
    QByteArray readLine(qsizetype maxLength, const QDeadlineTimer& deadline);

    // From now on reads in the event loop until the next line of at most maxLength bytes has come
    // (lineReceived, then it reads no more) or the peer closed, failed or sent more than that
    // without a line end (closed, then dropped).
    void readLineInBackground(qsizetype maxLength);
    void close();

Q_SIGNALS:
    void lineReceived(const QByteArray& line);
    void dropped();

private:
    enum class Read { Line, Waiting, Dropped };

    Read readSome(qsizetype maxLength);
    QByteArray takeLine();
    bool waitFor(short events, const QDeadlineTimer& deadline) const;
    bool finishConnecting(const QDeadlineTimer& deadline);
    void readInBackground(qsizetype maxLength);

    int m_descriptor = -1;
    QByteArray m_received;                 // never longer than the longest line asked for
    QSocketNotifier* m_notifier = nullptr; // a child, while reading in the background
};
