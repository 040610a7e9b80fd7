#include "ExampleFeature.h"

#include "app/AppServices.h"
#include "app/FeatureContext.h"
#include "app/StatusBarController.h"
#include "app/StatusItemState.h"
#include "app/statusbar/LauncherRowModel.h"
#include "app/statusbar/StatusBarRow.h"
#include "platform/Preferences.h"
#include "settings/SettingsPlace.h"
#include "settings/SettingsView.h"
#include "setup/SetupGuide.h"
#include "ui/kit/GlyphPaths.h"
#include "ui/shell/ShellParts.h"
#include "ui/shell/ShellRegistry.h"

#include <QPointer>
#include <QUrl>

namespace tarnwick::test {

namespace {

QUrl exampleFile(const QString &name) {
    return QUrl(QStringLiteral("qrc:/Tarnwick/Example/") + name + QStringLiteral(".qml"));
}

QCoro::Task<void> counted() {
    co_return;
}

// Its popover row: a launcher row that shows the count, and the action its click sends, which counts one more;
// and, once the user has counted, the count in the tray item's title, between the app's unread notifications
// and messages, with a line of its own in the tooltip.
class ExampleRow final : public StatusBarRow {
public:
    ExampleRow(StatusBarController &bar, std::shared_ptr<ExampleCount> count)
        : StatusBarRow(bar)
        , count_(std::move(count))
        , model_(new LauncherRowModel(this)) {
        model_->onOpen = [this] { this->bar().handleAction(QStringLiteral("countExample")); };
        bar.addAction(this, {.key = QStringLiteral("countExample"),
                             .takesText = false,
                             .keepsPopoverOpen = true,
                             .run = [this](const PopoverAction &) { count_->add(); }});
        bar.addDrawnRow({.name = QStringLiteral("exampleRow"),
                         .order = 25,
                         // An icon of the feature's own: path data in the launcher glyphs' box (four tally
                         // strokes and the one across them).
                         .glyph = Glyph::line("M4 3v10M7 3v10M10 3v10M13 3v10M2 11l13-6", GlyphPaths::launcherBox),
                         .component = QUrl(QStringLiteral("qrc:/Tarnwick/Popover/LauncherModelRow.qml")),
                         .model = model_});
        connect(count_.get(), &ExampleCount::changed, this, &ExampleRow::show);
        // The tray item is redrawn with the count.
        connect(count_.get(), &ExampleCount::changed, this, [this] { this->bar().updateStatusItem(); });
        show();
    }

    static constexpr int trayOrder = 25;

    void describeStatusItem(StatusItemState &state) const override {
        if (count_->count() == 0) {
            return;
        }
        state.addPiece({.order = trayOrder,
                        .joint = StatusItemPiece::Joint::separator,
                        .symbol = std::nullopt,
                        .text = QString::number(count_->count()) + QStringLiteral(" counted")});
        state.addToolTipLine(QStringLiteral("Counted ") + QString::number(count_->count()) + QStringLiteral(" times"));
    }

private:
    void show() {
        LauncherRowValues values;
        values.title = QStringLiteral("Example");
        values.fact = QString::number(count_->count());
        values.help = QStringLiteral("Count one more");
        model_->setValues(values);
    }

    std::shared_ptr<ExampleCount> count_;
    LauncherRowModel *model_;
};

} // namespace

std::unique_ptr<AppFeature> ExampleFeature::make(const FeatureContext &context) {
    return std::make_unique<ExampleFeature>(context.services.preferences);
}

ExampleFeature::ExampleFeature(platform::Preferences &preferences) {
    QObject::connect(count_.get(), &ExampleCount::changed, count_.get(), [count = count_.get(), &preferences] {
        preferences.setValue(PreferenceKeys::exampleCount.key(), count->count());
    });
}

void ExampleFeature::install(AppPlaces &places) {
    places.bar.addRow(std::make_unique<ExampleRow>(places.bar, count_));
    // The app shows no settings tab bar, and the Settings row lists only the app's own pages: the example's tab is
    // reached from its own row, whose page list names it and which stands for it while it shows.
    const ShellPlace settings = SettingsPlace::of(SettingsTab(key()));
    places.shell.registerFeature({
        .key = key(),
        .title = QStringLiteral("Example"),
        .glyph = Glyph::symbol("trophy"),
        .order = 45,
        .place = place(),
        .claims = [settings](const ShellPlace &other) { return other == settings; },
        .pages =
            [settings](const ShellParts &) {
                return std::vector<ShellPageEntry>{{.place = place(), .title = QStringLiteral("Count")},
                                                   {.place = settings, .title = QStringLiteral("Settings")}};
            },
    });
    places.shell.registerPage(
        {.feature = key(),
         .page = exampleFile(QStringLiteral("ExamplePage")),
         .initialProperties =
             [](const ShellParts &parts) {
                 return QVariantMap{{QStringLiteral("count"), QVariant::fromValue(parts.object(key()))}};
             },
         .keepAlive = false});
}

void ExampleFeature::addGuideStep(SetupGuide::Environment &guide) {
    SetupGuide::StepDefinition step;
    step.step = SetupGuide::Step(key());
    step.title = QStringLiteral("Example");
    step.screen = exampleFile(QStringLiteral("ExampleScreen"));
    step.screenProperties = {{QStringLiteral("count"), QVariant::fromValue<QObject *>(count_.get())}};
    step.state = count_;
    // Whoever has counted has set the example up: the guide is not offered to them as they sign in again.
    step.setUpKeys = {PreferenceKeys::exampleCount.key()};
    ExampleCount *const count = count_.get(); // kept by the step while the guide lives
    step.apply = [count](SetupGuide &setup) {
        count->add();
        setup.record(SetupGuide::Outcome::on(QStringLiteral("Counted ") + QString::number(count->count())));
        return counted();
    };
    guide.addStep(std::move(step));
}

void ExampleFeature::addSettings(SettingsView &view) {
    view.addTab({.key = SettingsTab(key()),
                 .title = QStringLiteral("Example"),
                 .glyph = Glyph::twoTone(GlyphPaths::info),
                 .shellPageTitle = QStringLiteral("Example"),
                 .page = exampleFile(QStringLiteral("ExampleSettingsPage")),
                 .properties = {{QStringLiteral("view"), QVariant::fromValue<QObject *>(&view)},
                                {QStringLiteral("count"), QVariant::fromValue<QObject *>(count_.get())}},
                 .order = 35});
}

void ExampleFeature::addShellParts(ShellParts &parts) {
    parts.objects.insert(key(), count_.get());
}

} // namespace tarnwick::test
