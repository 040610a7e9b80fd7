// tarnwick-json-field: prints one value of the JSON document on standard input.
//
//     tarnwick-json-field tool_input.file_path < call.json
//
// The argument is a dotted key path; each part names a key of an object (or an index of an array). A
// string is printed unescaped, a number or a Boolean as JSON writes it, each followed by one line feed.
// Anything else (input that is not JSON, a missing key, an object, an array, null, or a string holding a
// NUL, which no shell variable can carry) exits with status 1 and prints nothing. The crew guard reads the
// tool call with it, so it has to be strict: what it cannot read, the guard refuses.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

const nlohmann::json *find(const nlohmann::json &document, std::string_view path) {
    const nlohmann::json *node = &document;
    while (true) {
        const std::size_t dot = path.find('.');
        const std::string part(path.substr(0, dot));
        if (node->is_object()) {
            const auto it = node->find(part);
            if (it == node->end()) {
                return nullptr;
            }
            node = &*it;
        } else if (node->is_array()) {
            if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) {
                return nullptr;
            }
            const std::size_t index = std::stoul(part);
            if (index >= node->size()) {
                return nullptr;
            }
            node = &(*node)[index];
        } else {
            return nullptr;
        }
        if (dot == std::string_view::npos) {
            return node;
        }
        path.remove_prefix(dot + 1);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        return 1;
    }
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    // The parser rejects malformed UTF-8 and lone surrogates itself.
    const nlohmann::json document = nlohmann::json::parse(input, nullptr, false);
    if (document.is_discarded()) {
        return 1;
    }
    const nlohmann::json *value = find(document, argv[1]);
    if (value == nullptr) {
        return 1;
    }
    std::string text;
    if (value->is_string()) {
        text = value->get<std::string>();
        if (text.find('\0') != std::string::npos) {
            return 1;
        }
    } else if (value->is_number() || value->is_boolean()) {
        text = value->dump();
    } else {
        return 1;
    }
    text.push_back('\n');
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        return 1;
    }
    return 0;
}
