#include "usage/JsonWriter.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick {

namespace {

// Which bytes a JSON text cannot hold as they are.
constexpr std::array<bool, 256> needsEscape = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[std::size_t(c)] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

// Appends the escaped form of one byte that JSON cannot hold as it is.
void escapeByte(std::string &out, unsigned char c) {
    switch (c) {
    case '"':
        out += "\\\"";
        break;
    case '\\':
        out += "\\\\";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    case '\b':
        out += "\\b";
        break;
    case '\f':
        out += "\\f";
        break;
    default: {
        static const char hex[] = "0123456789abcdef";
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    }
}

// The position of the first byte at or after `at` that JSON cannot hold as it is (or the text's size), noting
// whether a byte outside ASCII was passed on the way. Sixteen bytes at a time where the machine allows.
std::size_t nextToEscape(std::string_view text, std::size_t at, bool &nonAscii) {
    const char *data = text.data();
    const std::size_t size = text.size();
#if defined(__SSE2__)
    const __m128i controls = _mm_set1_epi8(0x1F);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; at + 16 <= size; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        // Unsigned: a byte is a control character when max(byte, 0x1F) is 0x1F.
        const __m128i special =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(bytes, controls), controls),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0) {
            const int first = __builtin_ctz(unsigned(mask));
            // Only the bytes before it were passed.
            nonAscii |= (_mm_movemask_epi8(bytes) & ((1 << first) - 1)) != 0;
            return at + std::size_t(first);
        }
        nonAscii |= _mm_movemask_epi8(bytes) != 0;
    }
#endif
    for (; at < size; ++at) {
        const auto c = static_cast<unsigned char>(data[at]);
        if (needsEscape[c])
            return at;
        nonAscii |= c >= 0x80;
    }
    return size;
}

// Appends the text with what JSON cannot hold escaped; answers whether every byte was ASCII.
bool escapeInto(std::string &out, std::string_view text) {
    bool nonAscii = false;
    std::size_t run = 0;
    for (;;) {
        const std::size_t at = nextToEscape(text, run, nonAscii);
        out.append(text.data() + run, at - run);
        if (at == text.size())
            return !nonAscii;
        escapeByte(out, static_cast<unsigned char>(text[at]));
        run = at + 1;
    }
}

// The length of the well-formed UTF-8 sequence at text[at], or 0 when it is not one.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const auto continuation = [&](std::size_t i) { return at + i < text.size() && (byte(i) & 0xC0) == 0x80; };
    if (b0 < 0x80)
        return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        if ((b0 == 0xE0 && byte(1) < 0xA0) || (b0 == 0xED && byte(1) > 0x9F))
            return 0; // overlong, or a surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        if ((b0 == 0xF0 && byte(1) < 0x90) || (b0 == 0xF4 && byte(1) > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

} // namespace

void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back())
            out_ += ',';
        first_.back() = false;
    }
}

void JsonWriter::beginObject() {
    separate();
    out_ += '{';
    first_.push_back(true);
}

void JsonWriter::endObject() {
    out_ += '}';
    first_.pop_back();
}

void JsonWriter::beginArray() {
    separate();
    out_ += '[';
    first_.push_back(true);
}

void JsonWriter::endArray() {
    out_ += ']';
    first_.pop_back();
}

void JsonWriter::key(std::string_view name) {
    separate();
    text(name);
    out_ += ':';
    afterKey_ = true;
}

void JsonWriter::plainKey(std::string_view name) {
    assert(std::none_of(name.begin(), name.end(), [](char c) { return needsEscape[static_cast<unsigned char>(c)]; }));
    separate();
    out_ += '"';
    out_.append(name);
    out_ += "\":";
    afterKey_ = true;
}

void JsonWriter::value(std::string_view textValue) {
    separate();
    text(textValue);
}

void JsonWriter::value(std::int64_t number) {
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out_.append(digits, end);
}

void JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
}

void JsonWriter::null() {
    separate();
    out_ += "null";
}

void JsonWriter::text(std::string_view value) {
    out_ += '"';
    const std::size_t mark = out_.size();
    // Most texts are ASCII: escaped in one pass, checked as UTF-8 only when they are not.
    if (!escapeInto(out_, value) && !simdjson::validate_utf8(value.data(), value.size())) {
        valid_ = false;
        out_.resize(mark);
        std::size_t at = 0;
        while (at < value.size()) {
            const std::size_t length = sequenceLength(value, at);
            if (length == 0) {
                out_ += "\xEF\xBF\xBD";
                ++at;
            } else {
                escapeInto(out_, value.substr(at, length));
                at += length;
            }
        }
    }
    out_ += '"';
}

} // namespace tarnwick
