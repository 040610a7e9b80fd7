// tarnwick-json-field, the crew guard's reader of tool calls (links tarnwick_fuzz_core). The input is a dotted
// key path, a line break, and a JSON document. Property: what the tool prints is what a second JSON parser
// (simdjson) finds at that path, the last of repeated keys counting as in the agent's own reading: a string
// unescaped, a number or Boolean as JSON writes it (the same value read back), each with one line feed; and
// it prints nothing where simdjson finds an object, an array, null, nothing, or a string holding a NUL.
#include "FuzzSupport.h"

#include "json-field/JsonField.h"

#include <simdjson.h>

#include <cstring>

using namespace tarnwick;

namespace {

// The value at the path, or none.
std::optional<simdjson::dom::element> at(simdjson::dom::element node, std::string_view path) {
    while (true) {
        const std::size_t dot = path.find('.');
        const std::string_view part = path.substr(0, dot);
        simdjson::dom::object object;
        simdjson::dom::array array;
        if (node.get_object().get(object) == simdjson::SUCCESS) {
            std::optional<simdjson::dom::element> found;
            for (auto field : object) {
                if (field.key == part) {
                    found = field.value;
                }
            }
            if (!found) {
                return std::nullopt;
            }
            node = *found;
        } else if (node.get_array().get(array) == simdjson::SUCCESS) {
            if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string_view::npos) {
                return std::nullopt;
            }
            const std::size_t index = std::stoul(std::string(part));
            if (array.at(index).get(node) != simdjson::SUCCESS) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
        if (dot == std::string_view::npos) {
            return node;
        }
        path.remove_prefix(dot + 1);
    }
}

bool sameNumber(simdjson::dom::element value, const std::string &printed) {
    static simdjson::dom::parser parser;
    simdjson::dom::element back;
    if (parser.parse(printed).get(back) != simdjson::SUCCESS) {
        return false;
    }
    int64_t a = 0, b = 0;
    if (value.get_int64().get(a) == simdjson::SUCCESS) {
        return back.get_int64().get(b) == simdjson::SUCCESS && a == b;
    }
    uint64_t ua = 0, ub = 0;
    if (value.get_uint64().get(ua) == simdjson::SUCCESS) {
        return back.get_uint64().get(ub) == simdjson::SUCCESS && ua == ub;
    }
    double x = 0, y = 0;
    return value.get_double().get(x) == simdjson::SUCCESS && back.get_double().get(y) == simdjson::SUCCESS &&
           (x == y || (x == 0 && y == 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::size_t newline = input.find('\n');
    if (newline == std::string::npos) {
        return 0;
    }
    const std::string path = input.substr(0, newline);
    const std::string document = input.substr(newline + 1);
    const std::optional<std::string> printed = jsonfield::fieldText(document, path);

    static simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(document).get(root) != simdjson::SUCCESS) {
        // simdjson takes no number a double cannot hold; the tool's parser may, so only its refusals compare.
        return 0;
    }
    const std::optional<simdjson::dom::element> value = at(root, path);
    if (!value || value->is_object() || value->is_array() || value->is_null()) {
        fuzz::check(!printed, "the tool printed a value where there is none to print");
        return 0;
    }
    std::string_view text;
    if (value->get_string().get(text) == simdjson::SUCCESS) {
        if (text.find('\0') != std::string_view::npos) {
            fuzz::check(!printed, "the tool printed a string holding a NUL");
        } else {
            fuzz::check(printed == std::string(text) + '\n', "the tool printed another string");
        }
        return 0;
    }
    bool flag = false;
    if (value->get_bool().get(flag) == simdjson::SUCCESS) {
        fuzz::check(printed == std::string(flag ? "true\n" : "false\n"), "the tool printed another Boolean");
        return 0;
    }
    fuzz::check(printed.has_value() && printed->back() == '\n' && printed->find('\n') == printed->size() - 1,
                "the tool did not print a number on one line");
    fuzz::check(sameNumber(*value, printed->substr(0, printed->size() - 1)), "the tool printed another number");
    return 0;
}
