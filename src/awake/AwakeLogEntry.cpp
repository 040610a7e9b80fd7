/*
 * Converts log entries to and from JSON and maps each kind to its stored name. Writing goes
 * through to_json, which accepts whatever the entry holds. Reading goes through from_json, which
 * checks the id, the date and the kind in turn and throws at the first bad one. Both directions
 * take kind names from kindName, so there is one spelling to keep.
 */
#include "awake/AwakeLogEntry.h"

#include "platform/Clock.h"

#include <nlohmann/json.hpp>

namespace tarnwick {

QString AwakeLogEntry::kindName(Kind kind) {
    switch (kind) {
    case Kind::stayed:
        return QStringLiteral("stayed");
    case Kind::slept:
        return QStringLiteral("slept");
    case Kind::stopped:
        return QStringLiteral("stopped");
    }
    return {};
}

std::optional<AwakeLogEntry::Kind> AwakeLogEntry::kindFromName(std::string_view name) {
    // Searches by calling kindName on each listed kind, so a new kind must be added to this list
    // too or it could be written but not read back.
    for (const Kind kind : {Kind::stayed, Kind::slept, Kind::stopped}) {
        if (kindName(kind).toStdString() == name)
            return kind;
    }
    return std::nullopt;
}

void to_json(nlohmann::json &json, const AwakeLogEntry &entry) {
    json = nlohmann::json{
        {"id", entry.id.toString(QUuid::WithoutBraces).toUpper().toStdString()},
        {"date", platform::Clock::referenceSeconds(entry.date).value_or(0.0)},
        {"kind", AwakeLogEntry::kindName(entry.kind).toStdString()},
        {"title", entry.title.toStdString()},
        {"detail", entry.detail.toStdString()},
    };
}

void from_json(const nlohmann::json &json, AwakeLogEntry &entry) {
    using error = nlohmann::json::other_error;
    // Filled apart from `entry` and moved over at the end, so a throw midway leaves the caller's
    // entry as it was.
    AwakeLogEntry read;
    const std::string id = json.at("id").get<std::string>();
    // Only the plain 8-4-4-4-12 form, as the log writes it.
    read.id = QUuid::fromString(QLatin1String(id.data(), qsizetype(id.size())));
    // fromString gives the null UUID for bad text as well as for the all-zero id, so a null result
    // passes only when the text really is all zeros. The length check turns away the 38-character
    // form with braces.
    if (id.size() != 36 || (read.id.isNull() && id != "00000000-0000-0000-0000-000000000000"))
        throw error::create(501, "id is not a UUID", &json);
    if (!json.at("date").is_number())
        throw nlohmann::json::type_error::create(302, "date must be a number", &json);
    read.date = platform::Clock::fromReferenceSeconds(json.at("date").get<double>());
    if (!read.date.isValid())
        throw error::create(501, "date out of range", &json);
    const auto kind = AwakeLogEntry::kindFromName(json.at("kind").get<std::string>());
    if (!kind)
        throw error::create(501, "unknown kind", &json);
    read.kind = *kind;
    read.title = QString::fromStdString(json.at("title").get<std::string>());
    read.detail = QString::fromStdString(json.at("detail").get<std::string>());
    entry = std::move(read);
}

} // namespace tarnwick
