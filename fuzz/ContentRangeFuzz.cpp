// The Content-Range parser reads a header from the server that decides which bytes of a partial
// file are kept. Whatever it accepts must be a range that can be true of a file, and read the same
// when written in its plain form.
#include "platform/packs/network/PackNetwork.h"

#include <cstdint>
#include <cstdlib>

namespace {
void require(bool condition) {
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray header(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto range = PackNetwork::parseContentRange(header);
    if (!range)
        return 0;
    require(range->first >= 0 && range->first <= range->last);
    require(range->total == -1 || (range->total > range->last));
    const QByteArray plain =
        "bytes " + QByteArray::number(range->first) + '-' + QByteArray::number(range->last) + '/' +
        (range->total < 0 ? QByteArray("*") : QByteArray::number(range->total));
    const auto again = PackNetwork::parseContentRange(plain);
    require(again && again->first == range->first && again->last == range->last &&
            again->total == range->total);
    return 0;
}
