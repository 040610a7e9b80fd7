#include "usage/ClaudeJSONLParser.h"

#include <simdjson.h>

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick {

namespace {

namespace od = simdjson::ondemand;
using View = ClaudeJSONLParser::LineView;

static_assert(ClaudeJSONLParser::padding >= simdjson::SIMDJSON_PADDING);

// Lines longer than this are parsed by a parser of their own that is dropped at the next line, so that one
// huge line does not leave a worker holding the parser's buffers (several times the line's size) for good.
constexpr std::size_t bigLine = std::size_t(1) << 20;

// Whether the bytes at `a` and `b` are the same for the size of `Word`, as one load each.
template <typename Word> bool sameWord(const char *a, const char *b) {
    Word x = 0, y = 0;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x == y;
}

// Whether a text is the given literal, compared at the literal's fixed length (no call to memcmp for each test).
template <std::size_t N> bool is(std::string_view text, const char (&literal)[N]) {
    constexpr std::size_t size = N - 1;
    if (text.size() != size)
        return false;
    // Word by word, each a copy of a fixed size that is one load: for most of these sizes the compiler otherwise
    // calls memcmp, a few per cent of the whole walk.
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        if (!sameWord<std::uint64_t>(text.data() + at, literal + at))
            return false;
    }
    if constexpr (size % 8 >= 4) {
        if (!sameWord<std::uint32_t>(text.data() + at, literal + at))
            return false;
        at += 4;
    }
    if constexpr (size % 4 >= 2) {
        if (!sameWord<std::uint16_t>(text.data() + at, literal + at))
            return false;
        at += 2;
    }
    if constexpr (size % 2 == 1)
        return text[at] == literal[at];
    return true;
}

template <std::size_t N> bool isText(const std::optional<std::string_view> &text, const char (&literal)[N]) {
    return text && is(*text, literal);
}

// Whether a span holds a backslash, many bytes at a time, since the spans are short and this runs on every key and
// text. Up to fifteen bytes after the span are read (they lie within the line or its padding) and masked off.
[[gnu::always_inline]] inline bool hasBackslash(const char *data, std::size_t size) {
#if defined(__SSE2__)
    // Sixteen bytes at a time where the machine allows.
    const __m128i backslash = _mm_set1_epi8('\\');
    if (size <= 16) {
        // Most keys and short texts: one load and no loop.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, backslash)));
        return (mask & ((1u << size) - 1)) != 0;
    }
    for (std::size_t at = 0; at < size; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, backslash)));
        if (size - at < 16)
            mask &= (1u << (size - at)) - 1; // the bytes past the span
        if (mask != 0)
            return true;
    }
    return false;
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    constexpr std::uint64_t backslashes = ones * std::uint64_t('\\');
    for (std::size_t at = 0; at < size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + at, 8);
        std::uint64_t x = word ^ backslashes; // a zero byte where a backslash lies
        if (size - at < 8)
            x |= ~std::uint64_t(0) << (8 * (size - at)); // the bytes past the span, made non-zero
        if (((x - ones) & ~x & highs) != 0)
            return true;
    }
    return false;
#else
    return std::memchr(data, '\\', size) != nullptr;
#endif
}

// What one element of a message's "content" array carries. Every member a rule may need is taken whatever
// the element's "type" turns out to be, because an object's members come in any order.
struct Element {
    // Provided, so that a new element only clears its flags: a defaulted constructor would have every
    // emplace_back() zero all of its two hundred bytes first.
    Element() {} // NOLINT(modernize-use-equals-default)

    std::optional<std::string_view> type;
    std::optional<std::string_view> text;
    std::optional<std::string_view> id;
    std::optional<std::string_view> name;
    std::optional<std::string_view> toolUseId;
    std::optional<bool> isError;
    bool inputIsObject = false;
    std::optional<std::string_view> inputFilePath;
    std::optional<std::string_view> inputPattern;
    std::optional<std::string_view> inputPath;
};

enum class Content { absent, string, objects };

// What the line's "message" member carries.
struct Message {
    bool isObject = false;
    std::optional<std::string_view> model;
    std::optional<std::string_view> id;
    bool hasUsage = false;
    std::int64_t input = 0;
    std::int64_t output = 0;
    std::int64_t cacheRead = 0;
    std::int64_t cacheCreation = 0;
    std::int64_t cacheCreation1h = 0;
    Content content = Content::absent;
    std::string_view contentString;

    // Member by member: `*this = Message{}` has the whole struct zeroed by a string store, slow to start for
    // this size and run several times a line.
    void clear() {
        isObject = hasUsage = false;
        model.reset();
        id.reset();
        input = output = cacheRead = cacheCreation = cacheCreation1h = 0;
        content = Content::absent;
        contentString = {};
    }
};

// Which parts of the message the line's "type" asks for, when it was seen before "message".
enum class Want { everything, assistant, user, nothing };

// The result of reading a value whose JSON type may not be the one asked for. A type mismatch leaves the
// value unread (it is skipped with its object); any other error means the line is not valid JSON.
template <typename T> bool take(simdjson::simdjson_result<T> result, std::optional<T> &into, bool &broken) {
    T value{};
    const auto error = std::move(result).get(value);
    if (error == simdjson::SUCCESS) {
        into = value;
        return true;
    }
    if (error != simdjson::INCORRECT_TYPE && error != simdjson::NUMBER_OUT_OF_RANGE)
        broken = true;
    return false;
}

// The text between a string token's quotes when it holds no escape, as the line has it; false when the value is
// not a plain string (another type, or a string that has to be unescaped). `token` is the value's raw token: from
// its first byte up to the next structural character, the white space before that included.
//
// The answer comes through two plain out-parameters, with all of it inlined into the caller: an optional view
// handed back through memory was stored as two words and loaded as one wider word right after, which the core
// cannot forward (half of the text reader's time, on every text of every line).
[[gnu::always_inline]] inline bool plainString(std::string_view token, const char *&data, std::size_t &size) {
    if (token.empty() || token.front() != '"')
        return false;
    std::size_t end = token.size();
    while (end > 1 && token[end - 1] != '"')
        --end; // white space after the closing quote
    if (end < 2)
        return false;
    if (hasBackslash(token.data() + 1, end - 2))
        return false;
    data = token.data() + 1;
    size = end - 2;
    return true;
}

// A string value. One without escapes is taken where it lies rather than copied out unescaped: most of a log's
// texts.
[[gnu::always_inline]] inline simdjson::error_code getText(od::value &value, std::string_view &into) {
    const char *data = nullptr;
    std::size_t size = 0;
    if (plainString(value.raw_json_token(), data, size)) {
        od::raw_json_string raw;
        if (const auto error = value.get_raw_json_string().get(raw))
            return error;
        into = std::string_view(data, size);
        return simdjson::SUCCESS;
    }
    return value.get_string().get(into);
}

bool readText(od::value &value, std::optional<std::string_view> &into, bool &broken) {
    into.reset();
    std::string_view text;
    const auto error = getText(value, text);
    if (error == simdjson::SUCCESS) {
        into = text;
        return true;
    }
    if (error != simdjson::INCORRECT_TYPE && error != simdjson::NUMBER_OUT_OF_RANGE)
        broken = true;
    return false;
}

bool readBool(od::value &value, std::optional<bool> &into, bool &broken) {
    into.reset();
    return take(value.get_bool(), into, broken);
}

// A token count: a whole JSON number within the signed 64-bit range (12 and 12.0 alike); anything else is 0.
std::int64_t readCount(od::value &value, bool &broken) {
    std::int64_t whole = 0;
    auto error = value.get_int64().get(whole);
    if (error == simdjson::SUCCESS)
        return whole;
    if (error != simdjson::INCORRECT_TYPE && error != simdjson::NUMBER_OUT_OF_RANGE) {
        broken = true;
        return 0;
    }
    double floating = 0;
    error = value.get_double().get(floating);
    if (error != simdjson::SUCCESS) {
        if (error != simdjson::INCORRECT_TYPE && error != simdjson::NUMBER_OUT_OF_RANGE)
            broken = true;
        return 0;
    }
    constexpr double bound = 9223372036854775808.0; // 2^63
    if (!std::isfinite(floating) || std::trunc(floating) != floating || floating < -bound || floating >= bound)
        return 0;
    return static_cast<std::int64_t>(floating);
}

bool isObject(od::value &value, bool &broken) {
    od::json_type type{};
    if (value.type().get(type) != simdjson::SUCCESS) {
        broken = true;
        return false;
    }
    return type == od::json_type::object;
}

// Iterates the members of an object, calling visit(key, value) for each; false when the JSON is broken.
template <typename Visit> bool forEachMember(od::object object, Visit &&visit) {
    for (auto member : object) {
        // Used in place: a copy of the field out of the result was a store and a wider load right after it,
        // which the core cannot forward, on every member of every line.
        if (member.error() != simdjson::SUCCESS)
            return false;
        od::field &field = member.value_unsafe();
        // A key without escapes (all that Claude Code writes) is read where it lies; only one with a backslash
        // is unescaped. Its closing quote is the last one before its value (only the colon and white space lie
        // between them).
        const char *const raw = field.key().raw();
        std::string_view key;
#if defined(__SSE2__)
        // Most keys end within sixteen bytes: the first quote or backslash there tells at once where, and whether
        // the key has an escape. The bytes read lie within the line or its padding.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(raw));
        const unsigned quotes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))));
        const unsigned backslashes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
        if (quotes != 0 && (backslashes & ((quotes & -quotes) - 1)) == 0) {
            key = std::string_view(raw, std::size_t(__builtin_ctz(quotes)));
        } else
#endif
        {
            const char *end = field.value().raw_json_token().data() - 1;
            while (*end != '"')
                --end;
            key = std::string_view(raw, std::size_t(end - raw));
            if (hasBackslash(raw, key.size()) && field.unescaped_key().get(key) != simdjson::SUCCESS)
                return false;
        }
        if (!visit(key, field.value()))
            return false;
    }
    return true;
}

bool readInput(od::value &value, Element &element) {
    od::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        return false;
    element.inputIsObject = true;
    return forEachMember(object, [&](std::string_view key, od::value &member) {
        bool broken = false;
        if (is(key, "file_path"))
            readText(member, element.inputFilePath, broken);
        else if (is(key, "pattern"))
            readText(member, element.inputPattern, broken);
        else if (is(key, "path"))
            readText(member, element.inputPath, broken);
        return !broken;
    });
}

bool readElement(od::object object, Element &element, Want want) {
    return forEachMember(object, [&](std::string_view key, od::value &member) {
        bool broken = false;
        if (is(key, "type")) {
            readText(member, element.type, broken);
        } else if (is(key, "text")) {
            if (want != Want::assistant)
                readText(member, element.text, broken);
        } else if (is(key, "id")) {
            if (want != Want::user)
                readText(member, element.id, broken);
        } else if (is(key, "name")) {
            if (want != Want::user)
                readText(member, element.name, broken);
        } else if (is(key, "input")) {
            if (want != Want::user) {
                element.inputIsObject = false;
                element.inputFilePath.reset();
                element.inputPattern.reset();
                element.inputPath.reset();
                if (isObject(member, broken) && !readInput(member, element))
                    broken = true;
            }
        } else if (is(key, "tool_use_id")) {
            if (want != Want::assistant)
                readText(member, element.toolUseId, broken);
        } else if (is(key, "is_error")) {
            if (want != Want::assistant)
                readBool(member, element.isError, broken);
        }
        return !broken;
    });
}

bool readContent(od::value &value, Message &message, std::vector<Element> &elements, Want want) {
    message.content = Content::absent;
    elements.clear();
    od::json_type type{};
    if (value.type().get(type) != simdjson::SUCCESS)
        return false;
    if (type == od::json_type::string) {
        if (getText(value, message.contentString) != simdjson::SUCCESS)
            return false;
        message.content = Content::string;
        return true;
    }
    if (type != od::json_type::array)
        return true;
    od::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS)
        return false;
    bool allObjects = true;
    for (auto item : array) {
        if (item.error() != simdjson::SUCCESS)
            return false;
        od::value &element = item.value_unsafe();
        if (!allObjects)
            continue; // the rest is skipped unread
        od::json_type elementType{};
        if (element.type().get(elementType) != simdjson::SUCCESS)
            return false;
        if (elementType != od::json_type::object) {
            allObjects = false;
            elements.clear();
            continue;
        }
        od::object object;
        if (element.get_object().get(object) != simdjson::SUCCESS)
            return false;
        elements.emplace_back();
        if (!readElement(object, elements.back(), want))
            return false;
    }
    if (allObjects)
        message.content = Content::objects;
    return true;
}

bool readUsage(od::value &value, Message &message) {
    od::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        return false;
    message.hasUsage = true;
    message.input = message.output = message.cacheRead = message.cacheCreation = message.cacheCreation1h = 0;
    return forEachMember(object, [&](std::string_view key, od::value &member) {
        bool broken = false;
        if (is(key, "input_tokens")) {
            message.input = readCount(member, broken);
        } else if (is(key, "output_tokens")) {
            message.output = readCount(member, broken);
        } else if (is(key, "cache_read_input_tokens")) {
            message.cacheRead = readCount(member, broken);
        } else if (is(key, "cache_creation_input_tokens")) {
            message.cacheCreation = readCount(member, broken);
        } else if (is(key, "cache_creation")) {
            message.cacheCreation1h = 0;
            if (isObject(member, broken)) {
                od::object buckets;
                if (member.get_object().get(buckets) != simdjson::SUCCESS)
                    return false;
                const bool whole = forEachMember(buckets, [&](std::string_view bucket, od::value &count) {
                    if (is(bucket, "ephemeral_1h_input_tokens"))
                        message.cacheCreation1h = readCount(count, broken);
                    return !broken;
                });
                if (!whole)
                    broken = true;
            }
        }
        return !broken;
    });
}

bool readMessage(od::value &value, Message &message, std::vector<Element> &elements, Want want) {
    message.clear();
    elements.clear();
    od::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        return false;
    message.isObject = true;
    return forEachMember(object, [&](std::string_view key, od::value &member) {
        bool broken = false;
        if (is(key, "model")) {
            if (want != Want::user)
                readText(member, message.model, broken);
        } else if (is(key, "id")) {
            if (want != Want::user)
                readText(member, message.id, broken);
        } else if (is(key, "usage")) {
            if (want != Want::user) {
                message.hasUsage = false;
                if (isObject(member, broken) && !readUsage(member, message))
                    broken = true;
            }
        } else if (is(key, "content")) {
            if (!readContent(member, message, elements, want))
                broken = true;
        }
        return !broken;
    });
}

// The path a tool call names: "file_path" of Read, Write and Edit, "pattern" of Glob, "path" of Grep.
std::optional<std::string_view> filePath(std::string_view toolName, const Element &element) {
    if (!element.inputIsObject)
        return std::nullopt;
    if (is(toolName, "Read") || is(toolName, "Write") || is(toolName, "Edit"))
        return element.inputFilePath;
    if (is(toolName, "Glob"))
        return element.inputPattern;
    if (is(toolName, "Grep"))
        return element.inputPath;
    return std::nullopt;
}

// White space and line breaks as the Unicode tables have them: the space separators, tab, and the
// line-breaking controls and separators.
bool isWhiteSpaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 scalar at `text[at]` (the text is valid UTF-8), giving its length.
char32_t decodeAt(std::string_view text, std::size_t at, std::size_t &length) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        length = 1;
        return byte;
    }
    const std::size_t count = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    char32_t scalar = byte & (0x7F >> count);
    for (std::size_t i = 1; i < count && at + i < text.size(); ++i)
        scalar = (scalar << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    length = count;
    return scalar;
}

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        if (!isWhiteSpaceOrNewline(decodeAt(text, begin, length)))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t length = 0;
        if (!isWhiteSpaceOrNewline(decodeAt(text, start, length)))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// The prompt text of a message's content: the string itself, or the "text" elements joined by line feeds
// and trimmed; nothing when that is empty. `join` holds a joined text.
std::optional<std::string_view> promptText(const Message &message, const std::vector<Element> &elements,
                                           std::string &join) {
    if (!message.isObject || message.content == Content::absent)
        return std::nullopt;
    if (message.content == Content::string) {
        if (message.contentString.empty())
            return std::nullopt;
        return message.contentString;
    }
    std::optional<std::string_view> single;
    std::size_t parts = 0;
    for (const Element &element : elements) {
        if (isText(element.type, "text") && element.text) {
            if (parts == 0) {
                single = element.text;
            } else {
                if (parts == 1)
                    join.assign(*single);
                join.push_back('\n');
                join.append(*element.text);
            }
            ++parts;
        }
    }
    if (parts == 0)
        return std::nullopt;
    const std::string_view text = trimmed(parts == 1 ? *single : std::string_view(join));
    if (text.empty())
        return std::nullopt;
    return text;
}

// False only when the content's elements name at least one "type" and every one of them is "tool_result".
bool isPromptContent(const Message &message, const std::vector<Element> &elements) {
    if (!message.isObject || message.content != Content::objects)
        return true;
    bool anyType = false;
    for (const Element &element : elements) {
        if (!element.type)
            continue;
        anyType = true;
        if (!is(*element.type, "tool_result"))
            return true;
    }
    return !anyType;
}

} // namespace

struct ClaudeJSONLParser::Context::Impl {
    od::parser parser;
    std::unique_ptr<od::parser> bigParser; // the parser of the last line when it was a big one
    std::vector<Element> elements;
    std::vector<View::Kind> out;
    std::string join;
    std::vector<char> copy; // a padded copy of a line given without padding

    void parse(const char *line, std::size_t size, std::size_t capacity);
    bool readLine(od::document &document, bool readWholeMessage = false);

    // The line's top-level members.
    std::optional<std::string_view> type, timestamp, sessionId, agentId, gitBranch, permissionMode;
    std::optional<std::string_view> customTitle, entrypoint, userType, requestSessionId;
    std::optional<bool> isSidechain, isApiErrorMessage;
    Message message;
};

namespace {

Want wantFor(const std::optional<std::string_view> &type) {
    if (!type)
        return Want::everything;
    if (is(*type, "assistant"))
        return Want::assistant;
    if (is(*type, "user"))
        return Want::user;
    return Want::nothing;
}

} // namespace

bool ClaudeJSONLParser::Context::Impl::readLine(od::document &document, bool readWholeMessage) {
    // Each reset on its own: a chain of assignments copies each member from the one just written, a store and a
    // load the core cannot forward.
    for (std::optional<std::string_view> *member :
         {&type, &timestamp, &sessionId, &agentId, &gitBranch, &permissionMode, &customTitle, &entrypoint, &userType,
          &requestSessionId})
        member->reset();
    isSidechain.reset();
    isApiErrorMessage.reset();
    message.clear();
    elements.clear();
    // The message is read for the line's type when "type" came first (the common case for most lines);
    // otherwise, or when asked, everything in it that any type may need is read.
    std::optional<Want> messageReadFor;

    od::object object;
    if (document.get_object().get(object) != simdjson::SUCCESS)
        return false;
    const bool whole = forEachMember(object, [&](std::string_view key, od::value &member) {
        bool broken = false;
        switch (key.size()) {
        case 4:
            if (is(key, "type"))
                readText(member, type, broken);
            break;
        case 7:
            if (is(key, "message")) {
                const Want want = readWholeMessage ? Want::everything : wantFor(type);
                message.clear();
                elements.clear();
                messageReadFor = want;
                if (want != Want::nothing && isObject(member, broken) && !readMessage(member, message, elements, want))
                    broken = true;
            } else if (is(key, "agentId")) {
                readText(member, agentId, broken);
            }
            break;
        case 8:
            if (is(key, "userType"))
                readText(member, userType, broken);
            break;
        case 9:
            if (is(key, "timestamp"))
                readText(member, timestamp, broken);
            else if (is(key, "sessionId"))
                readText(member, sessionId, broken);
            else if (is(key, "gitBranch"))
                readText(member, gitBranch, broken);
            break;
        case 10:
            if (is(key, "entrypoint"))
                readText(member, entrypoint, broken);
            break;
        case 11:
            if (is(key, "customTitle"))
                readText(member, customTitle, broken);
            else if (is(key, "isSidechain"))
                readBool(member, isSidechain, broken);
            break;
        case 14:
            if (is(key, "permissionMode"))
                readText(member, permissionMode, broken);
            break;
        case 16:
            if (is(key, "requestSessionId"))
                readText(member, requestSessionId, broken);
            break;
        case 17:
            if (is(key, "isApiErrorMessage"))
                readBool(member, isApiErrorMessage, broken);
            break;
        default:
            break;
        }
        return !broken;
    });
    // Nothing may follow the object: a document that ends there has no current location left.
    const char *rest = nullptr;
    if (!whole || document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
        return false;
    // A repeated "type" after the message can change what the message should have given: read it again whole.
    if (messageReadFor && *messageReadFor != Want::everything && *messageReadFor != wantFor(type)) {
        document.rewind();
        return readLine(document, true);
    }
    return true;
}

void ClaudeJSONLParser::Context::Impl::parse(const char *line, std::size_t size, std::size_t capacity) {
    out.clear();
    bigParser.reset();
    od::parser *active = &parser;
    if (size > bigLine) {
        bigParser = std::make_unique<od::parser>();
        active = bigParser.get();
    }
    od::document document;
    if (active->iterate(line, size, capacity).get(document) != simdjson::SUCCESS)
        return;
    if (!readLine(document))
        return;

    if (isText(type, "custom-title") && customTitle)
        out.emplace_back(View::SessionTitle{*customTitle});

    if (isText(type, "assistant") && message.isObject) {
        // On a failed request Claude Code writes an answer of its own in the reply's place: no model served it
        // ("<synthetic>"), its usage is all zeros, and it is no reply to count or to name a model by.
        const bool madeUp = isApiErrorMessage.value_or(false) || isText(message.model, "<synthetic>");
        if (message.hasUsage && !madeUp) {
            out.emplace_back(View::AssistantUsage{message.model, message.input, message.output, message.cacheRead,
                                                  message.cacheCreation, message.cacheCreation1h, message.id});
        }
        if (message.content == Content::objects) {
            for (const Element &element : elements) {
                if (!isText(element.type, "tool_use"))
                    continue;
                const std::string_view name = element.name.value_or(std::string_view("unknown"));
                out.emplace_back(View::ToolUse{element.id, name, filePath(name, element), timestamp});
            }
        }
    }

    if (isText(type, "user")) {
        if (message.isObject && message.content == Content::objects) {
            for (const Element &element : elements) {
                if (isText(element.type, "tool_result")) {
                    out.emplace_back(View::ToolResult{element.toolUseId.value_or(std::string_view()),
                                                      element.isError.value_or(false)});
                }
            }
        }
        if (!isSidechain.value_or(false) && !isText(userType, "tool")) {
            const auto text = promptText(message, elements, join);
            if (text && isPromptContent(message, elements))
                out.emplace_back(View::HumanPrompt{*text, timestamp});
        }
    }

    if (entrypoint && !entrypoint->empty())
        out.emplace_back(View::Entrypoint{*entrypoint});

    if (sessionId || agentId || timestamp || gitBranch || permissionMode || requestSessionId)
        out.emplace_back(View::Metadata{sessionId, agentId, timestamp, gitBranch, permissionMode, requestSessionId});
}

ClaudeJSONLParser::Context::Context()
    : impl_(std::make_unique<Impl>()) {}

ClaudeJSONLParser::Context::~Context() = default;

const std::vector<ClaudeJSONLParser::LineView::Kind> &
ClaudeJSONLParser::Context::parseView(const char *line, std::size_t size, std::size_t capacity) {
    impl_->parse(line, size, capacity);
    return impl_->out;
}

const std::vector<ClaudeJSONLParser::LineView::Kind> &ClaudeJSONLParser::Context::parseView(std::string_view line) {
    auto &copy = impl_->copy;
    copy.resize(line.size() + padding);
    if (!line.empty())
        std::memcpy(copy.data(), line.data(), line.size());
    std::memset(copy.data() + line.size(), 0, padding);
    return parseView(copy.data(), line.size(), copy.size());
}

namespace {

std::optional<std::string> owned(const std::optional<std::string_view> &view) {
    if (!view)
        return std::nullopt;
    return std::string(*view);
}

} // namespace

ClaudeJSONLParser::ParsedLine::Kind ClaudeJSONLParser::toOwned(const LineView::Kind &view) {
    using Owned = ParsedLine;
    return std::visit(
        [](const auto &fact) -> ParsedLine::Kind {
            using T = std::decay_t<decltype(fact)>;
            if constexpr (std::is_same_v<T, View::AssistantUsage>) {
                return Owned::AssistantUsage{owned(fact.model),    fact.input,         fact.output,
                                             fact.cacheRead,       fact.cacheCreation, fact.cacheCreation1h,
                                             owned(fact.messageId)};
            } else if constexpr (std::is_same_v<T, View::ToolUse>) {
                return Owned::ToolUse{owned(fact.id), std::string(fact.name), owned(fact.filePath),
                                      owned(fact.timestamp)};
            } else if constexpr (std::is_same_v<T, View::ToolResult>) {
                return Owned::ToolResult{std::string(fact.toolUseId), fact.isError};
            } else if constexpr (std::is_same_v<T, View::HumanPrompt>) {
                return Owned::HumanPrompt{std::string(fact.text), owned(fact.timestamp)};
            } else if constexpr (std::is_same_v<T, View::Metadata>) {
                return Owned::Metadata{owned(fact.sessionId), owned(fact.agentId),        owned(fact.timestamp),
                                       owned(fact.gitBranch), owned(fact.permissionMode), owned(fact.requestSessionId)};
            } else if constexpr (std::is_same_v<T, View::SessionTitle>) {
                return Owned::SessionTitle{std::string(fact.title)};
            } else {
                return Owned::Entrypoint{std::string(fact.value)};
            }
        },
        view);
}

std::vector<ClaudeJSONLParser::ParsedLine> ClaudeJSONLParser::parse(std::string_view line) {
    thread_local Context context;
    std::vector<ParsedLine> lines;
    for (const auto &view : context.parseView(line))
        lines.push_back(ParsedLine{toOwned(view)});
    return lines;
}

} // namespace tarnwick
