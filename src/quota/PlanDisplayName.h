#pragma once

#include <QString>

#include <optional>

namespace tarnwick {

// The Claude plan's display name from the plan code and rate-limit tier of Claude Code's login: "Pro", "Max",
// "Team", "Enterprise" or the code itself made readable, followed by the tier's multiplier ("Max 20X") when
// the tier holds one (digits and a lower-case "x"). None without a plan code.
std::optional<QString> planDisplayName(const std::optional<QString> &subscriptionType,
                                       const std::optional<QString> &rateLimitTier);

// Every white-space separated word with its first letter in upper case and the rest in lower case.
QString capitalizedWords(const QString &text);

} // namespace tarnwick
