#include "platform/packs/network/PackFileDownload.h"

#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackLogging.h"
#include "platform/packs/engine/ThreadHandOff.h"
#include "platform/packs/network/PackNetwork.h"
#include "platform/packs/network/PackSegment.h"

#include <algorithm>

using namespace OnDemandResourceErrors;

PackFileDownload::PackFileDownload(PackConnections* connections, int lane, bool http2,
                                   QThreadPool* sinkPool, QUrl url, QString stagedPath,
                                   PackManifest::File file, PackFetchSettings settings,
                                   QNetworkRequest::Priority priority, QObject* parent)
    : QObject(parent)
    , m_connections(connections)
    , m_lane(lane)
    , m_http2(http2)
    , m_sinkPool(sinkPool)
    , m_url(std::move(url))
    , m_stagedPath(std::move(stagedPath))
    , m_file(std::move(file))
    , m_settings(std::move(settings))
    , m_priority(priority) {}

PackFileDownload::~PackFileDownload() {
    cancel();
}

void PackFileDownload::start() {
    if (m_state != State::Idle)
        return;
    openSink();
    if (m_state == State::Done)
        return;
    m_state = State::Transferring;
    m_kept = m_sink->sizeAtOpen();
    if (m_kept > m_file.size) {
        m_sink->restart();
        m_kept = 0;
    }
    m_keptEarlierBytes = m_kept > 0;
    Q_EMIT progressed(m_kept);
    if (m_kept == m_file.size)
        verify();
    else
        startRanges(m_kept);
}

void PackFileDownload::cancel() {
    m_state = State::Done;
    stopRanges();
    if (m_sink) {
        m_sink->close();
        m_sink.reset();
    }
}

void PackFileDownload::openSink() {
    // The sink calls these on its own thread and never after close(), which the destructor
    // calls, so `this` is alive; the queued calls die with it. They come back as signals: Qt
    // copies the arguments itself, where a queued functor would be built by this module's code on
    // the sink's thread and read on this one, handed over through Qt's event queue under a lock
    // ThreadSanitizer cannot see.
    connect(this, &PackFileDownload::sinkDrained, this, &PackFileDownload::onSinkDrained,
            Qt::QueuedConnection);
    connect(this, &PackFileDownload::sinkFinished, this, &PackFileDownload::onSinkFinished,
            Qt::QueuedConnection);
    connect(this, &PackFileDownload::sinkFailed, this, &PackFileDownload::onSinkFailed,
            Qt::QueuedConnection);
    PackFileSink::Events events;
    events.drained = [this] {
        ThreadHandOff::handingOver(this);
        Q_EMIT sinkDrained(QPrivateSignal());
    };
    events.finished = [this](const QByteArray& sha256) {
        ThreadHandOff::handingOver(this);
        Q_EMIT sinkFinished(sha256, QPrivateSignal());
    };
    events.failed = [this](bool outOfSpace, const QString& problem) {
        ThreadHandOff::handingOver(this);
        Q_EMIT sinkFailed(outOfSpace, problem, QPrivateSignal());
    };
    QString problem;
    m_sink = PackFileSink::open(m_stagedPath, m_sinkPool, std::move(events), &problem);
    if (!m_sink)
        fail(makeError(StorageFailure, problem));
}

void PackFileDownload::startRanges(qint64 from) {
    m_lanesGivenUnsplit = 0;
    const qint64 bytes = m_file.size - from;
    std::vector<std::optional<PackConnections::Lane>> lanes{std::nullopt};
    for (int wanted = rangesWanted(bytes); int(lanes.size()) < wanted;) {
        const std::optional<PackConnections::Lane> lane = m_connections->takeLane(false);
        if (!lane)
            break;
        lanes.push_back(lane);
    }
    const auto count = qint64(lanes.size());
    if (count > 1)
        qCDebug(kelPacks) << m_url.toDisplayString() << "comes in" << count << "ranges";
    for (qint64 index = 0; index < count; ++index) {
        const std::optional<PackConnections::Lane>& lane = lanes[std::size_t(index)];
        addRange(from + bytes * index / count, from + bytes * (index + 1) / count,
                 lane ? lane->index : m_lane, lane);
    }
    for (std::size_t index = 0; index < m_ranges.size() && m_state == State::Transferring; ++index)
        m_ranges[index].segment->start();
}

// Only over connections of their own (HTTP/2 streams share one), from a server that takes Range
// requests; a local file has no ranges.
bool PackFileDownload::mayComeInRanges() const {
    return !m_http2 && !m_rangesRefused && PackNetwork::isHttp(m_url) &&
           !m_settings.isSmall(m_file.size);
}

bool PackFileDownload::maySplit() const {
    return m_state == State::Transferring && mayComeInRanges();
}

int PackFileDownload::rangesWanted(qint64 bytes) const {
    if (!mayComeInRanges())
        return 1;
    const qint64 smallest = std::max<qint64>(1, m_settings.smallestSegment);
    return int(std::clamp<qint64>(bytes / smallest, 1, std::max(1, m_settings.segmentsPerFile)));
}

void PackFileDownload::addRange(qint64 start, qint64 end, int lane,
                                std::optional<PackConnections::Lane> taken) {
    auto* segment = new PackSegment(m_connections, lane, m_http2, m_url, m_file.size, start, end,
                                    m_sink.get(), m_settings, m_priority, this);
    m_ranges.push_back({segment, taken});
    connect(segment, &PackSegment::progressed, this, &PackFileDownload::reportProgress);
    connect(segment, &PackSegment::becameWhole, this, [this, segment] { keepOnly(segment); });
    connect(segment, &PackSegment::finished, this, [this, segment] { onRangeFinished(segment); });
    // Queued, as the segment is inside its own handler.
    connect(segment, &PackSegment::becameSplittable, this,
            &PackFileDownload::takeBackLaneGivenUnsplit, Qt::QueuedConnection);
    connect(segment, &PackSegment::failed, this, &PackFileDownload::fail);
}

// The range's connection is free: it takes part of the range expected to end last, when that is
// worth it.
void PackFileDownload::onRangeFinished(PackSegment* segment) {
    const auto range = std::find_if(m_ranges.begin(), m_ranges.end(),
                                    [segment](const Range& r) { return r.segment == segment; });
    range->done = true;
    const bool givenToAnotherFile = range->lane && anotherFileEndsLater();
    if (const std::optional<Cut> cut =
            givenToAnotherFile
                ? std::nullopt
                : cutFor({segment->bytesPerSecond(), segment->secondsToFirstByte()})) {
        splitOnto(*cut, segment->lane(), std::exchange(range->lane, std::nullopt));
        return;
    }
    releaseLane(*range);
    if (!givenToAnotherFile)
        ++m_lanesGivenUnsplit;
    if (std::all_of(m_ranges.begin(), m_ranges.end(), [](const Range& r) { return r.done; }))
        verify();
}

bool PackFileDownload::takeFreedLane() {
    const std::optional<Cut> cut = cutFor(connectionFromLanes());
    if (!cut)
        return false;
    const std::optional<PackConnections::Lane> lane = m_connections->takeLane(false);
    if (!lane)
        return false;
    splitOnto(*cut, lane->index, lane);
    return true;
}

std::optional<double> PackFileDownload::secondsToEnd() const {
    if (!maySplit())
        return std::nullopt;
    return PackSplitPlan::secondsToEnd(rangesComing(nullptr), m_settings.smallestSplit);
}

void PackFileDownload::setEndsLaterElsewhere(
    std::function<bool(double seconds)> endsLaterElsewhere) {
    m_endsLaterElsewhere = std::move(endsLaterElsewhere);
}

bool PackFileDownload::anotherFileEndsLater() const {
    if (!m_endsLaterElsewhere)
        return false;
    const std::optional<double> seconds = secondsToEnd();
    return m_endsLaterElsewhere(seconds.value_or(0));
}

// A lane given back while no range could be split yet (the first range ended before the others'
// answers came) would stay idle to the end: one is taken again once a range can be split. Only
// as many as were given back: more connections at once than the ranges began with share a link
// no faster, and leave a longer tail.
void PackFileDownload::takeBackLaneGivenUnsplit() {
    // Counted as taken back only once a lane was: with none free now, a later range may still.
    if (m_lanesGivenUnsplit > 0 && takeFreedLane())
        --m_lanesGivenUnsplit;
}

std::optional<PackFileDownload::Cut>
PackFileDownload::cutFor(const PackSplitPlan::FreeConnection& free) const {
    if (!maySplit())
        return std::nullopt;
    std::vector<PackSegment*> segments;
    const std::vector<PackSplitPlan::Range> ranges = rangesComing(&segments);
    const std::optional<PackSplitPlan::Cut> cut =
        PackSplitPlan::choose(ranges, free, m_settings.smallestSplit);
    if (!cut)
        return std::nullopt;
    return Cut{segments[cut->range], cut->keep};
}

std::vector<PackSplitPlan::Range>
PackFileDownload::rangesComing(std::vector<PackSegment*>* segments) const {
    std::vector<PackSplitPlan::Range> ranges;
    for (const Range& range : m_ranges) {
        if (range.done)
            continue;
        if (segments)
            segments->push_back(range.segment);
        ranges.push_back(
            {range.segment->left(), range.segment->bytesPerSecond(), range.segment->canSplit()});
    }
    return ranges;
}

PackSplitPlan::FreeConnection PackFileDownload::connectionFromLanes() const {
    PackSplitPlan::FreeConnection free;
    for (const Range& range : m_ranges)
        free.secondsToFirstByte =
            std::max(free.secondsToFirstByte, range.segment->secondsToFirstByte());
    return free;
}

void PackFileDownload::splitOnto(const Cut& cut, int lane,
                                 std::optional<PackConnections::Lane> taken) {
    const qint64 end = cut.segment->end();
    const qint64 start = cut.segment->cutKeeping(cut.keep);
    qCDebug(kelPacks) << m_url.toDisplayString() << "bytes" << start << "to" << end
                      << "split off onto a free connection";
    addRange(start, end, lane, taken);
    m_ranges.back().segment->start();
}

void PackFileDownload::keepOnly(PackSegment* whole) {
    qCDebug(kelPacks) << m_url.toDisplayString() << "comes whole, in one request";
    for (Range& range : m_ranges) {
        if (range.segment == whole)
            continue;
        range.segment->stop();
        range.segment->deleteLater();
        releaseLane(range);
    }
    // The whole file's range keeps its lane, which may be one taken here.
    std::erase_if(m_ranges, [whole](const Range& r) { return r.segment != whole; });
    m_rangesRefused = true;
    m_kept = 0;
    m_keptEarlierBytes = false;
}

void PackFileDownload::stopRanges() {
    for (Range& range : m_ranges) {
        range.segment->stop();
        range.segment->deleteLater();
        releaseLane(range);
    }
    m_ranges.clear();
}

void PackFileDownload::releaseLane(Range& range) {
    if (const std::optional<PackConnections::Lane> lane = std::exchange(range.lane, std::nullopt))
        m_connections->releaseLane(*lane);
}

void PackFileDownload::reportProgress() {
    qint64 bytes = m_kept;
    for (const Range& range : m_ranges)
        bytes += range.segment->received();
    Q_EMIT progressed(bytes);
}

void PackFileDownload::onSinkDrained() {
    ThreadHandOff::takingOver(this);
    // By index: a range that resumes may end at once, and split another onto its lane.
    for (std::size_t index = 0; index < m_ranges.size() && m_state == State::Transferring; ++index)
        m_ranges[index].segment->resume();
}

void PackFileDownload::onSinkFinished(const QByteArray& sha256) {
    ThreadHandOff::takingOver(this);
    if (m_state != State::Verifying)
        return;
    if (sha256 == m_file.sha256) {
        cancel();
        Q_EMIT succeeded();
        return;
    }
    if (m_keptEarlierBytes) {
        qCInfo(kelPacks).noquote()
            << m_stagedPath << "does not match its SHA-256: fetching it whole";
        stopRanges();
        m_sink->restart();
        m_kept = 0;
        m_keptEarlierBytes = false;
        m_state = State::Transferring;
        startRanges(0);
        return;
    }
    fail(makeError(IntegrityFailure, m_url.toDisplayString() +
                                         QStringLiteral(": SHA-256 differs from the manifest")));
}

void PackFileDownload::onSinkFailed(bool outOfSpace, const QString& problem) {
    ThreadHandOff::takingOver(this);
    fail(makeError(outOfSpace ? OutOfSpace : StorageFailure, problem));
}

void PackFileDownload::verify() {
    m_state = State::Verifying;
    m_sink->finish();
}

void PackFileDownload::fail(const Error& error) {
    if (m_state == State::Done)
        return;
    cancel();
    Q_EMIT failed(error);
}
