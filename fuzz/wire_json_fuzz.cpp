// The service's and the AI vendor's JSON replies, through the app's decoders (links tarnwick_fuzz_core).
// Properties: decoding throws nothing but DecodingError; a body that decodes is JSON to a second reader (simdjson) too,
// and parsed and written again in the compact form, is so too and decodes to the same value;
// the client policy a status reply carries reads without fault and survives its JSON form, and so does the stored form
// of a policy.
#include "FuzzSupport.h"
#include "SecondReader.h"

#include "quota/AnthropicUsageResponse.h"
#include "service/AuthService.h"
#include "service/ClientPolicy.h"
#include "service/CreateAPIKeyResponse.h"
#include "service/DecodingError.h"
#include "service/InstanceStatusResponse.h"
#include "service/NotificationCountResponse.h"
#include "service/QuotaResponse.h"
#include "service/RealtimeResponse.h"
#include "service/StatusResponse.h"
#include "service/WireJson.h"

#include <optional>

using namespace tarnwick;

namespace {

template <typename T> std::optional<T> decodeOrNothing(const QByteArray &body, T (*decode)(const QByteArray &)) {
    try {
        return decode(body);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

// Decodes `body` and, when that works, the same JSON written again; anything thrown but DecodingError
// escapes and ends the run.
template <typename T> void roundTrip(const QByteArray &body, T (*decode)(const QByteArray &)) {
    const std::optional<T> first = decodeOrNothing(body, decode);
    if (!first) {
        return;
    }
    const QByteArray again = wire::encode(wire::parse(body));
    fuzz::checkTakenAlike(body, again, "a reply that decoded, or its compact form, reads otherwise to simdjson");
    const std::optional<T> second = decodeOrNothing(again, decode);
    fuzz::check(second.has_value(), "a reply that decoded does not decode once written again");
    fuzz::check(*second == *first, "a reply written again decodes to another value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body = fuzz::bytes(data, size);
    try {
        (void)wire::parse(body);
    } catch (const DecodingError &) {
    }
    roundTrip(body, &QuotaResponse::decode);
    roundTrip(body, &StatusResponse::decode);
    roundTrip(body, &CreateAPIKeyResponse::decode);
    roundTrip(body, &InstanceStatusResponse::decode);
    roundTrip(body, &NotificationCountResponse::decode);
    roundTrip(body, &RealtimeResponse::decode);
    roundTrip(body, &AuthService::TokenResponse::decode);
    roundTrip(body, &AnthropicUsageResponse::decode);

    // A status reply checks its client policy as it decodes, so reading the policy from it cannot fail.
    if (const std::optional<StatusResponse> status = decodeOrNothing(body, &StatusResponse::decode)) {
        if (status->clientPolicy) {
            const ClientPolicy policy = status->clientPolicy->get<ClientPolicy>();
            const nlohmann::json json = policy;
            fuzz::check(json.get<ClientPolicy>() == policy, "a client policy does not survive its JSON form");
        }
    }
    // The stored form never throws, and what it reads it writes back the same.
    if (const std::optional<ClientPolicy> stored = ClientPolicy::fromStoredJson(body)) {
        fuzz::check(ClientPolicy::fromStoredJson(stored->toStoredJson()) == stored,
                    "a stored client policy does not survive being stored again");
    }
    return 0;
}
