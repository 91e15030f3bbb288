#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_md_ctx_st;

// An incremental SHA-256, on OpenSSL's implementation: it uses the processor's SHA instructions,
// several times the speed of QCryptographicHash, which matters when verifying large packs while
// they stream in.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(QByteArrayView data);
    // The digest as 64 lowercase hexadecimal digits; the hash starts over afterwards.
    QByteArray hexResult();
    void reset();

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> m_context;
};
