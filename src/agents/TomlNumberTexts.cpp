#include "agents/TomlNumberTexts.h"

#include "agents/TomlValues.h"

#include <string>

namespace tarnwick {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Every character a TOML integer or float may be written with: digits, signs, the point, the exponent, "_"
// between digits, the 0x/0o/0b prefixes with hexadecimal digits, inf and nan. A number's text is the longest run
// of them; what stands around it (a space, "=", ",", "]", "}", "#", a line break) is none of them.
bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '+' ||
           c == '-' || c == '.';
}

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

TomlNumberTexts::TomlNumberTexts(std::string_view text)
    : text_(text) {
    lineStarts_.push_back(text_.starts_with(byteOrderMark) ? byteOrderMark.size() : 0);
    for (std::size_t i = 0; i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            lineStarts_.push_back(i + 1);
        }
    }
}

std::optional<std::size_t> TomlNumberTexts::offsetOf(const toml::source_position &position) const {
    if (!position || position.line > lineStarts_.size()) {
        return std::nullopt;
    }
    // toml++ counts columns in code points from 1, the byte-order mark not among them.
    std::size_t offset = lineStarts_[position.line - 1];
    for (toml::source_index column = 1; column < position.column; ++column) {
        if (offset >= text_.size() || text_[offset] == '\n') {
            return std::nullopt;
        }
        ++offset;
        while (offset < text_.size() && isContinuationByte(text_[offset])) {
            ++offset;
        }
    }
    return offset;
}

std::optional<std::string_view> TomlNumberTexts::textOf(const toml::node &node) const {
    if (!node.is_integer() && !node.is_floating_point()) {
        return std::nullopt;
    }
    const toml::source_region &region = node.source();
    const std::optional<std::size_t> begin = offsetOf(region.begin);
    if (!begin || *begin >= text_.size() || (*begin > 0 && isNumberCharacter(text_[*begin - 1]))) {
        return std::nullopt;
    }
    std::size_t end = *begin;
    while (end < text_.size() && isNumberCharacter(text_[end])) {
        ++end;
    }
    // The region ends right after the number on its own line: the run found is the whole number and no more.
    const std::string_view found = text_.substr(*begin, end - *begin);
    if (found.empty() || region.end.line != region.begin.line ||
        region.end.column != region.begin.column + toml::source_index(found.size())) {
        return std::nullopt;
    }
    // The text stands for the node only while it reads as the node's value, the sign of zero included.
    try {
        const toml::table read = toml::parse("v = " + std::string(found));
        const toml::node *value = read.get("v");
        if (value == nullptr || !tomlvalues::sameValues(*value, node)) {
            return std::nullopt;
        }
    } catch (const toml::parse_error &) {
        return std::nullopt;
    }
    return found;
}

} // namespace tarnwick
