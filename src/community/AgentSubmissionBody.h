#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// The body of a submission to the community library, as the submission service sends it. Equal when every
// field is equal.
struct AgentSubmissionBody {
    QString name;
    QString job;
    QString instructions;
    QStringList tools;
    std::optional<QString> credit;
    QString licence;
    std::optional<QString> replaces;

    bool operator==(const AgentSubmissionBody &) const = default;

    // The JSON object with the keys "name", "job", "instructions", "tools", "credit" (always written: the text
    // or null), "licence" and "replaces" (only when set).
    QByteArray encoded() const;
};

void to_json(nlohmann::json &json, const AgentSubmissionBody &body);

} // namespace tarnwick
