// The community library's files: the signatures file, the signed manifest, the catalog and the stored state
// (links tarnwick_fuzz_core). Properties: decoding throws nothing but DecodingError; a file that decodes,
// parsed and written again in the compact form, decodes to the same value.
#include "FuzzSupport.h"

#include "community/CommunityRecords.h"
#include "service/DecodingError.h"
#include "service/WireJson.h"

#include <optional>

using namespace tarnwick;

namespace {

template <typename T> std::optional<T> decodeOrNothing(const QByteArray &body) {
    try {
        return T::decode(body);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

template <typename T> void roundTrip(const QByteArray &body) {
    const std::optional<T> first = decodeOrNothing<T>(body);
    if (!first) {
        return;
    }
    const std::optional<T> second = decodeOrNothing<T>(wire::encode(wire::parse(body)));
    fuzz::check(second.has_value(), "a file that decoded does not decode once written again");
    fuzz::check(*second == *first, "a file written again decodes to another value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body = fuzz::bytes(data, size);
    roundTrip<CommunitySignatures>(body);
    roundTrip<CommunityManifest>(body);
    roundTrip<CommunityCatalogFile>(body);
    roundTrip<CommunityStoreState>(body);
    return 0;
}
