#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <nettle/sha2.h>

// An incremental SHA-256, on Nettle's implementation: it uses the processor's SHA instructions,
// several times the speed of QCryptographicHash, which matters when verifying large packs while
// they stream in, and it is a small library that loads nothing more at start or at rest.
// One hash belongs to one thread at a time.
class Sha256 {
public:
    Sha256();

    void addData(QByteArrayView data);
    // The digest as 64 lowercase hexadecimal digits; the hash starts over afterwards.
    QByteArray hexResult();
    void reset();

private:
    sha256_ctx m_context;
};
