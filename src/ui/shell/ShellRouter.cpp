#include "ui/shell/ShellRouter.h"

#include "settings/SettingsRouter.h"

namespace tarnwick {

ShellRouter::ShellRouter(QObject *parent)
    : QObject(parent) {}

void ShellRouter::setPlace(const ShellPlace &place) {
    if (!(place == place_)) {
        place_ = place;
        emit placeChanged();
    }
    syncSettingsTab();
}

QVariant ShellRouter::questionValue() const {
    return question_.isNull() ? QVariant() : QVariant::fromValue(question_);
}

void ShellRouter::ask(const DiskQuestion &question) {
    if (question == question_) {
        return;
    }
    question_ = question;
    emit questionChanged();
}

void ShellRouter::clearQuestion() {
    ask(DiskQuestion());
}

void ShellRouter::attach(SettingsRouter *router) {
    if (router == nullptr || router == settings_) {
        return;
    }
    disconnect(follow_);
    settings_ = router;
    // Bound to this router as the receiver: once it is gone, nothing is delivered.
    follow_ = connect(router, &SettingsRouter::tabChanged, this, &ShellRouter::followSettingsTab);
    followSettingsTab(router->tab());
}

void ShellRouter::syncSettingsTab() {
    const std::optional<SettingsTab> tab = place_.settingsTab();
    if (!tab || !settings_) {
        return;
    }
    if (settings_->tab() != *tab) {
        settings_->setTab(*tab);
    }
}

void ShellRouter::followSettingsTab(SettingsTab tab) {
    const std::optional<SettingsTab> shown = place_.settingsTab();
    if (shown && *shown != tab) {
        setPlace(ShellPlace::settings(tab));
    }
}

AwakeView::Page ShellRouter::awakePage() const {
    return place_.awakePage().value_or(AwakeView::Page::overview);
}

void ShellRouter::setAwakePage(AwakeView::Page page) {
    setPlace(ShellPlace::awake(page));
}

DiskView::Page ShellRouter::cleanUpPage() const {
    return place_.diskPage().value_or(DiskView::Page::overview());
}

void ShellRouter::setCleanUpPage(const DiskView::Page &page) {
    setPlace(ShellPlace::cleanUp(page));
}

CrewPage ShellRouter::crewPage() const {
    return place_.crewPage().value_or(CrewPage::overview());
}

void ShellRouter::setCrewPage(const CrewPage &page) {
    setPlace(ShellPlace::crew(page));
}

SettingsTab ShellRouter::settingsTab() const {
    return place_.settingsTab().value_or(SettingsTab::preferences);
}

void ShellRouter::setSettingsTab(SettingsTab tab) {
    setPlace(ShellPlace::settings(tab));
}

} // namespace tarnwick
