/*
 * Shares out transfers over several network managers, one per lane, and keeps a TLS configuration
 * for each CA file that gave one. Room is counted in half connections: what takeLane() books must
 * come back through releaseLane() exactly once, or the count drifts.
 */
#include "platform/packs/PackConnections.h"

#include "platform/packs/PackNetwork.h"

#include <QNetworkAccessManager>

namespace {
// The connections Qt opens to one server per manager.
constexpr int qtConnectionsPerServer = 6;
} // namespace

PackConnections::PackConnections(QObject* parent)
    : QObject(parent) {
    for (QNetworkAccessManager*& manager : m_managers)
        manager = new QNetworkAccessManager(this);
}

PackConnections::~PackConnections() = default;

std::optional<PackConnections::Lane> PackConnections::takeLane(bool pipelined) {
    // The lane with the most room, so that the files spread over the most connections.
    std::optional<Lane> best;
    int bestRoom = 0;
    for (int index = 0; index < int(m_managers.size()); ++index) {
        const int connections = connectionsOfLane[index];
        // A pipelined transfer takes half a connection, but only in a lane of six: its 12 halves
        // carry 12 pipelined transfers or 6 others.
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
    // Emitted after the count falls, so a directly connected slot can take the freed room at once.
    Q_EMIT laneFreed();
}

std::optional<QSslConfiguration> PackConnections::tlsTrusting(const QString& caFile) {
    if (const auto made = m_tls.constFind(caFile); made != m_tls.cend())
        return *made;
    std::optional<QSslConfiguration> tls = PackNetwork::tlsTrusting(caFile);
    // A failure is not kept, so the same CA file is tried again at the next call.
    if (tls)
        m_tls.insert(caFile, *tls);
    return tls;
}
