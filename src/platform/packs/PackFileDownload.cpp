#include "platform/packs/PackFileDownload.h"

#include "platform/packs/OnDemandResourceErrors.h"
#include "platform/packs/PackLogging.h"
#include "platform/packs/PackNetwork.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

using namespace OnDemandResourceErrors;

namespace {
// What Qt may hold for a reply before it stops reading the socket, and how much is taken from it
// at a time: with the sink's queue, this bounds a transfer's memory.
constexpr qint64 readBufferSize = 256 << 10;
constexpr qint64 chunkSize = 64 << 10;
} // namespace

PackFileDownload::PackFileDownload(QNetworkAccessManager* network, QThreadPool* sinkPool, QUrl url,
                                   QString stagedPath, PackManifest::File file,
                                   PackFetchSettings settings, QNetworkRequest::Priority priority,
                                   QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_sinkPool(sinkPool)
    , m_url(std::move(url))
    , m_stagedPath(std::move(stagedPath))
    , m_file(std::move(file))
    , m_settings(std::move(settings))
    , m_priority(priority)
    , m_stallWatch(m_settings) {
    connect(&m_stallWatch, &PackStallWatch::stalled, this, &PackFileDownload::onStalled);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &PackFileDownload::sendRequest);
}

PackFileDownload::~PackFileDownload() {
    cancel();
}

void PackFileDownload::start() {
    openSink();
    if (m_done)
        return;
    m_received = m_sink->sizeAtOpen();
    if (m_received > m_file.size) {
        m_sink->restart();
        m_received = 0;
    }
    m_keptEarlierBytes = m_received > 0;
    Q_EMIT progressed(m_received);
    if (m_received == m_file.size)
        m_sink->finish();
    else
        sendRequest();
}

void PackFileDownload::cancel() {
    m_done = true;
    m_stallWatch.stop();
    m_retryTimer.stop();
    releaseReply();
    if (m_sink) {
        m_sink->close();
        m_sink.reset();
    }
}

void PackFileDownload::openSink() {
    // The sink calls these on its own thread and never after close(), which the destructor
    // calls, so `this` is alive; the queued calls die with it.
    PackFileSink::Events events;
    events.drained = [this] {
        QMetaObject::invokeMethod(
            this, [this] { onSinkDrained(); }, Qt::QueuedConnection);
    };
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

void PackFileDownload::sendRequest() {
    if (m_done)
        return;
    QNetworkRequest request = PackNetwork::makeRequest(m_url, m_settings, m_priority);
    m_rangeStart = 0;
    if (m_received > 0) {
        if (PackNetwork::isHttp(m_url)) {
            request.setRawHeader("Range", "bytes=" + QByteArray::number(m_received) + '-');
            m_rangeStart = m_received;
        } else {
            // A local file has no ranges: read it whole.
            m_sink->restart();
            m_received = 0;
            m_keptEarlierBytes = false;
        }
    }
    m_statusAccepted = false;
    m_replyFinished = false;
    m_receivedThisAttempt = 0;
    m_bodyEnd = -1;
    qCDebug(lcPacks) << "GET" << m_url.toDisplayString() << "from byte" << m_rangeStart;
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(readBufferSize);
    connect(m_reply, &QNetworkReply::readyRead, this, &PackFileDownload::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &PackFileDownload::onReplyFinished);
    if (!m_paused)
        m_stallWatch.start();
}

bool PackFileDownload::acceptStatus() {
    if (!PackNetwork::isHttp(m_url)) {
        m_statusAccepted = true;
        return true;
    }
    if (!judgeStatus())
        return false;
    // Where the body will end if the connection holds; -1 when the server does not say.
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_bodyEnd = length.isValid() ? m_received + length.toLongLong() : -1;
    return true;
}

bool PackFileDownload::judgeStatus() {
    const int status = PackNetwork::httpStatus(*m_reply);
    if (status == 200) {
        if (m_rangeStart > 0) {
            qCDebug(lcPacks) << m_url.toDisplayString() << "came whole: starting the file over";
            m_sink->restart();
            m_received = 0;
            m_keptEarlierBytes = false;
        }
        m_statusAccepted = true;
        return true;
    }
    if (status == 206) {
        const auto range = PackNetwork::parseContentRange(m_reply->rawHeader("Content-Range"));
        if (range && range->first == m_rangeStart &&
            (range->total < 0 || range->total == m_file.size)) {
            m_statusAccepted = true;
            return true;
        }
    }
    // Only a request that asked for a range can start over; a fresh one would get the same answer.
    if ((status == 206 || status == 416) && m_rangeStart > 0) {
        qCInfo(lcPacks) << m_url.toDisplayString()
                        << "does not continue the partial file: starting it over";
        startOver();
        return false;
    }
    const Error error =
        makeError(ServerFailure,
                  QStringLiteral("%1: HTTP status %2").arg(m_url.toDisplayString()).arg(status));
    if (PackNetwork::isPassingStatus(status))
        retryLater(error);
    else
        fail(error);
    return false;
}

void PackFileDownload::readAvailable() {
    if (m_done || !m_reply || m_paused)
        return;
    if (!m_statusAccepted && !acceptStatus())
        return;
    while (m_reply->bytesAvailable() > 0) {
        QByteArray chunk = m_reply->read(std::min(m_reply->bytesAvailable(), chunkSize));
        if (chunk.isEmpty())
            break;
        if (chunk.size() > m_file.size - m_received) {
            fail(makeError(IntegrityFailure,
                           m_url.toDisplayString() +
                               QStringLiteral(": more bytes than the manifest's ") +
                               QString::number(m_file.size)));
            return;
        }
        m_received += chunk.size();
        m_receivedThisAttempt += chunk.size();
        m_stallWatch.received(chunk.size());
        const bool keepReading = m_sink->append(std::move(chunk));
        Q_EMIT progressed(m_received);
        if (!keepReading) {
            m_paused = true;
            m_stallWatch.stop();
            return;
        }
    }
    if (!m_replyFinished)
        return;
    const bool brokeOff = m_received < m_bodyEnd;
    releaseReply();
    if (brokeOff) {
        // The connection closed before the length the server announced: a passing fault.
        retryLater(
            makeError(NetworkUnavailable, QStringLiteral("%1: the transfer broke off at byte %2")
                                              .arg(m_url.toDisplayString())
                                              .arg(m_received)));
        return;
    }
    if (m_received != m_file.size) {
        fail(makeError(IntegrityFailure, QStringLiteral("%1: %2 bytes, the manifest says %3")
                                             .arg(m_url.toDisplayString())
                                             .arg(m_received)
                                             .arg(m_file.size)));
        return;
    }
    m_sink->finish();
}

void PackFileDownload::onReplyFinished() {
    if (m_done || !m_reply)
        return;
    m_stallWatch.stop();
    const QNetworkReply::NetworkError error = m_reply->error();
    const bool judgedByStatus =
        PackNetwork::httpStatus(*m_reply) > 0 && !PackNetwork::isRedirectFault(error);
    if (!m_statusAccepted && (error == QNetworkReply::NoError || judgedByStatus) && !acceptStatus())
        return;
    if (error == QNetworkReply::NoError) {
        m_replyFinished = true;
        readAvailable();
        return;
    }
    const Error failure = PackNetwork::transferError(*m_reply);
    // A refused connection counts as passing here: the server answered for the manifest a moment
    // ago, so it is most likely restarting.
    if (PackNetwork::isHttp(m_url) &&
        (PackNetwork::isPassingFault(error) || error == QNetworkReply::ConnectionRefusedError))
        retryLater(failure);
    else
        fail(PackNetwork::isHttp(m_url) ? failure
                                        : makeError(ServerFailure, failure.localizedDescription()));
}

void PackFileDownload::onStalled(qint64 bytes) {
    if (m_done || !m_reply)
        return;
    retryLater(makeError(TransferStalled, m_url.toDisplayString() + QStringLiteral(": ") +
                                              m_stallWatch.describeStall(bytes)));
}

void PackFileDownload::onSinkDrained() {
    if (m_done)
        return;
    m_paused = false;
    if (m_reply && !m_replyFinished)
        m_stallWatch.start();
    readAvailable();
}

void PackFileDownload::onSinkFinished(const QByteArray& sha256) {
    if (m_done)
        return;
    if (sha256 == m_file.sha256) {
        m_done = true;
        m_sink->close();
        m_sink.reset();
        Q_EMIT succeeded();
        return;
    }
    if (m_keptEarlierBytes && !m_startedOver) {
        // The bytes kept from an earlier transfer may be the damaged ones: fetch the file whole.
        qCInfo(lcPacks) << m_stagedPath << "does not match its SHA-256: fetching it whole";
        m_startedOver = true;
        m_sink->restart();
        m_received = 0;
        m_keptEarlierBytes = false;
        sendRequest();
        return;
    }
    fail(makeError(IntegrityFailure, m_url.toDisplayString() +
                                         QStringLiteral(": SHA-256 differs from the manifest")));
}

void PackFileDownload::onSinkFailed(bool outOfSpace, const QString& problem) {
    fail(makeError(outOfSpace ? OutOfSpace : StorageFailure, problem));
}

void PackFileDownload::startOver() {
    releaseReply();
    m_sink->restart();
    m_received = 0;
    m_keptEarlierBytes = false;
    sendRequest();
}

void PackFileDownload::retryLater(const Error& error) {
    releaseReply();
    if (m_receivedThisAttempt > 0)
        m_failedAttempts = 0;
    if (!PackNetwork::scheduleRetry(m_settings, m_failedAttempts, error, m_retryTimer))
        fail(error);
}

void PackFileDownload::fail(const Error& error) {
    if (m_done)
        return;
    cancel();
    Q_EMIT failed(error);
}

void PackFileDownload::releaseReply() {
    m_stallWatch.stop();
    if (!m_reply)
        return;
    PackNetwork::releaseReply(std::exchange(m_reply, nullptr), this);
}
