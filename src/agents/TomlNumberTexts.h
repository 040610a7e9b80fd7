#pragma once

#include <toml++/toml.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnwick {

// The numbers of one TOML text as they are written there, for writing a document parsed from it back with each
// number in its own text: toml++ keeps a number's value only, and its formatter prints 0.1 as 0.10000000000000001,
// 1_000 as 1000 and +5 as 5. A node knows where it was read (toml++'s source region; a copy of a node does not);
// the text found there stands for the node only while it still reads as exactly the node's value, so a number
// the app changed, or one from anywhere else, is never given it.
//
// Holds a view of the text: the text must outlive it.
class TomlNumberTexts {
public:
    // `text`: the very bytes the document was parsed from (a byte-order mark at their start included or not).
    explicit TomlNumberTexts(std::string_view text);

    // The integer's or float's own text in the parsed text; nothing for another kind of node, for a node that
    // was not read from this text, or when that text does not read as the node's value now.
    std::optional<std::string_view> textOf(const toml::node &node) const;

private:
    // Where the node's source region begins, as an offset in text_; nothing when it lies outside the text.
    std::optional<std::size_t> offsetOf(const toml::source_position &position) const;

    std::string_view text_;
    std::vector<std::size_t> lineStarts_; // the offset of each line's first byte, line 1 first
};

} // namespace tarnwick
