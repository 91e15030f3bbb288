/*
 * Hashes data piece by piece in one OpenSSL context, kept for the object's life and initialised
 * again after each digest, so one object can hash several inputs in turn. A failing digest call
 * ends the process instead of giving a wrong result.
 */
#include "platform/packs/Sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace {
void check(int result) {
    // Only an allocation failure inside OpenSSL can make these calls fail.
    if (result != 1)
        std::abort();
}
} // namespace

void Sha256::ContextDeleter::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256()
    : m_context(EVP_MD_CTX_new()) {
    if (!m_context)
        std::abort();
    reset();
}

Sha256::~Sha256() = default;

void Sha256::reset() {
    check(EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr));
}

void Sha256::addData(QByteArrayView data) {
    // An empty view may carry a null pointer; skipping it leaves the digest unchanged.
    if (!data.isEmpty())
        check(EVP_DigestUpdate(m_context.get(), data.data(), static_cast<size_t>(data.size())));
}

QByteArray Sha256::hexResult() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    check(EVP_DigestFinal_ex(m_context.get(), digest, &length));
    // A finalised context takes no more data until it is initialised again.
    reset();
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length))
        .toHex();
}
