#pragma once

// The reading tarnwick-json-field does, as a function of the document's text and the dotted key path: the
// fuzz build checks it against a second parser.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::jsonfield {

inline const nlohmann::json *find(const nlohmann::json &document, std::string_view path) {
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

// What the tool prints (its line feed included), or none where it exits with status 1.
inline std::optional<std::string> fieldText(const std::string &input, std::string_view path) {
    // The parser rejects malformed UTF-8 and lone surrogates itself.
    const nlohmann::json document = nlohmann::json::parse(input, nullptr, false);
    if (document.is_discarded()) {
        return std::nullopt;
    }
    const nlohmann::json *value = find(document, path);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text;
    if (value->is_string()) {
        text = value->get<std::string>();
        if (text.find('\0') != std::string::npos) {
            return std::nullopt;
        }
    } else if (value->is_number() || value->is_boolean()) {
        text = value->dump();
    } else {
        return std::nullopt;
    }
    text.push_back('\n');
    return text;
}

} // namespace tarnwick::jsonfield
