#pragma once

#include "costs/actions/GitHubCLI.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace tarnwick {

// What the views show for an ActionsError: a headline, a sentence or two under it, and either a command to run
// in a terminal or a page to open.
namespace ActionsErrorCopy {

struct Info {
    QString title;
    QString detail;
    std::optional<QString> command;
    std::optional<QUrl> link;

    bool operator==(const Info &) const = default;
};

// The GitHub CLI's own page, where it says how to install it.
const QUrl &cliPage();

Info info(const ActionsError &error);

} // namespace ActionsErrorCopy

} // namespace tarnwick
