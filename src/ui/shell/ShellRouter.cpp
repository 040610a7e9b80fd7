/*
 * Keeps the shown place and the attached settings router on one tab. A new place goes out through
 * syncSettingsTab(); a new tab comes back through followSettingsTab(), which re-enters setPlace().
 * Questions take a separate path through ask().
 */
#include "ui/shell/ShellRouter.h"

namespace tarnwick {

ShellRouter::ShellRouter(QObject *parent)
    : QObject(parent) {}

void ShellRouter::setPlace(const ShellPlace &place) {
    if (!(place == place_)) {
        place_ = place;
        emit placeChanged();
    }
    // place_ must already hold the new place here: if showTab("b") announces "b" at once,
    // followSettingsTab() finds "b" on both sides and stops.
    syncSettingsTab();
}

void ShellRouter::ask(const QVariant &question) {
    if (question == question_) {
        return;
    }
    question_ = question;
    emit questionChanged();
}

void ShellRouter::clearQuestion() {
    ask(QVariant());
}

void ShellRouter::attach(ShellTabRouter *router) {
    if (router == nullptr || router == settings_) {
        return;
    }
    disconnect(follow_);
    settings_ = router;
    // Bound to this router as the receiver: once it is gone, nothing is delivered.
    follow_ = connect(router, &ShellTabRouter::tabKeyChanged, this, &ShellRouter::followSettingsTab);
    // On attaching, the router's tab wins over that of a settings place.
    followSettingsTab(router->tabKey());
}

void ShellRouter::syncSettingsTab() {
    const std::optional<QString> tab = place_.settingsTab();
    if (!tab || !settings_) {
        return;
    }
    if (settings_->tabKey() != *tab) {
        settings_->showTab(*tab);
    }
}

void ShellRouter::followSettingsTab(const QString &tab) {
    const std::optional<QString> shown = place_.settingsTab();
    if (shown && *shown != tab) {
        setPlace(ShellPlace::settings(tab));
    }
}

} // namespace tarnwick

#include "moc_ShellRouter.cpp"
