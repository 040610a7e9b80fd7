#pragma once

#include <QString>

#include <optional>

namespace tarnwick {

// Who is signed in, as the Account page shows it; the application fills it when it makes the settings view.
struct SettingsAccount {
    // The e-mail claim of the stored id token; only while the id token and the refresh token are both stored.
    std::optional<QString> email;
    // The display name of the Claude plan the quota data names.
    std::optional<QString> claudePlan;
    // The first 11 characters of the stored service key; the full key never reaches the page.
    std::optional<QString> keyPrefix;

    friend bool operator==(const SettingsAccount &, const SettingsAccount &) = default;
};

} // namespace tarnwick
