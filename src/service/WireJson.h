#pragma once

#include "service/DecodingError.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <type_traits>
#include <vector>

// The reading rules shared by the service's records. A record's from_json checks that it was given an
// object, then reads each of its keys in declaration order through required(), optional() or lenient()
// with one of the value readers below. Faults surface as DecodingError with the key path filled in.
namespace tarnwick::wire {

using Json = nlohmann::json;

// Parses a whole reply body. Anything but one well-formed JSON value (a NUL byte anywhere included) throws
// DecodingError (invalidJson) naming the byte offset of the fault, never the bytes around it.
Json parse(const QByteArray &bytes);

// The compact form of a request body. Never fails: a text that is not valid UTF-8 (which QString's
// conversion does not produce) would have its bad bytes replaced rather than throw.
QByteArray encode(const Json &value);

// Throws wrongType unless `value` is a JSON object.
void expectObject(const Json &value);

// Value readers. They see a value that is neither missing nor null.
QString text(const Json &value);   // only a JSON string; a number is not turned into text
qint64 integer(const Json &value); // a whole number within the signed 64-bit range (3 and 3.0 alike)
double number(const Json &value);  // any JSON number
bool boolean(const Json &value);   // only true or false

// A nested record, decoded by its own from_json.
template <typename T> T record(const Json &value) {
    T result{};
    from_json(value, result);
    return result;
}

// A list whose elements are each a record of type T; the first bad element fails the list.
template <typename T> std::vector<T> listOf(const Json &value) {
    if (!value.is_array())
        throw DecodingError(DecodingError::Kind::wrongType, {}, QStringLiteral("a list"));
    std::vector<T> elements;
    elements.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        try {
            elements.push_back(record<T>(value[index]));
        } catch (const DecodingError &error) {
            throw error.insideIndex(index);
        }
    }
    return elements;
}

template <typename Read> using ReadResult = std::invoke_result_t<Read, const Json &>;

// One list element whose failure is contained: the element decoded from the whole JSON value of its slot, or
// nothing when that failed for any reason. Decoding it never fails, so the list around it reads in full.
template <typename Element> struct Lossy {
    std::optional<Element> value;

    static Lossy decode(const Json &json) {
        try {
            return Lossy{record<Element>(json)};
        } catch (const DecodingError &) {
            return Lossy{};
        }
    }
};

// A list of lossy elements: throws wrongType unless `value` is a JSON array; each slot holds its element or
// nothing.
template <typename Element> std::vector<Lossy<Element>> lossyListOf(const Json &value) {
    if (!value.is_array())
        throw DecodingError(DecodingError::Kind::wrongType, {}, QStringLiteral("a list"));
    std::vector<Lossy<Element>> elements;
    elements.reserve(value.size());
    for (const auto &element : value) {
        elements.push_back(Lossy<Element>::decode(element));
    }
    return elements;
}

// A member that must be present and not null.
template <typename Read> ReadResult<Read> required(const Json &object, const char *key, Read read) {
    const auto found = object.find(key);
    if (found == object.end())
        throw DecodingError(DecodingError::Kind::missingKey, QString::fromUtf8(key));
    if (found->is_null())
        throw DecodingError(DecodingError::Kind::nullValue, QString::fromUtf8(key));
    try {
        return read(*found);
    } catch (const DecodingError &error) {
        throw error.insideKey(QString::fromUtf8(key));
    }
}

// A member that is absent when missing or null; present with a value the reader rejects, it fails.
template <typename Read> std::optional<ReadResult<Read>> optional(const Json &object, const char *key, Read read) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    try {
        return read(*found);
    } catch (const DecodingError &error) {
        throw error.insideKey(QString::fromUtf8(key));
    }
}

// A member that is absent when missing, null or of a value the reader rejects. Nothing is reported.
template <typename Read> std::optional<ReadResult<Read>> lenient(const Json &object, const char *key, Read read) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    try {
        return read(*found);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

// Decodes a whole reply body as the record T.
template <typename T> T decodeReply(const QByteArray &bytes) {
    return record<T>(parse(bytes));
}

} // namespace tarnwick::wire
