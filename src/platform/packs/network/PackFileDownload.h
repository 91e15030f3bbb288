#pragma once

#include "platform/foundation/Error.h"
#include "platform/packs/engine/PackFetchSettings.h"
#include "platform/packs/engine/PackManifest.h"
#include "platform/packs/network/PackConnections.h"
#include "platform/packs/network/PackFileSink.h"
#include "platform/packs/network/PackSplitPlan.h"

#include <QNetworkRequest>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PackSegment;
class QThreadPool;

// Fetches one file of a pack into its staging path, checking its size and SHA-256 once every
// byte is there. A partial file already there is resumed from where it ends. A large file over
// HTTP/1.1 comes in several byte ranges at once (PackSegment), each on a connection of its own:
// far away one TCP connection is held back by its own windows, and several fill the link. The
// first range takes the lane its user took for the file; the others take lanes with room from the
// connections (none when they have none: the file then comes in fewer ranges) and give each back
// when their range has come. When a range has come, or a lane is given back, while the file still
// comes, the range expected to end last is cut where it and the free connection would end together
// (PackSplitPlan), and the free connection takes the rest: far away, a connection that fell behind
// would otherwise hold the file back alone at its end. A connection taken from the lanes is given
// back instead when another file is expected to end later (its user says which: `takeFreedLane`
// on the one that should have a lane freed). A server
// that cannot be asked for ranges has the file come whole, from one request, never split. Passing
// faults are retried per range (PackTransfer); a range broken off is asked for again from where it
// got to. Lives on the download thread.
class PackFileDownload : public QObject {
    Q_OBJECT

public:
    // Over the manager of `lane` (PackConnections), which its user has taken for it. `http2`: its
    // requests offer HTTP/2, for a small file that may come as a stream of the server's HTTP/2
    // connection; otherwise they ask for HTTP/1.1 alone, and find the connections the lanes
    // opened ahead.
    PackFileDownload(PackConnections* connections, int lane, bool http2, QThreadPool* sinkPool,
                     QUrl url, QString stagedPath, PackManifest::File file,
                     PackFetchSettings settings, QNetworkRequest::Priority priority,
                     QObject* parent = nullptr);
    ~PackFileDownload() override;

    void start();
    // A lane has room: one is taken for part of a range, if worth it. False when none was.
    bool takeFreedLane();
    // When its slowest range is expected to end, from the pace its ranges go at; none when no pace
    // is known yet (or nothing can be split).
    std::optional<double> secondsToEnd() const;
    // Asked when a range on a lane taken from the connections has come: whether another file is
    // expected to end later than `seconds`, which would then have the lane.
    void setEndsLaterElsewhere(std::function<bool(double seconds)> endsLaterElsewhere);
    // Stops at once and gives back the lanes it took; what is on disk stays as a partial file, cut
    // to the bytes that are whole from its start.
    void cancel();

Q_SIGNALS:
    // The bytes of this file received so far, on disk or on their way there, each counted once.
    void progressed(qint64 bytes);
    void succeeded();
    void failed(const Error& error);
    // The sink's events, emitted on its thread and heard on this one (openSink).
    void sinkDrained(QPrivateSignal);
    void sinkFinished(const QByteArray& sha256, QPrivateSignal);
    void sinkFailed(bool outOfSpace, const QString& problem, QPrivateSignal);

private:
    enum class State {
        Idle,         // not started
        Transferring, // the ranges bring the file's bytes into the sink, or wait to try again
        Verifying,    // every byte is in the sink; its SHA-256 is on its way
        Done,         // succeeded, failed or cancelled
    };

    struct Range {
        PackSegment* segment;
        std::optional<PackConnections::Lane> lane; // taken here; none: the user's lane
        bool done = false;
    };

    // Where a free connection takes over: the range `segment` keeps `keep` of what it has left.
    struct Cut {
        PackSegment* segment;
        qint64 keep;
    };

    void openSink();
    // Fetches the bytes from `from` to the file's end, in as many ranges as are worth it and have
    // lanes.
    void startRanges(qint64 from);
    bool mayComeInRanges() const;
    // Its ranges may be cut for a free connection now: they are coming, from a server that takes
    // Range requests.
    bool maySplit() const;
    int rangesWanted(qint64 bytes) const;
    void addRange(qint64 start, qint64 end, int lane, std::optional<PackConnections::Lane> taken);
    void onRangeFinished(PackSegment* segment);
    // Whether the range's lane, taken from the connections, should go to another file.
    bool anotherFileEndsLater() const;
    void takeBackLaneGivenUnsplit();
    // The cut that gives the free connection the most good, if any is worth a request.
    std::optional<Cut> cutFor(const PackSplitPlan::FreeConnection& free) const;
    // A connection of the connections' lanes, whose pace this download does not know: its wait
    // taken as the longest of this file's ranges.
    PackSplitPlan::FreeConnection connectionFromLanes() const;
    // The ranges still coming, as the split plan sees them; their segments, in the same order,
    // into `segments` when given.
    std::vector<PackSplitPlan::Range> rangesComing(std::vector<PackSegment*>* segments) const;
    // What the cut leaves goes to a new range over the lane (`taken` from the connections, or
    // none: the user's).
    void splitOnto(const Cut& cut, int lane, std::optional<PackConnections::Lane> taken);
    // The range that now brings the whole file stays; the others go.
    void keepOnly(PackSegment* whole);
    void stopRanges();
    void releaseLane(Range& range);
    void reportProgress();
    // The sink's events, on this thread: each first takes over what the sink's thread handed.
    void onSinkDrained();
    void onSinkFinished(const QByteArray& sha256);
    void onSinkFailed(bool outOfSpace, const QString& problem);
    void verify();
    void fail(const Error& error);

    PackConnections* m_connections;
    int m_lane;
    bool m_http2;
    QThreadPool* m_sinkPool;
    QUrl m_url;
    QString m_stagedPath;
    PackManifest::File m_file;
    PackFetchSettings m_settings;
    QNetworkRequest::Priority m_priority;

    std::shared_ptr<PackFileSink> m_sink;
    std::vector<Range> m_ranges;
    State m_state = State::Idle;
    qint64 m_kept = 0; // bytes from before this download that the file starts with
    // The server answered a Range request otherwise than asked: the file comes whole, unsplit.
    bool m_rangesRefused = false;
    int m_lanesGivenUnsplit = 0; // lanes this download gave back with no range to split
    std::function<bool(double seconds)> m_endsLaterElsewhere;
    // Bytes from before this download are part of the file: a SHA-256 that differs may be theirs,
    // so the file is then fetched whole, which clears this (hence once). A fact about the bytes,
    // not a phase: it holds whatever the download is doing.
    bool m_keptEarlierBytes = false;
};
