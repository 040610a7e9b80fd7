#pragma once

#include "ExamplePreferenceKeys.h"

#include "app/AppFeature.h"
#include "ui/shell/ShellPlace.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tarnwick {
struct FeatureContext;
namespace platform {
class Preferences;
}
} // namespace tarnwick

namespace tarnwick::test {

// All the example keeps: how often the user counted.
class ExampleCount : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    int count() const { return count_; }
    void add() {
        ++count_;
        emit changed();
    }

signals:
    void changed();

private:
    int count_ = 0;
};

// A counter that shows in every place a feature can: a drawn row of the popover and an action that counts, a
// piece of the tray item's title and a line of its tooltip, a page of the shell window with its sidebar entry, a
// settings tab, a setup guide step and a preference key ("exampleCount", which it writes as it counts). Nothing
// outside its folder knows of it but the line of the list that names it.
class ExampleFeature : public AppFeature {
public:
    static std::unique_ptr<AppFeature> make(const FeatureContext &context);
    explicit ExampleFeature(platform::Preferences &preferences);

    // Its key in every registry, and the name its count has in the shell window's parts.
    static QString key() { return QStringLiteral("example"); }
    // Its one page of the shell window.
    static ShellPlace place() { return ShellPlace::of(key(), 0, QStringLiteral("count")); }

    ExampleCount &count() { return *count_; }

    std::span<const PreferenceKey *const> preferenceKeys() const override { return examplePreferenceKeys; }
    void install(AppPlaces &places) override;
    void addGuideStep(SetupGuide::Environment &guide) override;
    void addSettings(SettingsView &view) override;
    void addShellParts(ShellParts &parts) override;

private:
    // Shared with the guide's step, which keeps its state while the guide lives.
    std::shared_ptr<ExampleCount> count_ = std::make_shared<ExampleCount>();
};

} // namespace tarnwick::test
