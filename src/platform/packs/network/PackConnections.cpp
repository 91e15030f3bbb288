#include "platform/packs/network/PackConnections.h"

#include "platform/packs/network/PackNetwork.h"

#include <QNetworkAccessManager>

namespace {
// The connections Qt opens to one server per manager.
constexpr int qtConnectionsPerServer = 6;
} // namespace

PackConnections::PackConnections(QObject* parent)
    : QObject(parent) {
    for (QNetworkAccessManager*& manager : m_managers) {
        manager = new QNetworkAccessManager(this);
        // The replies of preconnects, which nothing else holds, go once they have connected;
        // PackTransfer's own say that they stay until it lets them go.
        manager->setAutoDeleteReplies(true);
    }
}

PackConnections::~PackConnections() = default;

std::optional<PackConnections::Lane> PackConnections::takeLane(bool pipelined) {
    // The lane with the most room, so that the files spread over the most connections.
    std::optional<Lane> best;
    int bestRoom = 0;
    for (int index = 0; index < int(m_managers.size()); ++index) {
        const int connections = connectionsOfLane[index];
        const int halves = pipelined && connections == qtConnectionsPerServer ? 1 : 2;
        const int room = 2 * connections - m_halvesTaken[index];
        if (room >= halves && room > bestRoom) {
            best = Lane{index, halves};
            bestRoom = room;
        }
    }
    if (best)
        m_halvesTaken[best->index] += best->halves;
    return best;
}

void PackConnections::releaseLane(const Lane& lane) {
    m_halvesTaken[lane.index] -= lane.halves;
    Q_EMIT laneFreed();
}

void PackConnections::preconnect(const QUrl& url, const QString& extraCaFile) {
    if (url.scheme() != QLatin1String("https"))
        return;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!extraCaFile.isEmpty()) {
        const std::optional<QSslConfiguration> trusting = tlsTrusting(extraCaFile);
        if (!trusting)
            return;
        tls = *trusting;
    }
    // Not offering HTTP/2 (ALPN), Qt opens them all at once, where requests that do not offer it
    // look for a connection.
    tls.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    const auto port = quint16(url.port(443));
    for (std::size_t lane = 0; lane < m_managers.size(); ++lane) {
        for (int connection = 0; connection < connectionsOfLane[lane]; ++connection)
            m_managers[lane]->connectToHostEncrypted(url.host(), port, tls);
    }
}

std::optional<QSslConfiguration> PackConnections::tlsTrusting(const QString& caFile) {
    if (const auto made = m_tls.constFind(caFile); made != m_tls.cend())
        return *made;
    std::optional<QSslConfiguration> tls = PackNetwork::tlsTrusting(caFile);
    if (tls)
        m_tls.insert(caFile, *tls);
    return tls;
}
