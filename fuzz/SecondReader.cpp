/*
 * Parses the same bytes with simdjson and nlohmann and compares the results, so that a mistake in
 * one reader shows up against the other. checkReadersAgree() walks both documents side by side
 * through same(), and a difference goes to check(), which aborts. Limits of simdjson are kept
 * apart from plain refusals, since they say nothing about whether the bytes are JSON. The elements
 * handed out point into the parser that made them, so that parser has to stay alive and must not
 * parse again while they are in use.
 */
#include "SecondReader.h"

#include "FuzzSupport.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <cmath>
#include <map>

namespace tarnwick::fuzz {

namespace {

// Whether simdjson's value and nlohmann's are one value: the same kind, and the same members or items.
bool same(simdjson::dom::element element, const nlohmann::json &value) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::OBJECT: {
        if (!value.is_object()) {
            return false;
        }
        // Counting catches members that only nlohmann has, and repeated names as well:
        // {"a":1,"a":1} counts two here, while nlohmann keeps one, so the two are not the same.
        std::size_t members = 0;
        for (const simdjson::dom::key_value_pair field : simdjson::dom::object(element)) {
            const auto found = value.find(std::string(field.key));
            if (found == value.end() || !same(field.value, *found)) {
                return false;
            }
            ++members;
        }
        return members == value.size();
    }
    case Type::ARRAY: {
        if (!value.is_array()) {
            return false;
        }
        std::size_t index = 0;
        for (const simdjson::dom::element item : simdjson::dom::array(element)) {
            // The bound is tested first, so a longer simdjson array never indexes past nlohmann's.
            if (index >= value.size() || !same(item, value[index])) {
                return false;
            }
            ++index;
        }
        return index == value.size();
    }
    case Type::STRING:
        return value.is_string() &&
               std::string_view(element.get_string().value()) == value.get_ref<const std::string &>();
    // simdjson uses this kind for every integer that fits a signed 64-bit value, and UINT64 only
    // above that, from 9223372036854775808 on. nlohmann may hold the same number as an integer or
    // as a float, and either will do if the values are equal.
    case Type::INT64:
        return (value.is_number_integer() && value.get<std::int64_t>() == element.get_int64().value()) ||
               (value.is_number_float() && value.get<double>() == double(element.get_int64().value()));
    case Type::UINT64:
        return (value.is_number_unsigned() && value.get<std::uint64_t>() == element.get_uint64().value()) ||
               (value.is_number_float() && value.get<double>() == double(element.get_uint64().value()));
    // The doubles must be exactly equal, with no tolerance, so a last-digit rounding difference
    // between the readers counts as a disagreement.
    case Type::DOUBLE:
        return value.is_number() && value.get<double>() == element.get_double().value();
    case Type::BOOL:
        return value.is_boolean() && value.get<bool>() == element.get_bool().value();
    case Type::NULL_VALUE:
        return value.is_null();
    }
    return false;
}

} // namespace

void checkReadersAgree(const QByteArray &file, std::string_view what) {
    const QByteArray written = withoutByteOrderMark(file);
    // The final false turns exceptions off: bad input gives a discarded value, which the next
    // check reports under the caller's own `what`.
    const nlohmann::json read =
        nlohmann::json::parse(written.constData(), written.constData() + written.size(), nullptr, false);
    check(!read.is_discarded(), what);
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    // simdjson may read a little past the end of its input, so the bytes are copied into a buffer
    // with the padding it requires.
    const simdjson::padded_string padded(written.constData(), std::size_t(written.size()));
    const simdjson::error_code error = parser.parse(padded).get(document);
    // Only number limits end the comparison early, and only after nlohmann has accepted the bytes.
    // A depth error is not among them and fails the check below.
    if (error == simdjson::NUMBER_OUT_OF_RANGE || error == simdjson::NUMBER_ERROR) {
        return;
    }
    check(error == simdjson::SUCCESS, what);
    check(same(document, read), what);
}

void checkTakenAlike(const QByteArray &taken, const QByteArray &written, std::string_view what) {
    // The taken bytes are only to be JSON: repeated names in them are the two readers' to keep alike, as the
    // written form, which holds none, shows.
    const SimdDocument document(taken);
    check(document.isJson() || document.undecided(), what);
    checkReadersAgree(written, what);
}

// Three answers: true for an object, false for other JSON or for bytes that are no JSON (an empty
// file too), and none at a limit. A caller must test for none before comparing.
std::optional<bool> isObjectToSimdjson(const QByteArray &file) {
    const QByteArray text = withoutByteOrderMark(file);
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    const simdjson::padded_string padded(text.constData(), std::size_t(text.size()));
    const simdjson::error_code error = parser.parse(padded).get(document);
    if (error == simdjson::NUMBER_OUT_OF_RANGE || error == simdjson::NUMBER_ERROR || error == simdjson::DEPTH_ERROR) {
        return std::nullopt;
    }
    return error == simdjson::SUCCESS && document.is_object();
}

SimdDocument::SimdDocument(const QByteArray &bytes) {
    QByteArray text = withoutByteOrderMark(bytes);
    // nlohmann takes a zero byte for the end of its input (it reads C strings too), so what follows one is no part of
    // the file to it; a zero byte is never part of a JSON text, so the file is cut there for simdjson too.
    if (const qsizetype zero = text.indexOf('\0'); zero >= 0) {
        text.truncate(zero);
    }
    // This buffer may go when the constructor ends: the parsed document, strings included, lives
    // in parser_, which root_ points into.
    const simdjson::padded_string padded(text.constData(), std::size_t(text.size()));
    error_ = parser_.parse(padded).get(root_);
}

// Each of these errors also leaves isJson() false, so "not JSON" is certain only when both answers
// are false.
bool SimdDocument::undecided() const {
    return error_ == simdjson::NUMBER_OUT_OF_RANGE || error_ == simdjson::NUMBER_ERROR ||
           error_ == simdjson::DEPTH_ERROR;
}

std::optional<simdjson::dom::element> lastMember(simdjson::dom::element element, std::string_view key) {
    simdjson::dom::object object;
    if (element.get(object) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    std::optional<simdjson::dom::element> found;
    // Goes through all members instead of stopping at the first match, so {"a":1,"a":2} gives 2
    // for "a".
    for (const simdjson::dom::key_value_pair field : object) {
        if (field.key == key) {
            found = field.value;
        }
    }
    return found;
}

// `places` remembers where each name stands in the result, so a repeat replaces the value without
// moving it: {"a":1,"b":2,"a":3} gives a = 3, then b = 2. The names are copies, but the values
// still depend on the parser.
std::vector<std::pair<std::string, simdjson::dom::element>> lastMembers(simdjson::dom::object object) {
    std::vector<std::pair<std::string, simdjson::dom::element>> members;
    std::map<std::string, std::size_t, std::less<>> places;
    for (const simdjson::dom::key_value_pair field : object) {
        // The current size is the index a new name is about to get. For a known name, try_emplace
        // changes nothing and returns the earlier place.
        const auto [place, first] = places.try_emplace(std::string(field.key), members.size());
        if (first) {
            members.emplace_back(std::string(field.key), field.value);
        } else {
            members[place->second].second = field.value;
        }
    }
    return members;
}

} // namespace tarnwick::fuzz
