#pragma once

#include <QString>

#include <optional>

namespace tarnwick {

// The popover's pages, kept under "popoverPage" by their raw names "claude", "team" and "aws", and titled
// "Code", "Agents" and "Infra" on their tabs.
enum class PopoverPage { claude, team, aws };

QString popoverPageRawValue(PopoverPage page);
QString popoverPageTitle(PopoverPage page);
// The page of a raw name (exact match), or none.
std::optional<PopoverPage> popoverPageFromRawValue(const QString &raw);

} // namespace tarnwick
