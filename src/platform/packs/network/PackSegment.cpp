#include "platform/packs/network/PackSegment.h"

#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackLogging.h"
#include "platform/packs/network/PackFileSink.h"
#include "platform/packs/network/PackNetwork.h"

#include <algorithm>

using namespace OnDemandResourceErrors;

namespace {
// What Qt may hold for a reply before it stops reading the socket, and how much is taken from it
// at a time: with the sink's queue, this bounds a transfer's memory. A large file may come over
// several connections at once, each with a buffer of its own, so its ranges hold less.
constexpr qint64 readBufferSize = 256 << 10;
constexpr qint64 largeFileReadBufferSize = 128 << 10;
constexpr qint64 chunkSize = 64 << 10;
// A response's pace is told once it has lasted this many times its first byte's wait: slow start
// doubles the connection's window each round trip, and by then it has opened up.
constexpr double firstByteWaitsBeforePaceIsTold = 4;
} // namespace

PackSegment::PackSegment(PackConnections* connections, int lane, bool http2, QUrl url,
                         qint64 fileSize, qint64 start, qint64 end, PackFileSink* sink,
                         PackFetchSettings settings, QNetworkRequest::Priority priority,
                         QObject* parent)
    : QObject(parent)
    , m_sink(sink)
    , m_url(std::move(url))
    , m_fileSize(fileSize)
    , m_start(start)
    , m_end(end)
    , m_lane(lane)
    , m_transfer(connections, lane, m_url, settings, priority,
                 attempts(settings.isSmall(fileSize), http2)) {
    connect(&m_transfer, &PackTransfer::responseStarted, this, &PackSegment::onResponseStarted);
    connect(&m_transfer, &PackTransfer::bytesArrived, this, &PackSegment::onBytesArrived);
    connect(&m_transfer, &PackTransfer::finished, this, &PackSegment::onBodyComplete);
    connect(&m_transfer, &PackTransfer::failed, this, &PackSegment::failed);
}

PackSegment::~PackSegment() {
    stop();
}

void PackSegment::start() {
    m_transfer.start();
}

void PackSegment::resume() {
    if (std::exchange(m_paused, false))
        m_transfer.resume();
}

void PackSegment::stop() {
    m_transfer.stop();
}

PackTransfer::Attempts PackSegment::attempts(bool small, bool http2) {
    PackTransfer::Attempts attempts;
    attempts.prepare = [this](QNetworkRequest& request) { prepareAttempt(request); };
    attempts.readBufferSize = small ? readBufferSize : largeFileReadBufferSize;
    attempts.http2Allowed = http2;
    attempts.pipeliningAllowed = small;
    attempts.judgeFault = [this](QNetworkReply::NetworkError fault, const Error& error) {
        return judgeFault(fault, error);
    };
    attempts.reach = [this] { return m_start + m_received; };
    return attempts;
}

void PackSegment::prepareAttempt(QNetworkRequest& request) {
    if (!PackNetwork::isHttp(m_url) && m_start + m_received > 0) {
        // A local file has no ranges: read it whole.
        becomeWhole();
    }
    m_rangeStart = m_start + m_received;
    m_askedEnd = m_end;
    m_askedRange = rangeHeader();
    if (!m_askedRange.isEmpty())
        request.setRawHeader("Range", m_askedRange);
    m_bodyEnd = -1;
    m_requestClock.start();
    m_responseClock.invalidate();
    qCDebug(kelPacks) << "GET" << m_url.toDisplayString() << "from byte" << m_rangeStart << "to"
                      << m_end;
}

// From where the range has got to; up to its end unless that is the file's.
QByteArray PackSegment::rangeHeader() const {
    if (m_rangeStart == 0 && m_end == m_fileSize)
        return {};
    QByteArray range = "bytes=" + QByteArray::number(m_rangeStart) + '-';
    if (m_end < m_fileSize)
        range += QByteArray::number(m_end - 1);
    return range;
}

PackTransfer::Verdict PackSegment::judgeFault(QNetworkReply::NetworkError fault,
                                              const Error& error) const {
    // A local file that cannot be read is the server's failure; reading it again would not help.
    if (!PackNetwork::isHttp(m_url))
        return {false, makeError(ServerFailure, error.localizedDescription())};
    // A refused connection counts as passing here: the server answered for the manifest a moment
    // ago, so it is most likely restarting.
    return {PackNetwork::isPassingFault(fault) || fault == QNetworkReply::ConnectionRefusedError,
            error};
}

void PackSegment::onResponseStarted() {
    m_secondsToFirstByte = double(m_requestClock.nsecsElapsed()) / 1e9;
    m_responseClock.start();
    m_receivedAtResponse = m_received;
    m_secondsToLastByte = 0;
    // A local file has no status: what it holds is the body.
    if (!PackNetwork::isHttp(m_url) || !acceptStatus())
        return;
    // Where the body will end if the connection holds; -1 when the server does not say.
    const QVariant length = m_transfer.header(QNetworkRequest::ContentLengthHeader);
    m_bodyEnd = length.isValid() ? m_rangeStart + length.toLongLong() : -1;
    if (m_serverTakesRanges)
        Q_EMIT becameSplittable();
}

bool PackSegment::acceptStatus() {
    const int status = m_transfer.httpStatus();
    const bool askedRange = !m_askedRange.isEmpty();
    if (status == 200) {
        if (askedRange) {
            qCDebug(kelPacks) << m_url.toDisplayString() << "came whole: starting the file over";
            becomeWhole();
            m_rangeStart = 0;
            m_serverTakesRanges = false;
        } else {
            m_serverTakesRanges = m_transfer.rawHeader("Accept-Ranges")
                                      .trimmed()
                                      .compare("bytes", Qt::CaseInsensitive) == 0;
        }
        return true;
    }
    if (status == 206 && isAskedRange(m_transfer.rawHeader("Content-Range"))) {
        m_serverTakesRanges = true;
        return true;
    }
    // Only a request that asked for a range can start over; a fresh one would get the same answer.
    if ((status == 206 || status == 416) && askedRange) {
        becomeWhole();
        m_transfer.startOver(makeError(
            ServerFailure, QStringLiteral("%1: HTTP status %2 does not bring bytes %3 to %4")
                               .arg(m_url.toDisplayString())
                               .arg(status)
                               .arg(m_rangeStart)
                               .arg(m_end - 1)));
        return false;
    }
    m_transfer.rejectResponse();
    return false;
}

// A Content-Range naming the bytes asked for, of a file of the manifest's size (or of one the
// server does not give).
bool PackSegment::isAskedRange(const QByteArray& contentRange) const {
    const auto range = PackNetwork::parseContentRange(contentRange);
    if (!range || range->first != m_rangeStart || (range->total >= 0 && range->total != m_fileSize))
        return false;
    // A range up to the file's end may be answered up to any end the server has (it says so
    // from the total, or the body's length shows it); one inside the file must end where asked.
    return m_askedEnd == m_fileSize ? range->last < m_fileSize : range->last == m_askedEnd - 1;
}

void PackSegment::onBytesArrived() {
    for (;;) {
        QByteArray chunk = m_transfer.read(chunkSize);
        if (chunk.isEmpty() || !deliver(std::move(chunk)))
            return;
    }
}

bool PackSegment::deliver(QByteArray chunk) {
    const qint64 at = m_start + m_received;
    const bool cutShort = m_end < m_askedEnd;
    if (chunk.size() > m_end - at && !cutShort) {
        Q_EMIT failed(makeError(IntegrityFailure,
                                m_url.toDisplayString() +
                                    (m_end == m_fileSize
                                         ? QStringLiteral(": more bytes than the manifest's ") +
                                               QString::number(m_fileSize)
                                         : QStringLiteral(": more bytes than asked for, up to ") +
                                               QString::number(m_end))));
        return false;
    }
    // The rest of the response belongs to the range split off from this one.
    if (cutShort)
        chunk.truncate(m_end - at);
    const qint64 size = chunk.size();
    const bool keepReading = m_sink->append(at, std::move(chunk));
    m_received += size;
    if (m_responseClock.isValid())
        m_secondsToLastByte = double(m_responseClock.nsecsElapsed()) / 1e9;
    Q_EMIT progressed();
    if (cutShort && left() == 0) {
        m_transfer.stop();
        Q_EMIT finished();
        return false;
    }
    if (!keepReading) {
        m_paused = true;
        m_transfer.pause(m_serverTakesRanges);
        return false;
    }
    return true;
}

void PackSegment::onBodyComplete() {
    const qint64 reached = m_start + m_received;
    if (reached < m_bodyEnd) {
        // The connection closed before the length the server announced: a passing fault.
        m_transfer.retryLater(
            makeError(NetworkUnavailable, QStringLiteral("%1: the transfer broke off at byte %2")
                                              .arg(m_url.toDisplayString())
                                              .arg(reached)));
        return;
    }
    if (reached != m_end) {
        Q_EMIT failed(
            makeError(IntegrityFailure, m_end == m_fileSize
                                            ? QStringLiteral("%1: %2 bytes, the manifest says %3")
                                                  .arg(m_url.toDisplayString())
                                                  .arg(reached)
                                                  .arg(m_fileSize)
                                            : QStringLiteral("%1: bytes %2 to %3 ended at %4")
                                                  .arg(m_url.toDisplayString())
                                                  .arg(m_start)
                                                  .arg(m_end - 1)
                                                  .arg(reached)));
        return;
    }
    Q_EMIT finished();
}

std::optional<double> PackSegment::bytesPerSecond() const {
    if (!m_responseClock.isValid())
        return std::nullopt;
    const double seconds =
        left() == 0 ? m_secondsToLastByte : double(m_responseClock.nsecsElapsed()) / 1e9;
    if (seconds <= 0 || seconds < firstByteWaitsBeforePaceIsTold * m_secondsToFirstByte)
        return std::nullopt;
    return double(m_received - m_receivedAtResponse) / seconds;
}

qint64 PackSegment::cutKeeping(qint64 keep) {
    m_end -= left() - std::clamp<qint64>(keep, 0, left());
    return m_end;
}

void PackSegment::becomeWhole() {
    Q_EMIT becameWhole();
    m_sink->restart();
    m_start = 0;
    m_end = m_fileSize;
    m_received = 0;
}
