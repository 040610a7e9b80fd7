// Claude Code's stored login, ~/.claude/.credentials.json (links tarnwick_fuzz_core). Property: the decoder
// accepts exactly the files a second JSON parser (simdjson) reads as an object whose "claudeAiOauth" is
// missing, null, or an object with a text "accessToken", a whole-number "expiresAt" within 64 bits, and every
// other known member missing, null or of its kind (the last of repeated keys counting), and then gives the same
// values; the expiry text of any login can be made at any time.
#include "FuzzSupport.h"

#include "quota/ClaudeCredentialsFile.h"
#include "service/DecodingError.h"

#include <QDateTime>

#include <simdjson.h>

#include <cmath>

using namespace tarnwick;

namespace {

struct Rejected {};

// The last member of that name, or none.
std::optional<simdjson::dom::element> member(simdjson::dom::object object, std::string_view key) {
    std::optional<simdjson::dom::element> found;
    for (auto field : object) {
        if (field.key == key) {
            found = field.value;
        }
    }
    if (found && found->is_null()) {
        return std::nullopt;
    }
    return found;
}

QString text(simdjson::dom::element value) {
    std::string_view view;
    if (value.get_string().get(view) != simdjson::SUCCESS) {
        throw Rejected{};
    }
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

qint64 integer(simdjson::dom::element value) {
    int64_t whole = 0;
    if (value.get_int64().get(whole) == simdjson::SUCCESS) {
        return whole;
    }
    double number = 0;
    if (value.is_double() && value.get_double().get(number) == simdjson::SUCCESS && std::trunc(number) == number &&
        number >= -9223372036854775808.0 && number < 9223372036854775808.0) {
        return qint64(number);
    }
    throw Rejected{};
}

template <typename T>
std::optional<T> optional(simdjson::dom::object object, std::string_view key, T (*read)(simdjson::dom::element)) {
    const auto value = member(object, key);
    return value ? std::optional<T>(read(*value)) : std::nullopt;
}

// simdjson's reading of the file; none when simdjson does not parse it, Rejected when its values are wrong.
std::optional<ClaudeCredentialsFile> expected(const QByteArray &bytes) {
    static simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.parse(bytes.constData(), std::size_t(bytes.size())).get(document) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    simdjson::dom::object root;
    if (document.get_object().get(root) != simdjson::SUCCESS) {
        throw Rejected{};
    }
    ClaudeCredentialsFile file;
    const auto login = member(root, "claudeAiOauth");
    if (!login) {
        return file;
    }
    simdjson::dom::object object;
    if (login->get_object().get(object) != simdjson::SUCCESS) {
        throw Rejected{};
    }
    ClaudeOAuthCredentials credentials;
    const auto token = member(object, "accessToken");
    const auto expiry = member(object, "expiresAt");
    if (!token || !expiry) {
        throw Rejected{};
    }
    credentials.accessToken = text(*token);
    credentials.expiresAt = integer(*expiry);
    credentials.refreshToken = optional(object, "refreshToken", text);
    credentials.subscriptionType = optional(object, "subscriptionType", text);
    credentials.rateLimitTier = optional(object, "rateLimitTier", text);
    credentials.refreshTokenExpiresAt = optional(object, "refreshTokenExpiresAt", integer);
    credentials.loginEnded = optional(object, "loginEnded", text);
    file.claudeAiOauth = credentials;
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    std::optional<ClaudeCredentialsFile> decoded;
    try {
        decoded = ClaudeCredentialsFile::decode(input);
    } catch (const DecodingError &) {
    }
    std::optional<ClaudeCredentialsFile> second;
    bool rejected = false;
    try {
        second = expected(input);
        if (!second) {
            return 0; // simdjson does not read it: nothing to compare with
        }
    } catch (const Rejected &) {
        rejected = true;
    }
    fuzz::check(decoded.has_value() != rejected,
                rejected ? "a login of the wrong form was accepted" : "a well-formed login was refused");
    if (decoded) {
        fuzz::check(*decoded == *second, "the login's values are not those the file holds");
        if (decoded->claudeAiOauth) {
            for (const qint64 now : {qint64(0), qint64(1767225600000), std::numeric_limits<qint64>::min() / 2,
                                     std::numeric_limits<qint64>::max() / 2}) {
                fuzz::check(!decoded->claudeAiOauth->expiryText(QDateTime::fromMSecsSinceEpoch(now, Qt::UTC)).isEmpty(),
                            "the expiry text is empty");
            }
        }
    }
    return 0;
}
