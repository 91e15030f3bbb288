/*
 * Feeds bytes piece by piece into one Nettle context, ready from construction on, and gives the
 * digest as text.
 */
#include "platform/packs/network/Sha256.h"

Sha256::Sha256() {
    reset();
}

void Sha256::reset() {
    sha256_init(&m_context);
}

void Sha256::addData(QByteArrayView data) {
    // An empty view may hold a null pointer, so it is not passed on.
    if (!data.isEmpty())
        sha256_update(&m_context, static_cast<size_t>(data.size()),
                      reinterpret_cast<const uint8_t*>(data.data()));
}

QByteArray Sha256::hexResult() {
    uint8_t digest[SHA256_DIGEST_SIZE];
    // Nettle's digest starts the hash over itself.
    sha256_digest(&m_context, SHA256_DIGEST_SIZE, digest);
    return QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_SIZE).toHex();
}
