#pragma once

#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

class QNetworkAccessManager;

// The download thread's ways to content servers. Qt opens at most 6 HTTP/1.1 connections to one
// server per QNetworkAccessManager, so files that come over HTTP/1.1 are spread over a few
// managers, each with its own pool: 6, 6 and 4 connections, 16 to a server in all, as many as a
// download manager opens. A file takes a lane (a manager with room) and gives it back when it
// ends, and so does each further byte range of a large file that comes in several at once
// (PackFileDownload), so that no manager is asked for more than its connections carry and a
// request never waits in Qt's queue with its stall watch running.
// On a lane of Qt's whole 6 connections, small files
// may be pipelined, two to a connection: far away, the next request is on its way while the last
// response comes. A lane of fewer connections takes a file per connection, since Qt would open
// another connection before it pipelines. The manifests, the HTTP/2 streams (one connection for
// them all) and the repairs use the first manager, outside the lanes' count.
// A fetch that has nothing installed to serve opens the lanes' connections while the manifest is
// still on its way (preconnect), once the manifest's connection has shown that the server speaks
// HTTP/1.1 alone: far away the files then start the moment it comes, not a TCP and TLS handshake
// later. Qt keeps them in each manager's pool for that host and port, for requests that ask for
// HTTP/1.1 alone, so they serve no other server; an HTTP/2 server gets none (its files are streams
// of the manifest's connection).
// It also makes, once per CA file, the TLS configuration trusting an extra CA file, when the first
// https request needs it: an http: or local content server never loads TLS.
// Lives on the download thread.
class PackConnections : public QObject {
    Q_OBJECT

public:
    static constexpr int primaryLane = 0;

    // A lane taken for one file, and the share of the lane it holds.
    struct Lane {
        int index = primaryLane;
        int halves = 0; // of a connection: 1 for a pipelined file, 2 for one alone on it
    };

    explicit PackConnections(QObject* parent = nullptr);
    ~PackConnections() override;

    QNetworkAccessManager* manager(int lane) const { return m_managers[lane]; }

    // A lane with room for one more file (`pipelined`: a small one that may share a connection),
    // or none while every lane is full (`laneFreed` says when one has room again).
    std::optional<Lane> takeLane(bool pipelined);
    void releaseLane(const Lane& lane);

    // Opens every lane's connections to the https server of `url`, for requests that ask for
    // HTTP/1.1 alone, with the TLS configuration of the extra CA file when there is one (none when
    // it cannot be read: the requests then fail with the reason). A server that cannot be reached
    // is only found out by the requests: a preconnect fails on its own, unseen.
    void preconnect(const QUrl& url, const QString& extraCaFile);

    // Qt's default TLS configuration trusting the CA file's authorities besides the system's,
    // made on first use; nothing when the file holds no certificate (or cannot be read).
    std::optional<QSslConfiguration> tlsTrusting(const QString& caFile);

Q_SIGNALS:
    void laneFreed();

private:
    static constexpr std::array<int, 3> connectionsOfLane{6, 6, 4};
    std::array<QNetworkAccessManager*, connectionsOfLane.size()> m_managers{};
    std::array<int, connectionsOfLane.size()> m_halvesTaken{};
    QHash<QString, QSslConfiguration> m_tls; // by CA file
};
