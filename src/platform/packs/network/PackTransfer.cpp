/*
 * Carries one GET through its attempts and hands the response to its user by signals. start(),
 * resume() and the retry timer lead to sendAttempt(), whose reply then drives deliver() and
 * onReplyFinished(), while the stall watch drives onStalled(). Faults go to retryLater(),
 * startOver() or giveUp(), and an attempt is let go through releaseReply(), which clears m_reply
 * and m_phase. The user may pause, stop or start over from inside a signal, so announceResponse()
 * and deliver() check after emitting that m_reply is still the reply they began with.
 */
#include "platform/packs/network/PackTransfer.h"

#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/packs/engine/PackLogging.h"
#include "platform/packs/network/PackNetwork.h"

#include <QNetworkAccessManager>

#include <algorithm>
#include <utility>

using namespace OnDemandResourceErrors;

namespace {

// Comes to 0 when the reply has no status, since an absent attribute converts to 0;
// onReplyFinished() relies on that to tell a fault below HTTP from an answer.
int httpStatusOf(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

Error transferError(const QNetworkReply& reply) {
    return makeError(PackNetwork::transferErrorCode(reply.error()),
                     reply.url().toDisplayString() + QStringLiteral(": ") + reply.errorString());
}

} // namespace

PackTransfer::PackTransfer(PackConnections* connections, int lane, QUrl url,
                           PackFetchSettings settings, QNetworkRequest::Priority priority,
                           Attempts attempts, QObject* parent)
    : QObject(parent)
    , m_connections(connections)
    , m_lane(lane)
    , m_url(std::move(url))
    , m_settings(std::move(settings))
    , m_priority(priority)
    , m_attempts(std::move(attempts))
    , m_stallWatch(m_settings) {
    connect(&m_stallWatch, &PackStallWatch::stalled, this, &PackTransfer::onStalled);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &PackTransfer::sendAttempt);
}

PackTransfer::~PackTransfer() {
    stop();
}

void PackTransfer::start() {
    // What the user already has is the mark to beat: if reach() says 4000 here, a first attempt
    // that breaks off at 4000 has made no progress.
    m_furthest = currentReach();
    sendAttempt();
}

void PackTransfer::retryLater(const Error& error) {
    // Letting the reply go leaves m_receivedThisAttempt as it was, so countFailedAttempt() can
    // still measure how far the attempt came.
    releaseReply();
    if (!countFailedAttempt()) {
        giveUp(error);
        return;
    }
    // The failure is already counted, so the first pause after progress is worked out from 1, not
    // 0.
    const std::chrono::milliseconds delay = PackNetwork::retryDelay(m_settings, m_failedAttempts);
    qCInfo(kelPacks).noquote() << error.localizedDescription() << "- trying again in"
                               << delay.count() << "ms";
    m_retryTimer.start(delay);
}

void PackTransfer::rejectResponse() {
    // Read first, because both ways out below let the reply go, and httpStatus() needs one.
    const int status = httpStatus();
    const Error error =
        makeError(ServerFailure,
                  QStringLiteral("%1: HTTP status %2").arg(m_url.toDisplayString()).arg(status));
    if (PackNetwork::isPassingStatus(status))
        retryLater(error);
    else
        giveUp(error);
}

void PackTransfer::startOver(const Error& error) {
    releaseReply();
    if (!countFailedAttempt()) {
        giveUp(error);
        return;
    }
    qCInfo(kelPacks).noquote() << error.localizedDescription() << "- trying again at once";
    // Sent within this call, often inside a signal handler of the user's: m_reply may be a
    // different reply by the time the emitting method goes on.
    sendAttempt();
}

void PackTransfer::pause(bool resumable) {
    m_paused = true;
    m_stallWatch.stop();
    // Only while Receiving: before that, m_overHttp2 does not yet speak for this attempt, and at
    // BodyComplete Qt holds all there is, so letting go would only fetch it again.
    if (resumable && m_overHttp2 && m_phase == Phase::Receiving) {
        releaseReply();
        m_letGoWhilePaused = true;
    }
}

void PackTransfer::resume() {
    m_paused = false;
    if (std::exchange(m_letGoWhilePaused, false)) {
        // The same attempt going on from where its user is, not another.
        --m_attemptsMade;
        sendAttempt();
        return;
    }
    // A complete body has nothing more to wait for, so only an unfinished one is watched for
    // stalls.
    if (m_reply && m_phase != Phase::BodyComplete)
        m_stallWatch.start();
    // deliver() did nothing while paused, so what arrived meanwhile is told now; a body completed
    // during the pause is also finished from here.
    deliver();
}

void PackTransfer::stop() {
    m_retryTimer.stop();
    // Without this, a resume() after stop() would send a new attempt.
    m_letGoWhilePaused = false;
    releaseReply();
}

int PackTransfer::httpStatus() const {
    return httpStatusOf(*m_reply);
}

QVariant PackTransfer::header(QNetworkRequest::KnownHeaders header) const {
    return m_reply->header(header);
}

QByteArray PackTransfer::rawHeader(const QByteArray& name) const {
    return m_reply->rawHeader(name);
}

QByteArray PackTransfer::read(qint64 maxSize) {
    QByteArray bytes = m_reply->read(std::min(m_reply->bytesAvailable(), maxSize));
    // Counts for currentReach() when the user gives no reach(). Both this and the stall watch
    // count bytes as they are read, not as Qt receives them.
    m_receivedThisAttempt += bytes.size();
    m_stallWatch.received(bytes.size());
    return bytes;
}

// Identity encoding (so sizes and Range offsets are the file's own bytes), no redirect that
// lowers security, at most a few redirects, HTTP/2 if allowed and the server offers it over TLS
// (ALPN), with windows for a far link, pipelined if allowed, and over https the extra CA file's TLS
// configuration.
std::optional<QNetworkRequest> PackTransfer::makeRequest() {
    QNetworkRequest request(m_url);
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(m_settings.maximumRedirects);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, m_attempts.http2Allowed);
    request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute,
                         m_attempts.pipeliningAllowed);
    request.setHttp2Configuration(PackNetwork::http2Configuration());
    request.setPriority(m_priority);
    // The reply stays until this transfer lets it go, whatever the manager does with others'.
    request.setAttribute(QNetworkRequest::AutoDeleteReplyOnFinishAttribute, false);
    if (m_url.scheme() == QLatin1String("https") && !m_settings.extraCaFile.isEmpty()) {
        const std::optional<QSslConfiguration> tls =
            m_connections->tlsTrusting(m_settings.extraCaFile);
        // sendAttempt() gives up on this without sending anything, rather than go on without the
        // CA file that was asked for.
        if (!tls)
            return std::nullopt;
        request.setSslConfiguration(*tls);
    }
    return request;
}

void PackTransfer::sendAttempt() {
    std::optional<QNetworkRequest> request = makeRequest();
    if (!request) {
        giveUp(makeError(NetworkUnavailable,
                         m_settings.extraCaFile +
                             QStringLiteral(": no certificate authority can be read from it")));
        return;
    }
    // Runs after the common settings, so a header the user sets here replaces one of the same name
    // set by makeRequest().
    m_attempts.prepare(*request);
    m_phase = Phase::AwaitingResponse;
    m_receivedThisAttempt = 0;
    ++m_attemptsMade;
    m_reply = m_connections->manager(m_lane)->get(*request);
    m_reply->setReadBufferSize(m_attempts.readBufferSize);
    connect(m_reply, &QNetworkReply::readyRead, this, &PackTransfer::deliver);
    connect(m_reply, &QNetworkReply::finished, this, &PackTransfer::onReplyFinished);
    connect(m_reply, &QNetworkReply::encrypted, this, &PackTransfer::onEncrypted);
    // The retry timer may fire during a pause. The attempt is sent all the same, but nothing is
    // read until resume(), which would look like a stall.
    if (!m_paused)
        m_stallWatch.start();
}

void PackTransfer::onEncrypted() {
    Q_EMIT encrypted(m_reply->sslConfiguration().nextNegotiatedProtocol() ==
                     QSslConfiguration::ALPNProtocolHTTP2);
}

bool PackTransfer::announceResponse() {
    if (m_phase != Phase::AwaitingResponse)
        return true;
    // Moved on before the signal, so that a handler that leads back into deliver() does not
    // announce the same response twice.
    m_phase = Phase::Receiving;
    m_overHttp2 = m_reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    // A reply let go is only deleted later, so a new attempt's reply is never at its address.
    const QNetworkReply* const reply = m_reply;
    Q_EMIT responseStarted();
    return m_reply == reply;
}

void PackTransfer::deliver() {
    if (!m_reply || m_paused || !announceResponse())
        return;
    if (m_reply->bytesAvailable() > 0) {
        const QNetworkReply* const reply = m_reply;
        // Told once a call, not until the buffer is empty. Once the body is complete, a user that
        // does not pause must read all of it in its handler, as the reply goes right after.
        Q_EMIT bytesArrived();
        if (m_reply != reply || m_paused)
            return;
    }
    if (m_phase != Phase::BodyComplete)
        return;
    releaseReply();
    Q_EMIT finished();
}

void PackTransfer::onReplyFinished() {
    if (!m_reply)
        return;
    m_stallWatch.stop();
    const QNetworkReply::NetworkError fault = m_reply->error();
    // A 404 makes Qt report a fault, yet it has a status, so the user hears of the response first
    // and can reject it. If it keeps the reply, or a body breaks off after a 200, judgeFault()
    // decides below. A redirect fault skips the announcement, although it may carry a status.
    const bool judgedByStatus = httpStatusOf(*m_reply) > 0 && !PackNetwork::isRedirectFault(fault);
    if ((fault == QNetworkReply::NoError || judgedByStatus) && !announceResponse())
        return;
    if (fault == QNetworkReply::NoError) {
        // Set before deliver(), which finishes the transfer at once, or leaves that to resume()
        // when paused.
        m_phase = Phase::BodyComplete;
        deliver();
        return;
    }
    const Verdict verdict = m_attempts.judgeFault(fault, transferError(*m_reply));
    if (verdict.passing)
        retryLater(verdict.error);
    else
        giveUp(verdict.error);
}

void PackTransfer::onStalled(qint64 bytes) {
    if (!m_reply)
        return;
    retryLater(makeError(TransferStalled, m_url.toDisplayString() + QStringLiteral(": ") +
                                              m_stallWatch.describeStall(bytes)));
}

// With a retryLimit of 3, failures without progress take the count from 0 to 3 and the fourth is
// refused: four attempts in a row. If the third got further, the count drops to 0 and then becomes
// 1. attemptLimit is checked even after progress, as m_attemptsMade is not set back here.
bool PackTransfer::countFailedAttempt() {
    const qint64 reach = currentReach();
    if (reach > m_furthest) {
        m_furthest = reach;
        m_failedAttempts = 0;
    }
    if (m_failedAttempts >= m_settings.retryLimit || m_attemptsMade >= m_settings.attemptLimit)
        return false;
    ++m_failedAttempts;
    return true;
}

qint64 PackTransfer::currentReach() const {
    return m_attempts.reach ? m_attempts.reach() : m_receivedThisAttempt;
}

void PackTransfer::giveUp(const Error& error) {
    // Stopped before the signal, so no reply, timer or stall watch is still at work when the user
    // hears of the failure.
    stop();
    Q_EMIT failed(error);
}

void PackTransfer::releaseReply() {
    m_stallWatch.stop();
    m_phase = Phase::None;
    if (!m_reply)
        return;
    // Cleared and disconnected before abort(), which emits finished() during the call and would
    // otherwise lead back into onReplyFinished().
    QNetworkReply* const reply = std::exchange(m_reply, nullptr);
    reply->disconnect(this);
    // A reply that failed, or answered with an error status, is ending by itself (its error may
    // still be on its way); aborting it would report a second error.
    if (reply->isRunning() && reply->error() == QNetworkReply::NoError &&
        httpStatusOf(*reply) < 400)
        reply->abort();
    // Deleted later because this often runs inside one of the reply's own signals.
    reply->deleteLater();
}
