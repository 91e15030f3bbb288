/*
 * Brings one pack file from its URL to a verified copy on disk, passing bytes from a PackTransfer
 * to a PackFileSink that writes and hashes them on a pool thread. start() opens the sink, takes
 * the length already on disk as the position to continue from, and begins the transfer. Chunks
 * then flow until the body ends, with the sink's `drained` event restarting a paused transfer. A
 * complete file goes to verify(), and the digest decides between success, one whole refetch and
 * failure. m_received ties the steps together: it is the next byte to request, the progress
 * reported and the length checked against the manifest.
 */
#include "platform/packs/PackFileDownload.h"

#include "platform/packs/OnDemandResourceErrors.h"
#include "platform/packs/PackLogging.h"
#include "platform/packs/PackNetwork.h"

using namespace OnDemandResourceErrors;

namespace {
// What Qt may hold for a reply before it stops reading the socket, and how much is taken from it
// at a time: with the sink's queue, this bounds a transfer's memory.
constexpr qint64 readBufferSize = 256 << 10;
// The sink asks for a pause above 2 MiB, so with full chunks the 32nd still fits exactly and the
// 33rd triggers it.
constexpr qint64 chunkSize = 64 << 10;
} // namespace

// m_url and m_file are declared before m_transfer because its initialiser reads them. The
// callbacks from attempts() also use members initialised after m_transfer, so they must not run
// until construction is over.
PackFileDownload::PackFileDownload(PackConnections* connections, int lane, bool http2,
                                   QThreadPool* sinkPool, QUrl url, QString stagedPath,
                                   PackManifest::File file, PackFetchSettings settings,
                                   QNetworkRequest::Priority priority, QObject* parent)
    : QObject(parent)
    , m_sinkPool(sinkPool)
    , m_url(std::move(url))
    , m_stagedPath(std::move(stagedPath))
    , m_file(std::move(file))
    , m_transfer(connections, lane, m_url, settings, priority,
                 attempts(settings.isSmall(m_file.size), http2)) {
    connect(&m_transfer, &PackTransfer::responseStarted, this,
            &PackFileDownload::onResponseStarted);
    connect(&m_transfer, &PackTransfer::bytesArrived, this, &PackFileDownload::onBytesArrived);
    connect(&m_transfer, &PackTransfer::finished, this, &PackFileDownload::onBodyComplete);
    connect(&m_transfer, &PackTransfer::failed, this, &PackFileDownload::fail);
}

PackFileDownload::~PackFileDownload() {
    cancel();
}

void PackFileDownload::start() {
    if (m_state != State::Idle)
        return;
    openSink();
    // A sink that could not be opened has already gone through fail(), so `failed` was emitted
    // inside start() and m_sink is null from here on.
    if (m_state == State::Done)
        return;
    m_state = State::Transferring;
    // With 1000 bytes in the manifest, 400 on disk means a request from byte 400, 1000 means no
    // request at all, and 1200 cannot be a partial copy, so it is emptied and fetched from 0. An
    // empty file in the manifest also goes straight to verification.
    m_received = m_sink->sizeAtOpen();
    if (m_received > m_file.size)
        emptyFile();
    m_keptEarlierBytes = m_received > 0;
    Q_EMIT progressed(m_received);
    if (m_received == m_file.size)
        verify();
    else
        m_transfer.start();
}

void PackFileDownload::cancel() {
    // Done is set first, so a sink event already queued for this object finds a state in which it
    // does nothing.
    m_state = State::Done;
    m_transfer.stop();
    if (m_sink) {
        // Blocks until the sink's current command is finished. Chunks still queued are dropped, so
        // the file may be shorter than m_received; a later download goes by its real size.
        m_sink->close();
        m_sink.reset();
    }
}

PackTransfer::Attempts PackFileDownload::attempts(bool small, bool http2) {
    PackTransfer::Attempts attempts;
    attempts.prepare = [this](QNetworkRequest& request) { prepareAttempt(request); };
    attempts.readBufferSize = readBufferSize;
    attempts.http2Allowed = http2;
    attempts.pipeliningAllowed = small;
    attempts.judgeFault = [this](QNetworkReply::NetworkError fault, const Error& error) {
        return judgeFault(fault, error);
    };
    // The position in the whole file, not the bytes of one attempt, so a resumed request that
    // brings nothing new shows no advance.
    attempts.reach = [this] { return m_received; };
    return attempts;
}

void PackFileDownload::prepareAttempt(QNetworkRequest& request) {
    // Cleared for each attempt: acceptStatus() takes a value above zero to mean that this request
    // asked for a range.
    m_rangeStart = 0;
    if (m_received > 0) {
        if (PackNetwork::isHttp(m_url)) {
            // With 400 bytes received this asks for "bytes=400-", the rest of the file with no end
            // given.
            request.setRawHeader("Range", "bytes=" + QByteArray::number(m_received) + '-');
            m_rangeStart = m_received;
        } else {
            // A local file has no ranges: read it whole.
            emptyFile();
        }
    }
    // The length announced for an earlier response must not be used to judge this one.
    m_bodyEnd = -1;
    qCDebug(kelPacks) << "GET" << m_url.toDisplayString() << "from byte" << m_rangeStart;
}

PackTransfer::Verdict PackFileDownload::judgeFault(QNetworkReply::NetworkError fault,
                                                   const Error& error) const {
    // A local file that cannot be read is the server's failure; reading it again would not help.
    if (!PackNetwork::isHttp(m_url))
        return {false, makeError(ServerFailure, error.localizedDescription())};
    // A refused connection counts as passing here: the server answered for the manifest a moment
    // ago, so it is most likely restarting.
    return {PackNetwork::isPassingFault(fault) || fault == QNetworkReply::ConnectionRefusedError,
            error};
}

void PackFileDownload::openSink() {
    // The sink calls these on its own thread and never after close(), which the destructor
    // calls, so `this` is alive; the queued calls die with it.
    PackFileSink::Events events;
    events.drained = [this] {
        QMetaObject::invokeMethod(
            this, [this] { onSinkDrained(); }, Qt::QueuedConnection);
    };
    // The digest is captured by value, since the queued call runs after the sink's own call has
    // returned.
    events.finished = [this](const QByteArray& sha256) {
        QMetaObject::invokeMethod(
            this, [this, sha256] { onSinkFinished(sha256); }, Qt::QueuedConnection);
    };
    events.failed = [this](bool outOfSpace, const QString& problem) {
        QMetaObject::invokeMethod(
            this, [this, outOfSpace, problem] { onSinkFailed(outOfSpace, problem); },
            Qt::QueuedConnection);
    };
    QString problem;
    m_sink = PackFileSink::open(m_stagedPath, m_sinkPool, std::move(events), &problem);
    if (!m_sink)
        fail(makeError(StorageFailure, problem));
}

void PackFileDownload::onResponseStarted() {
    // A local file has no status: what it holds is the body.
    if (!PackNetwork::isHttp(m_url) || !acceptStatus())
        return;
    // Where the body will end if the connection holds; -1 when the server does not say.
    const QVariant length = m_transfer.header(QNetworkRequest::ContentLengthHeader);
    // Must come after acceptStatus(), which may have set m_received back to 0. A 206 from byte 400
    // with a length of 600 ends at 1000; a 200 with a length of 1000 ends there too.
    m_bodyEnd = length.isValid() ? m_received + length.toLongLong() : -1;
}

// True when the body can be added to the file at m_received. On false the transfer has already
// been told to start over or to reject the response, so the caller has nothing left to do.
bool PackFileDownload::acceptStatus() {
    const int status = m_transfer.httpStatus();
    if (status == 200) {
        // A 200 carries the file from byte 0, so adding it after the kept bytes would corrupt the
        // file.
        if (m_rangeStart > 0) {
            qCDebug(kelPacks) << m_url.toDisplayString() << "came whole: starting the file over";
            emptyFile();
            m_serverTakesRanges = false;
        } else {
            m_serverTakesRanges = m_transfer.rawHeader("Accept-Ranges")
                                      .trimmed()
                                      .compare("bytes", Qt::CaseInsensitive) == 0;
        }
        return true;
    }
    if (status == 206) {
        const auto range = PackNetwork::parseContentRange(m_transfer.rawHeader("Content-Range"));
        if (range && range->first == m_rangeStart &&
            (range->total < 0 || range->total == m_file.size)) {
            m_serverTakesRanges = true;
            return true;
        }
    }
    // Only a request that asked for a range can start over; a fresh one would get the same answer.
    if ((status == 206 || status == 416) && m_rangeStart > 0) {
        // Emptying first brings m_received to 0, so the next attempt is prepared without a Range
        // header and cannot meet the same refusal.
        emptyFile();
        m_transfer.startOver(makeError(
            ServerFailure, QStringLiteral("%1: HTTP status %2 does not continue the partial file")
                               .arg(m_url.toDisplayString())
                               .arg(status)));
        return false;
    }
    m_transfer.rejectResponse();
    return false;
}

void PackFileDownload::onBytesArrived() {
    for (;;) {
        QByteArray chunk = m_transfer.read(chunkSize);
        if (chunk.isEmpty())
            return;
        // m_received never passes the manifest's size, so the subtraction cannot go negative.
        // Checking before append() keeps the surplus out of the file.
        if (chunk.size() > m_file.size - m_received) {
            fail(makeError(IntegrityFailure,
                           m_url.toDisplayString() +
                               QStringLiteral(": more bytes than the manifest's ") +
                               QString::number(m_file.size)));
            return;
        }
        // Counted before the move, which may leave the chunk empty.
        m_received += chunk.size();
        const bool keepReading = m_sink->append(std::move(chunk));
        Q_EMIT progressed(m_received);
        if (!keepReading) {
            // The chunk that caused the pause is already queued and is not read again.
            // onSinkDrained() resumes the transfer.
            m_transfer.pause(m_serverTakesRanges);
            return;
        }
    }
}

void PackFileDownload::onBodyComplete() {
    // An unannounced end is -1 and never matches here. If 1000 was announced and 700 arrived, the
    // next attempt continues from 700.
    if (m_received < m_bodyEnd) {
        // The connection closed before the length the server announced: a passing fault.
        m_transfer.retryLater(
            makeError(NetworkUnavailable, QStringLiteral("%1: the transfer broke off at byte %2")
                                              .arg(m_url.toDisplayString())
                                              .arg(m_received)));
        return;
    }
    // The response is complete as far as can be told, yet has the wrong length: the server's file
    // is not the manifest's, and another attempt is not made.
    if (m_received != m_file.size) {
        fail(makeError(IntegrityFailure, QStringLiteral("%1: %2 bytes, the manifest says %3")
                                             .arg(m_url.toDisplayString())
                                             .arg(m_received)
                                             .arg(m_file.size)));
        return;
    }
    verify();
}

void PackFileDownload::onSinkDrained() {
    // The event was queued from another thread and may arrive once the whole body is in or the
    // download is over.
    if (m_state == State::Transferring)
        m_transfer.resume();
}

void PackFileDownload::onSinkFinished(const QByteArray& sha256) {
    if (m_state != State::Verifying)
        return;
    if (sha256 == m_file.sha256) {
        // Closes the file before `succeeded` is emitted, so a receiver finds it complete and no
        // longer held open here.
        cancel();
        Q_EMIT succeeded();
        return;
    }
    // emptyFile() clears the flag, so a second mismatch falls through to the failure below instead
    // of looping.
    if (m_keptEarlierBytes) {
        emptyFile();
        m_state = State::Transferring;
        m_transfer.startOver(makeError(
            IntegrityFailure,
            m_stagedPath + QStringLiteral(" does not match its SHA-256: fetching it whole")));
        return;
    }
    fail(makeError(IntegrityFailure, m_url.toDisplayString() +
                                         QStringLiteral(": SHA-256 differs from the manifest")));
}

void PackFileDownload::onSinkFailed(bool outOfSpace, const QString& problem) {
    fail(makeError(outOfSpace ? OutOfSpace : StorageFailure, problem));
}

// The truncation is only queued, but the sink works in order, so chunks appended afterwards land
// in the emptied file. The sink must be open.
void PackFileDownload::emptyFile() {
    m_sink->restart();
    m_received = 0;
    m_keptEarlierBytes = false;
}

// Called only when m_received equals the manifest's size. The digest comes back later through
// onSinkFinished().
void PackFileDownload::verify() {
    m_state = State::Verifying;
    m_sink->finish();
}

void PackFileDownload::fail(const Error& error) {
    // Only the first failure is reported, and none after success or cancel().
    if (m_state == State::Done)
        return;
    cancel();
    Q_EMIT failed(error);
}
