// The community library's files: the signatures file, the signed manifest, the catalog and the stored state
// (links tarnwick_fuzz_core). Properties: decoding throws nothing but DecodingError; a file that decodes is JSON
// to a second reader (simdjson) too, and parsed and written again in the compact form, is so too and
// decodes to the same value.
#include "FuzzSupport.h"
#include "SecondReader.h"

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
    const QByteArray again = wire::encode(wire::parse(body));
    fuzz::checkTakenAlike(body, again, "a file that decoded, or its compact form, reads otherwise to simdjson");
    const std::optional<T> second = decodeOrNothing<T>(again);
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
