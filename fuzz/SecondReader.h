#pragma once

#include <QByteArray>

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::fuzz {

// The file another program will read (a leading byte-order mark aside), read by nlohmann (the reader the editors
// use) and again by simdjson, a JSON reader that shares no code with it: both must take the bytes for JSON and find
// the same document, value for value. An edit whose output only the editor's own parser accepts would break the
// program the file belongs to. Numbers simdjson cannot hold (integers beyond 64 bits, values beyond a double) are
// nlohmann's alone to read, and are not compared.
void checkReadersAgree(const QByteArray &written, std::string_view what);

// A file or reply the app took, and the form the app writes of it: simdjson takes the one for JSON too (or stops at
// a limit of its own, see SimdDocument::undecided()), and reads the other as nlohmann does.
void checkTakenAlike(const QByteArray &taken, const QByteArray &written, std::string_view what);

// Whether the file an editor was handed (a leading byte-order mark aside) is a JSON object to simdjson; none when
// simdjson stops at a limit of its own (numbers it cannot hold, nesting deeper than it goes). An editor judges its
// input with nlohmann alone: this is the second judgement, which the editor's must match, so that it neither
// refuses a file every other reader takes for an object nor edits one they would not read.
std::optional<bool> isObjectToSimdjson(const QByteArray &file);

// A file another program wrote, as simdjson reads it (a leading byte-order mark skipped and the bytes from a zero byte
// on left out, as nlohmann does both): the second reader of the targets whose code reads such a file with nlohmann.
class SimdDocument {
public:
    explicit SimdDocument(const QByteArray &bytes);
    SimdDocument(const SimdDocument &) = delete;
    SimdDocument &operator=(const SimdDocument &) = delete;

    // Numbers beyond what simdjson holds (integers past 64 bits, values past a double) or nesting deeper than it
    // goes: what the file means is then nlohmann's alone to say, and nothing is compared.
    bool undecided() const;
    bool isJson() const { return error_ == simdjson::SUCCESS; }
    // Only when isJson().
    simdjson::dom::element root() const { return root_; }

private:
    simdjson::dom::parser parser_;
    simdjson::dom::element root_;
    simdjson::error_code error_ = simdjson::UNINITIALIZED;
};

// The member `key` of `element` when it is an object, as a reader that keeps the last of repeated names finds it
// (nlohmann does): none when `element` is no object or has no such member.
std::optional<simdjson::dom::element> lastMember(simdjson::dom::element element, std::string_view key);

// The members of an object by name, the last of repeated names kept, in the order of their first appearance.
std::vector<std::pair<std::string, simdjson::dom::element>> lastMembers(simdjson::dom::object object);

} // namespace tarnwick::fuzz
