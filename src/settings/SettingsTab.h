#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

namespace tarnwick {

// A settings page, known by its raw value: what the router, the shell window's places and the settings view's
// table of tabs know it by. The settings own the tabs named here; a feature's tab is a key of the feature's own,
// which the feature registers with each settings view.
class SettingsTab {
public:
    SettingsTab() = default;
    explicit SettingsTab(QString rawValue)
        : raw_(std::move(rawValue)) {}
    const QString &rawValue() const { return raw_; }
    bool operator==(const SettingsTab &) const = default;

    static const SettingsTab preferences;
    static const SettingsTab notifications;
    static const SettingsTab tools;
    static const SettingsTab account;
    // Diagnostics and Logs are reached from the About page (and Diagnostics from the status bar's menu).
    static const SettingsTab diagnostics;
    static const SettingsTab logs;
    static const SettingsTab about;

private:
    QString raw_;
};

inline const SettingsTab SettingsTab::preferences{QStringLiteral("preferences")};
inline const SettingsTab SettingsTab::notifications{QStringLiteral("notifications")};
inline const SettingsTab SettingsTab::tools{QStringLiteral("tools")};
inline const SettingsTab SettingsTab::account{QStringLiteral("account")};
inline const SettingsTab SettingsTab::diagnostics{QStringLiteral("diagnostics")};
inline const SettingsTab SettingsTab::logs{QStringLiteral("logs")};
inline const SettingsTab SettingsTab::about{QStringLiteral("about")};

// Hashes the raw value, so that a tab hashes as its raw value does.
inline size_t qHash(const SettingsTab &tab, size_t seed = 0) noexcept {
    return ::qHash(tab.rawValue(), seed);
}

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::SettingsTab)
