#pragma once

#include "awake/AwakeView.h"
#include "crew/views/CrewPage.h"
#include "disk/DiskView.h"
#include "settings/SettingsTab.h"
#include "ui/shell/ShellFeature.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>
#include <variant>

namespace tarnwick {

// The address of one page of the shell window: a case with the page inside its feature. Every part of the
// application opens the window somewhere with one. Two places are equal when they are the same case with equal
// pages; a place hashes its case's position (dashboard 0 … settings 5) and then its page, so it can key a QHash
// and identify a view. From QML it is a value with its case, feature and name.
class ShellPlace {
    Q_GADGET
    Q_PROPERTY(Case kind READ kind)
    Q_PROPERTY(int feature READ featureIndex)
    Q_PROPERTY(QString name READ name)

public:
    // In declaration order, which is also the order the hash numbers them.
    enum class Case { dashboard, leaderboard, awake, cleanUp, crew, settings };
    Q_ENUM(Case)

    using Payload = std::variant<std::monostate, AwakeView::Page, DiskView::Page, CrewPage, SettingsTab>;

    // The dashboard.
    ShellPlace() = default;

    static ShellPlace dashboard() { return {Case::dashboard, {}}; }
    static ShellPlace leaderboard() { return {Case::leaderboard, {}}; }
    static ShellPlace awake(AwakeView::Page page) { return {Case::awake, page}; }
    static ShellPlace cleanUp(const DiskView::Page &page) { return {Case::cleanUp, page}; }
    static ShellPlace crew(const CrewPage &page) { return {Case::crew, page}; }
    static ShellPlace settings(SettingsTab tab) { return {Case::settings, tab}; }

    Case kind() const { return case_; }
    const Payload &payload() const { return payload_; }

    // The page of each case; none for the other cases.
    std::optional<AwakeView::Page> awakePage() const { return get<AwakeView::Page>(); }
    std::optional<DiskView::Page> diskPage() const { return get<DiskView::Page>(); }
    std::optional<CrewPage> crewPage() const { return get<CrewPage>(); }
    std::optional<SettingsTab> settingsTab() const { return get<SettingsTab>(); }

    // The feature that owns this place: its case's feature, except that the settings tabs sounds, screensaver
    // and aws have features of their own.
    ShellFeature feature() const;
    int featureIndex() const { return static_cast<int>(feature()); }

    // "awake(timer)", "cleanUp(items(scratch))", "crew(changes)", "settings(logs)": for logs and tests (a crew
    // page's values are left out).
    QString name() const;

    bool operator==(const ShellPlace &) const = default;

private:
    ShellPlace(Case which, Payload payload)
        : case_(which)
        , payload_(std::move(payload)) {}

    template <typename T> std::optional<T> get() const {
        if (const T *value = std::get_if<T>(&payload_)) {
            return *value;
        }
        return std::nullopt;
    }

    Case case_ = Case::dashboard;
    Payload payload_;
};

size_t qHash(const ShellPlace &place, size_t seed = 0) noexcept;

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::ShellPlace)
