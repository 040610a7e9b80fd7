#include "costs/actions/ActionsErrorCopy.h"

namespace tarnwick::ActionsErrorCopy {

const QUrl &cliPage() {
    static const QUrl page(QStringLiteral("https://cli.github.com/"));
    return page;
}

Info info(const ActionsError &error) {
    switch (error.kind()) {
    case ActionsError::Kind::cliMissing:
        return {QStringLiteral("GitHub usage needs the GitHub CLI"),
                QStringLiteral("Tarnwick reads GitHub through the gh command, which isn't installed on this computer."),
                std::nullopt, cliPage()};
    case ActionsError::Kind::needsSignIn:
        return {QStringLiteral("Sign in to the GitHub CLI"),
                QStringLiteral("Run gh auth login in a terminal and the usage comes back on its own."),
                QStringLiteral("gh auth login"), std::nullopt};
    case ActionsError::Kind::noOrganizations:
        return {QStringLiteral("No organization billing to show"),
                QStringLiteral(
                    "GitHub shares Actions usage only with an organization's owners and billing managers."),
                std::nullopt, std::nullopt};
    case ActionsError::Kind::network:
        return {QStringLiteral("Couldn't reach GitHub"),
                QStringLiteral("Check your internet connection. Usage will update next time you open this."),
                std::nullopt, std::nullopt};
    case ActionsError::Kind::other:
        break;
    }
    return {QStringLiteral("Couldn't load GitHub usage"), error.text(), std::nullopt, std::nullopt};
}

} // namespace tarnwick::ActionsErrorCopy
