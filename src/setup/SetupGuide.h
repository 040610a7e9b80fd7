#pragma once

#include "ui/shell/ShellPlace.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tarnwick {

namespace platform {
class Preferences;
}

// The first-run guide after sign-in (and "Run the setup guide again" from the settings): one step per
// optional feature, one outcome per step and a summary at the end. It never reaches a service itself:
// everything outside it goes through the Environment the application builds for each guide and the steps the
// features add to it, so tests hand it fakes.
//
// The guide's own steps are the sign-in, the tools and the summary; every other step is one a feature defines
// (its key, title, screen, actions and the state object that holds its choices) and adds to the environment, and
// the guide walks them in the order they were added, between the tools and the summary.
//
// The setup window's wizard owns one guide per window and wires its footer to primary(), complete() and
// back(). Main thread only; the asynchronous operations suspend on the environment and resume there, and
// every task the guide starts on its own stops quietly when the guide has gone meanwhile.
class SetupGuide : public QObject {
    Q_OBJECT
    // The current step's key, and the screen the guide's area shows for it (empty for none) with the
    // properties the screen is made with besides the guide.
    Q_PROPERTY(QString step READ stepKey NOTIFY stepChanged)
    Q_PROPERTY(QUrl screen READ screen NOTIFY stepChanged)
    Q_PROPERTY(QVariantMap screenProperties READ screenProperties NOTIFY stepChanged)
    Q_PROPERTY(bool isApplying READ isApplying NOTIFY isApplyingChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY navigationChanged)
    Q_PROPERTY(int position READ position NOTIFY stepChanged)

public:
    // A step by its stable key. The keys of the ten steps of old are named here; a feature's new step names its
    // own key.
    class Step {
    public:
        Step() = default;
        explicit Step(QString key)
            : key_(std::move(key)) {}
        const QString &key() const { return key_; }
        bool operator==(const Step &) const = default;
        // Steps have no order of their own (a guide's order is its definitions'): maps of steps use this one.
        struct ByKey {
            bool operator()(const Step &a, const Step &b) const { return a.key_ < b.key_; }
        };

        static const Step signIn;
        static const Step tools;
        static const Step claudeCode;
        static const Step sounds;
        static const Step awake;
        static const Step dictation;
        static const Step alerts;
        static const Step screensaver;
        static const Step aws;
        static const Step done;

    private:
        QString key_;
    };
    // The step of a raw value, as stored and counted before steps had keys; none outside 0 to 9.
    static std::optional<Step> stepFromRawValue(int raw);
    // The raw value of one of the ten steps of old; none for any other step.
    static std::optional<int> rawValue(const Step &step);

    // The coding tools the guide can connect. Their raw values are the source ids of the connected-sources list.
    enum class Tool { claudeCode, codex, mistralVibe };
    static constexpr std::array<Tool, 3> allTools{Tool::claudeCode, Tool::codex, Tool::mistralVibe};
    // "claude-code", "codex", "mistral-vibe".
    static QString rawValue(Tool tool);
    static std::optional<Tool> toolFromRawValue(const QString &raw);
    // "Claude Code", "Codex", "Mistral Vibe".
    static QString displayName(Tool tool);

    struct ToolPresence {
        bool installed = false; // the tool's home folder or command exists
        bool connected = false; // the tool reports to the service
        bool operator==(const ToolPresence &) const = default;
    };
    using ToolMap = std::map<Tool, ToolPresence>;
    // Whether a detected tool is on this machine in any form: installed, or already reporting.
    static bool isPresent(const ToolMap &tools, Tool tool);

    // How a step ended; the text is the done screen's detail line.
    struct Outcome {
        enum class Kind { on, off, failed, skipped };
        Kind kind = Kind::skipped;
        QString text;

        static Outcome on(QString text) { return {Kind::on, std::move(text)}; }
        static Outcome off(QString text) { return {Kind::off, std::move(text)}; }
        static Outcome failed(QString text) { return {Kind::failed, std::move(text)}; }
        static Outcome skipped() { return {Kind::skipped, {}}; }
        bool operator==(const Outcome &) const = default;
    };

    // What the footer offers on a step, as the step sees it now.
    struct Buttons {
        Buttons(QString primaryTitle, bool enabled = true, bool offersNotNow = true,
                std::optional<Outcome> completesWith = std::nullopt)
            : primary(std::move(primaryTitle))
            , primaryEnabled(enabled)
            , notNow(offersNotNow)
            , completes(std::move(completesWith)) {}

        QString primary; // the primary button's title
        bool primaryEnabled = true;
        bool notNow = true; // "Not now" beside it, which skips the step
        // The primary button records this outcome and moves on instead of applying the step's choices.
        std::optional<Outcome> completes;
    };

    // One step as the feature it belongs to defines it. Everything but the key and the title may stay empty.
    struct StepDefinition {
        Step step;
        // The heading the done screen lists it under.
        QString title;
        // The QML component the guide's area shows for the step (qrc:/Tarnwick/<Folder>/<Screen>.qml), made with
        // `guide` set to the guide and with `screenProperties`.
        QUrl screen;
        QVariantMap screenProperties;
        // The object the screen shows, kept while the guide lives (the screen gets it through
        // screenProperties); its `changed()` signal, if it has one, redraws the footer and the screens.
        std::shared_ptr<QObject> state;
        // The guide opens: the step reads what its choices start from. Called once for each step in order, each
        // before its `available`.
        std::function<void(SetupGuide &)> opened;
        // Whether the guide walks the step, asked once as the guide opens. Empty: always.
        std::function<bool(const SetupGuide &)> available;
        // The guide has just moved onto the step.
        std::function<void(SetupGuide &)> reached;
        // The primary button: applies the step's choices, then records an outcome or sets a problem.
        std::function<QCoro::Task<void>(SetupGuide &)> apply;
        // The step was completed without applying ("Not now", or a footer that completes).
        std::function<void(SetupGuide &)> completed;
        // The footer for the step. Empty: "Continue" and "Not now".
        std::function<Buttons(const SetupGuide &)> buttons;
        // The place the app opens once the guide is finished, if the step's choices ask for one.
        std::function<std::optional<ShellPlace>(const SetupGuide &)> placeAfter;
        // What counts as its feature set up already: the preference keys of the feature that a user who set it up
        // has stored, any of which holding a value of any kind keeps the guide from a freshly signed-in user.
        QStringList setUpKeys;

        // A step of `key` under `title` over the screen at `screen`, which gets `state` as its `stepState`; the
        // state reads what it starts from (its open()) as the guide opens.
        template <class State>
        static StepDefinition over(std::shared_ptr<State> state, Step key, QString title, QUrl screen) {
            StepDefinition definition;
            definition.step = std::move(key);
            definition.title = std::move(title);
            definition.screen = std::move(screen);
            definition.screenProperties = {{QStringLiteral("stepState"), QVariant::fromValue<QObject *>(state.get())}};
            definition.opened = [state](SetupGuide &) { state->open(); };
            definition.state = std::move(state);
            return definition;
        }
        // The primary button's action of a step whose choices apply at once: `state`'s apply(guide), which records
        // an outcome or sets a problem, and the action is over as it returns.
        template <class State>
        static std::function<QCoro::Task<void>(SetupGuide &)> applyingThrough(std::shared_ptr<State> state) {
            return [state = std::move(state)](SetupGuide &guide) {
                state->apply(guide);
                return SetupGuide::finished();
            };
        }
    };

    // Everything the guide reads or changes outside itself. Functions are called on the main thread; a
    // function that "may fail" throws an exception whose what() (or the service's user text) is shown to
    // the user as it is.
    struct Environment {
        platform::Preferences *defaults = nullptr; // "setupGuideSeen"; must outlive the guide
        std::function<QCoro::Task<ToolMap>()> detectTools;
        std::function<QCoro::Task<void>(Tool)> connectTool; // may fail
        std::function<void(Tool)> disconnectTool;

        // The features' steps, in the order the guide walks them; a guide takes them into its definitions().
        std::vector<StepDefinition> steps;
        void addStep(StepDefinition definition) { steps.push_back(std::move(definition)); }
        // The state object of the first added step of that key as the type its feature made it; null for none.
        template <class State> State *stateOf(const Step &step) const {
            for (const StepDefinition &definition : steps) {
                if (definition.step == step) {
                    return qobject_cast<State *>(definition.state.get());
                }
            }
            return nullptr;
        }
    };

    // The texts the step actions produce.
    static inline const QString noneTrackedText = QStringLiteral("None tracked");
    // The detail the wizard records (off) for a step this machine cannot use.
    static inline const QString notAvailableText = QStringLiteral("Not available on this computer");
    // The primary button's title where a step has nothing to turn on or add.
    static inline const QString continueTitle = QStringLiteral("Continue");

    // Each step reads what it starts from, in the steps' order; a guide opened past signIn stores "setupGuideSeen"
    // at once.
    SetupGuide(Environment env, Step firstStep, QObject *parent = nullptr);
    ~SetupGuide() override;

    const Environment &env() const { return env_; }
    Step firstStep() const { return firstStep_; }
    Step step() const { return step_; }
    QString stepKey() const { return step_.key(); }
    QUrl screen() const;
    QVariantMap screenProperties() const;
    bool isApplying() const { return isApplying_; }
    const std::optional<QString> &problem() const { return problem_; }
    QString problemText() const { return problem_.value_or(QString()); }
    using Outcomes = std::map<Step, Outcome, Step::ByKey>;
    const Outcomes &outcomes() const { return outcomes_; }
    const std::optional<ToolMap> &tools() const { return tools_; }
    const std::set<Tool> &tracked() const { return tracked_; }

    // What the tools screen edits.
    void setTracked(std::set<Tool> tracked);

    // Every step of this guide in order, walked or not: the sign-in, the tools, the features' steps, done.
    const std::vector<StepDefinition> &definitions() const { return definitions_; }
    // The definition of a step of this guide; null for none.
    const StepDefinition *definition(const Step &step) const;
    // The state object of one of this guide's steps as the type its feature made it; null for none or another type.
    template <class State> State *stateOf(const Step &step) const {
        const StepDefinition *found = definition(step);
        return found != nullptr ? qobject_cast<State *>(found->state.get()) : nullptr;
    }
    // The step's title: "Account", "Tools", the feature's title, and the empty text for done and unknown steps.
    QString title(const Step &step) const;
    // The steps this guide walks: all of them in order, those that are not available left out.
    std::vector<Step> steps() const;
    // The current step's 1-based place in steps() (1 when it is not there).
    int position() const;
    // The place the first walked step that asks for one wants open after the guide; none for none.
    std::optional<ShellPlace> placeAfter() const;
    // True when the step comes after both the first step and tools, and nothing is being applied.
    bool canGoBack() const;

    void back();
    // Clears the problem, moves to the next step (done stays) and prefetches the next screen's state.
    void advance();
    // The secondary button: records the outcome under the current step and advances (ignored while applying).
    void complete(Outcome outcome);
    // The primary button: applies the current step's choices, then advances unless a problem was set.
    QCoro::Task<void> primary();
    // Once sign-in and key storage have finished: stores "setupGuideSeen", moves to tools, starts detection.
    void beginAfterSignIn();
    // Tool detection: fills tools and sets tracked to the tools present.
    QCoro::Task<void> start();

    // The task of a step's action that is over as it returns.
    static QCoro::Task<void> finished();
    // What a step's action ends with: its outcome under the current step, or the problem that keeps the guide on
    // it (none clears it).
    void record(Outcome outcome);
    void setProblem(std::optional<QString> problem);

    // Whether a freshly signed-in user gets the guide: not after "setupGuideSeen" is true, nor when any of the
    // keys that say a feature is set up already (its step's setUpKeys) holds a value of any kind.
    static bool shouldOffer(const platform::Preferences &defaults, const QStringList &setUpKeys);
    // The same for this guide's steps.
    bool shouldOffer() const;
    // Every step's setUpKeys, in the steps' order.
    static QStringList setUpKeys(const std::vector<StepDefinition> &steps);
    // "", "A", "A and B", "A, B and C".
    static QString joinedNames(const QStringList &names);

signals:
    void stepChanged();
    void isApplyingChanged();
    void problemChanged();
    void navigationChanged();
    void outcomesChanged();
    void toolsChanged();
    void trackedChanged();
    void stepStateChanged(); // a step's state object changed

private:
    void setStep(Step step);
    void setApplying(bool applying);
    void setTools(std::optional<ToolMap> tools);
    void storeSeen();

    QCoro::Task<void> connectTools();
    static StepDefinition toolsStep();
    // The place of a step in definitions(); -1 for none.
    int order(const Step &step) const;
    bool walks(std::size_t index) const;

    Environment env_;
    std::vector<StepDefinition> definitions_;
    std::vector<bool> walked_; // by definition, asked once as the guide opens
    Step firstStep_;
    Step step_;
    bool isApplying_ = false;
    std::optional<QString> problem_;
    Outcomes outcomes_;
    std::optional<ToolMap> tools_;
    std::set<Tool> tracked_;
};

inline const SetupGuide::Step SetupGuide::Step::signIn{QStringLiteral("signIn")};
inline const SetupGuide::Step SetupGuide::Step::tools{QStringLiteral("tools")};
inline const SetupGuide::Step SetupGuide::Step::claudeCode{QStringLiteral("claudeCode")};
inline const SetupGuide::Step SetupGuide::Step::sounds{QStringLiteral("sounds")};
inline const SetupGuide::Step SetupGuide::Step::awake{QStringLiteral("awake")};
inline const SetupGuide::Step SetupGuide::Step::dictation{QStringLiteral("dictation")};
inline const SetupGuide::Step SetupGuide::Step::alerts{QStringLiteral("alerts")};
inline const SetupGuide::Step SetupGuide::Step::screensaver{QStringLiteral("screensaver")};
inline const SetupGuide::Step SetupGuide::Step::aws{QStringLiteral("aws")};
inline const SetupGuide::Step SetupGuide::Step::done{QStringLiteral("done")};

} // namespace tarnwick
