#include "usage/VibeSessionStats.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tarnwick {

namespace {

using Json = nlohmann::json;

const Json *member(const Json &object, const char *key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const std::string *textMember(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value && value->is_string() ? value->get_ptr<const std::string *>() : nullptr;
}

// A JSON number with an exact whole value within the signed 64-bit range (12 and 12.0 alike); 0 otherwise.
std::int64_t wholeNumber(const Json &object, const char *key) {
    const Json *value = member(object, key);
    if (!value) {
        return 0;
    }
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        return number <= std::uint64_t(INT64_MAX) ? std::int64_t(number) : 0;
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // -2^63 is exact in a double; 2^63 is the first value beyond the range.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0) {
            return static_cast<std::int64_t>(number);
        }
    }
    return 0;
}

double anyNumber(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value && value->is_number() ? value->get<double>() : 0.0;
}

std::string nonEmptyText(const Json *object, const char *key) {
    if (!object) {
        return {};
    }
    const std::string *text = textMember(*object, key);
    return text ? *text : std::string();
}

void countCall(const Json &call, VibeLineCounts &counts) {
    const Json *function = member(call, "function");
    if (!function || !function->is_object()) {
        return;
    }
    const std::string *name = textMember(*function, "name");
    const std::string *argumentsText = textMember(*function, "arguments");
    if (!name || !argumentsText) {
        return;
    }
    if (*name != "write_file" && *name != "edit") {
        return;
    }
    const Json arguments = Json::parse(*argumentsText, nullptr, false);
    if (!arguments.is_object()) {
        return;
    }
    const auto lines = [&arguments](const char *key) -> std::int64_t {
        const std::string *text = textMember(arguments, key);
        return text ? vibeLineCount(*text) : 0;
    };
    const auto add = [](std::int64_t &total, std::int64_t value) {
        if (__builtin_add_overflow(total, value, &total)) {
            total = INT64_MAX;
        }
    };
    if (*name == "write_file") {
        add(counts.added, lines("content"));
    } else {
        add(counts.added, lines("new_string"));
        add(counts.removed, lines("old_string"));
    }
}

} // namespace

std::int64_t vibeLineCount(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto breaks = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
    return text.back() == '\n' ? breaks : breaks + 1;
}

std::string vibeModel(const Json &meta) {
    const Json *config = member(meta, "config");
    if (config && config->is_object()) {
        std::string model = nonEmptyText(config, "model");
        if (!model.empty()) {
            return model;
        }
    }
    const Json *profile = member(meta, "agent_profile");
    const Json *overrides = profile && profile->is_object() ? member(*profile, "overrides") : nullptr;
    if (overrides && overrides->is_object()) {
        return nonEmptyText(overrides, "model");
    }
    return {};
}

std::optional<VibeSessionStats> parseVibeStats(const QByteArray &bytes) {
    const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!root.is_object()) {
        return std::nullopt;
    }
    const std::string *sessionId = textMember(root, "session_id");
    if (!sessionId) {
        return std::nullopt;
    }
    const Json *stats = member(root, "stats");
    if (!stats || !stats->is_object()) {
        return std::nullopt;
    }
    VibeSessionStats result;
    result.sessionId = *sessionId;
    result.model = vibeModel(root);
    if (const std::string *parent = textMember(root, "parent_session_id")) {
        result.parentSessionId = *parent;
    }
    if (const std::string *branch = textMember(root, "git_branch")) {
        result.gitBranch = *branch;
    }
    result.promptTokens = wholeNumber(*stats, "session_prompt_tokens");
    result.completionTokens = wholeNumber(*stats, "session_completion_tokens");
    result.cost = anyNumber(*stats, "session_cost");
    return result;
}

VibeLineCounts parseVibeMessages(const QByteArray &bytes) {
    VibeLineCounts counts;
    const std::string_view all(bytes.constData(), std::size_t(bytes.size()));
    std::size_t begin = 0;
    while (begin < all.size()) {
        std::size_t end = all.find('\n', begin);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        const std::string_view line = all.substr(begin, end - begin);
        begin = end + 1;
        if (line.empty()) {
            continue;
        }
        const Json message = Json::parse(line.begin(), line.end(), nullptr, false);
        if (!message.is_object()) {
            continue;
        }
        const std::string *role = textMember(message, "role");
        if (!role || *role != "assistant") {
            continue;
        }
        const Json *calls = member(message, "tool_calls");
        if (!calls || !calls->is_array() ||
            !std::all_of(calls->begin(), calls->end(), [](const Json &call) { return call.is_object(); })) {
            continue;
        }
        for (const Json &call : *calls) {
            countCall(call, counts);
        }
    }
    return counts;
}

} // namespace tarnwick
