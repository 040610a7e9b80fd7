#include "usage/ClaudeFileState.h"

#include "usage/ClaudeCacheJson.h"
#include "usage/JsonWriter.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

using Json = nlohmann::json;

template <typename T> Json encoded(const T &value) {
    std::string text;
    JsonWriter writer(text);
    ClaudeCacheJson::write(writer, value);
    return Json::parse(text);
}

} // namespace

std::string ClaudeFileState::firstCharacters(std::string_view text, std::size_t count) {
    if (text.size() <= count)
        return std::string(text); // every character takes at least one byte
    const QString whole = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, whole);
    qsizetype end = 0;
    for (std::size_t characters = 0; characters < count; ++characters) {
        const qsizetype next = boundaries.toNextBoundary();
        if (next < 0)
            return std::string(text);
        end = next;
    }
    return whole.left(end).toStdString();
}

// The JSON form has one writer and one reader, ClaudeCacheJson's; these go through it.
void to_json(Json &json, const ModelTokenRecord &record) {
    json = encoded(record);
}
void to_json(Json &json, const ToolCallRecord &record) {
    json = encoded(record);
}
void to_json(Json &json, const ClaudeFileState &state) {
    json = encoded(state);
}

void from_json(const Json &json, ModelTokenRecord &record) {
    record = ClaudeCacheJson::decodeModelTokenRecord(json.dump());
}
void from_json(const Json &json, ToolCallRecord &record) {
    record = ClaudeCacheJson::decodeToolCallRecord(json.dump());
}
void from_json(const Json &json, ClaudeFileState &state) {
    state = ClaudeCacheJson::decodeFileState(json.dump());
}

} // namespace tarnwick

std::size_t std::hash<tarnwick::ToolCallRecord>::operator()(const tarnwick::ToolCallRecord &record) const noexcept {
    const std::hash<std::string> text;
    std::size_t seed = text(record.toolName);
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(record.isError ? 1 : 0);
    mix(record.filePath ? text(*record.filePath) : 0x51ed270b);
    mix(record.timestamp ? text(*record.timestamp) : 0x2c1b3c6d);
    return seed;
}
