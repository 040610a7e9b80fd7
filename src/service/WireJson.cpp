#include "service/WireJson.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarnwick::wire {

using Kind = DecodingError::Kind;

namespace {

DecodingError invalidAt(std::size_t byte) {
    return DecodingError(Kind::invalidJson, {}, QStringLiteral("parse error at byte %1").arg(byte));
}

} // namespace

Json parse(const QByteArray &bytes) {
    // The parser takes a NUL byte for the end of its input and would accept "{}\0anything"; no NUL can stand
    // in JSON text (in a string it must be escaped), so one anywhere is a fault at that byte.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
        throw invalidAt(static_cast<std::size_t>(nul) + 1);
    }
    try {
        return Json::parse(bytes.cbegin(), bytes.cend());
    } catch (const Json::parse_error &error) {
        // Only the offset: the parser's own message quotes the bytes it last read, and a reply's bytes may
        // be tokens.
        throw invalidAt(error.byte);
    } catch (const Json::out_of_range &) {
        // A number no double holds (1e400): well-formed, but no value the records could read.
        throw DecodingError(Kind::numberOutOfRange, {});
    }
}

QByteArray encode(const Json &value) {
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void expectObject(const Json &value) {
    if (!value.is_object())
        throw DecodingError(Kind::wrongType, {}, QStringLiteral("an object"));
}

QString text(const Json &value) {
    if (!value.is_string())
        throw DecodingError(Kind::wrongType, {}, QStringLiteral("a text"));
    return QString::fromStdString(value.get_ref<const std::string &>());
}

qint64 integer(const Json &value) {
    // nlohmann keeps non-negative integers as unsigned and anything with a fraction or exponent as a double.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            throw DecodingError(Kind::numberOutOfRange, {});
        return static_cast<qint64>(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double floating = value.get<double>();
        if (!std::isfinite(floating) || std::trunc(floating) != floating)
            throw DecodingError(Kind::wrongType, {}, QStringLiteral("a whole number"));
        // -2^63 is representable and in range; 2^63 is the first double beyond it.
        constexpr double bound = 9223372036854775808.0;
        if (floating < -bound || floating >= bound)
            throw DecodingError(Kind::numberOutOfRange, {});
        return static_cast<qint64>(floating);
    }
    throw DecodingError(Kind::wrongType, {}, QStringLiteral("an integer"));
}

double number(const Json &value) {
    if (!value.is_number())
        throw DecodingError(Kind::wrongType, {}, QStringLiteral("a number"));
    return value.get<double>();
}

bool boolean(const Json &value) {
    if (!value.is_boolean())
        throw DecodingError(Kind::wrongType, {}, QStringLiteral("true or false"));
    return value.get<bool>();
}

} // namespace tarnwick::wire
