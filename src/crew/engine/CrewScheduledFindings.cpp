#include "crew/engine/CrewScheduledFindings.h"

#include "crew/engine/CrewSupportFolder.h"
#include "crew/team/CrewText.h"
#include "platform/RegularFile.h"

#include <nlohmann/json.hpp>

namespace tarnwick {

CrewScheduledFindings CrewScheduledFindings::standard() {
    return {CrewSupportFolder::path() + QStringLiteral("/scheduled-findings.json")};
}

QMap<QString, QStringList> CrewScheduledFindings::read() const {
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(url);
    if (!bytes) {
        return {};
    }
    const nlohmann::json value =
        nlohmann::json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
    if (!value.is_object()) {
        return {};
    }
    QMap<QString, QStringList> result;
    for (const auto &[name, lines] : value.items()) {
        if (!lines.is_array()) {
            return {}; // one value of the wrong kind makes the whole file undecodable
        }
        QStringList list;
        for (const nlohmann::json &line : lines) {
            if (!line.is_string()) {
                return {};
            }
            list.append(crewtext::exactText(line.get<std::string>()));
        }
        result.insert(crewtext::exactText(name), list);
    }
    return result;
}

void CrewScheduledFindings::record(const QSet<QString> &added, const QString &member,
                                   const QList<CrewFinding> &findings) const {
    if (added.isEmpty()) {
        return;
    }
    QMap<QString, QStringList> all = read();
    QSet<QString> wanted = added;
    for (const QString &line : all.value(member)) {
        wanted.insert(line);
    }
    QStringList lines;
    for (const CrewFinding &finding : findings) {
        const QString line = finding.line();
        if (wanted.contains(line) && !lines.contains(line)) {
            lines.append(line);
        }
    }
    all.insert(member, lines);
    try {
        nlohmann::json value = nlohmann::json::object();
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            nlohmann::json array = nlohmann::json::array();
            for (const QString &line : it.value()) {
                array.push_back(line.toStdString());
            }
            value[it.key().toStdString()] = std::move(array);
        }
        CrewSupportFolder::write(url, QByteArray::fromStdString(value.dump()));
    } catch (const std::exception &) {
        // Never reported: a failed write leaves the old file.
    }
}

} // namespace tarnwick
