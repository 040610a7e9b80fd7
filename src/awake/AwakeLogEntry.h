#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace tarnwick {

// One line of the Awake log.
struct AwakeLogEntry {
    enum class Kind {
        stayed,  // the machine began to stay awake
        slept,   // the machine was let sleep
        stopped, // a limit made the feature let go
    };
    // "stayed", "slept" or "stopped".
    static QString kindName(Kind kind);
    // The kind a string names exactly; none for any other string.
    static std::optional<Kind> kindFromName(std::string_view name);

    QUuid id;
    QDateTime date;
    Kind kind = Kind::stayed;
    QString title;
    QString detail;

    bool operator==(const AwakeLogEntry &) const = default;
};

// {"id": UUID text, "date": seconds since 2001-01-01 (with fraction), "kind", "title", "detail"}, every member
// required when reading; from_json throws nlohmann::json::exception for anything else (an id that is not a
// UUID, an unknown kind, a date that is not a finite number in QDateTime's range).
void to_json(nlohmann::json &json, const AwakeLogEntry &entry);
void from_json(const nlohmann::json &json, AwakeLogEntry &entry);

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::AwakeLogEntry)
