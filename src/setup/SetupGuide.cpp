#include "setup/SetupGuide.h"

#include "platform/Preferences.h"
#include "service/ErrorText.h"
#include "service/FireAndForget.h"
#include "service/PreferenceKeys.h"

#include <QMetaMethod>
#include <QPointer>

#include <algorithm>

namespace tarnwick {

namespace {

// The ten steps of old by their raw values, as stored and counted before steps had keys.
const std::array<const SetupGuide::Step *, 10> &rawSteps() {
    static const std::array<const SetupGuide::Step *, 10> steps{
        &SetupGuide::Step::signIn, &SetupGuide::Step::tools,       &SetupGuide::Step::claudeCode,
        &SetupGuide::Step::sounds, &SetupGuide::Step::awake,       &SetupGuide::Step::dictation,
        &SetupGuide::Step::alerts, &SetupGuide::Step::screensaver, &SetupGuide::Step::aws,
        &SetupGuide::Step::done};
    return steps;
}

} // namespace

std::optional<SetupGuide::Step> SetupGuide::stepFromRawValue(int raw) {
    if (raw < 0 || raw >= static_cast<int>(rawSteps().size())) {
        return std::nullopt;
    }
    return *rawSteps()[static_cast<std::size_t>(raw)];
}

std::optional<int> SetupGuide::rawValue(const Step &step) {
    for (std::size_t raw = 0; raw < rawSteps().size(); ++raw) {
        if (*rawSteps()[raw] == step) {
            return static_cast<int>(raw);
        }
    }
    return std::nullopt;
}

QString SetupGuide::rawValue(Tool tool) {
    switch (tool) {
    case Tool::claudeCode:
        return QStringLiteral("claude-code");
    case Tool::codex:
        return QStringLiteral("codex");
    case Tool::mistralVibe:
        return QStringLiteral("mistral-vibe");
    }
    return {};
}

std::optional<SetupGuide::Tool> SetupGuide::toolFromRawValue(const QString &raw) {
    for (const Tool tool : allTools) {
        if (rawValue(tool) == raw) {
            return tool;
        }
    }
    return std::nullopt;
}

bool SetupGuide::isPresent(const ToolMap &tools, Tool tool) {
    const auto found = tools.find(tool);
    return found != tools.end() && (found->second.installed || found->second.connected);
}

QString SetupGuide::displayName(Tool tool) {
    switch (tool) {
    case Tool::claudeCode:
        return QStringLiteral("Claude Code");
    case Tool::codex:
        return QStringLiteral("Codex");
    case Tool::mistralVibe:
        return QStringLiteral("Mistral Vibe");
    }
    return {};
}

SetupGuide::SetupGuide(Environment env, Step firstStep, QObject *parent)
    : QObject(parent)
    , env_(std::move(env))
    , firstStep_(firstStep)
    , step_(firstStep) {
    // The guide's own steps around the features', each key once.
    StepDefinition signIn;
    signIn.step = Step::signIn;
    signIn.title = QStringLiteral("Account");
    definitions_.push_back(std::move(signIn));
    definitions_.push_back(toolsStep());
    for (StepDefinition &definition : env_.steps) {
        if (definition.step != Step::done && order(definition.step) < 0) {
            definitions_.push_back(std::move(definition));
        }
    }
    env_.steps.clear(); // the guide's definitions hold them now
    StepDefinition done;
    done.step = Step::done;
    done.screen = QUrl(QStringLiteral("qrc:/Tarnwick/Setup/DoneScreen.qml"));
    definitions_.push_back(std::move(done));
    for (const StepDefinition &definition : definitions_) {
        if (definition.opened) {
            definition.opened(*this);
        }
        walked_.push_back(!definition.available || definition.available(*this));
        if (definition.state) {
            const QObject *state = definition.state.get();
            const int changed = state->metaObject()->indexOfSignal("changed()");
            if (changed >= 0) {
                connect(state, state->metaObject()->method(changed), this,
                        QMetaMethod::fromSignal(&SetupGuide::stepStateChanged));
            }
        }
    }
    if (firstStep_ != Step::signIn) {
        storeSeen();
    }
}

SetupGuide::~SetupGuide() = default;

void SetupGuide::storeSeen() {
    env_.defaults->setValue(PreferenceKeys::setupGuideSeen.key(), true);
}

// ---- Editing ------------------------------------------------------------------------------------------------

void SetupGuide::setTracked(std::set<Tool> tracked) {
    if (tracked_ != tracked) {
        tracked_ = std::move(tracked);
        emit trackedChanged();
    }
}

// ---- Observable state -----------------------------------------------------------------------------------------

void SetupGuide::setStep(Step step) {
    if (step_ != step) {
        step_ = step;
        emit stepChanged();
        emit navigationChanged();
    }
}

void SetupGuide::setApplying(bool applying) {
    if (isApplying_ != applying) {
        isApplying_ = applying;
        emit isApplyingChanged();
        emit navigationChanged();
    }
}

void SetupGuide::setProblem(std::optional<QString> problem) {
    if (problem_ != problem) {
        problem_ = std::move(problem);
        emit problemChanged();
    }
}

QCoro::Task<void> SetupGuide::finished() {
    co_return;
}

void SetupGuide::record(Outcome outcome) {
    outcomes_[step_] = std::move(outcome);
    emit outcomesChanged();
}

void SetupGuide::setTools(std::optional<ToolMap> tools) {
    tools_ = std::move(tools);
    emit toolsChanged();
}

// ---- Navigation -------------------------------------------------------------------------------------------------

SetupGuide::StepDefinition SetupGuide::toolsStep() {
    StepDefinition tools;
    tools.step = Step::tools;
    tools.title = QStringLiteral("Tools");
    tools.screen = QUrl(QStringLiteral("qrc:/Tarnwick/Setup/ToolsScreen.qml"));
    tools.apply = [](SetupGuide &guide) { return guide.connectTools(); };
    tools.buttons = [](const SetupGuide &guide) {
        const bool applying = guide.isApplying();
        return Buttons{applying ? QStringLiteral("Connecting…") : QStringLiteral("Continue"),
                       guide.tools() && !applying};
    };
    return tools;
}

int SetupGuide::order(const Step &step) const {
    const auto found = std::find_if(definitions_.begin(), definitions_.end(),
                                    [&step](const StepDefinition &definition) { return definition.step == step; });
    return found == definitions_.end() ? -1 : static_cast<int>(found - definitions_.begin());
}

bool SetupGuide::walks(std::size_t index) const {
    return index < walked_.size() && walked_[index];
}

const SetupGuide::StepDefinition *SetupGuide::definition(const Step &step) const {
    const int index = order(step);
    return index < 0 ? nullptr : &definitions_[static_cast<std::size_t>(index)];
}

QString SetupGuide::title(const Step &step) const {
    const StepDefinition *found = definition(step);
    return found != nullptr ? found->title : QString();
}

QUrl SetupGuide::screen() const {
    const StepDefinition *current = definition(step_);
    return current != nullptr ? current->screen : QUrl();
}

QVariantMap SetupGuide::screenProperties() const {
    const StepDefinition *current = definition(step_);
    return current != nullptr ? current->screenProperties : QVariantMap();
}

std::vector<SetupGuide::Step> SetupGuide::steps() const {
    std::vector<Step> walked;
    for (std::size_t index = 0; index < definitions_.size(); ++index) {
        if (walks(index)) {
            walked.push_back(definitions_[index].step);
        }
    }
    return walked;
}

int SetupGuide::position() const {
    const std::vector<Step> walked = steps();
    const auto found = std::find(walked.begin(), walked.end(), step_);
    return found == walked.end() ? 1 : static_cast<int>(found - walked.begin()) + 1;
}

std::optional<ShellPlace> SetupGuide::placeAfter() const {
    for (std::size_t index = 0; index < definitions_.size(); ++index) {
        if (walks(index) && definitions_[index].placeAfter) {
            if (std::optional<ShellPlace> place = definitions_[index].placeAfter(*this)) {
                return place;
            }
        }
    }
    return std::nullopt;
}

bool SetupGuide::canGoBack() const {
    const int at = order(step_);
    return at > order(firstStep_) && at > order(Step::tools) && !isApplying_;
}

void SetupGuide::back() {
    if (!canGoBack()) {
        return;
    }
    const std::vector<Step> walked = steps();
    const auto found = std::find(walked.begin(), walked.end(), step_);
    if (found == walked.end() || found == walked.begin()) {
        return;
    }
    setProblem(std::nullopt);
    setStep(*(found - 1));
}

void SetupGuide::advance() {
    setProblem(std::nullopt);
    const int at = order(step_);
    for (std::size_t index = static_cast<std::size_t>(at + 1); index < definitions_.size(); ++index) {
        if (walks(index)) {
            setStep(definitions_[index].step);
            if (definitions_[index].reached) {
                definitions_[index].reached(*this);
            }
            return;
        }
    }
}

void SetupGuide::complete(Outcome outcome) {
    if (isApplying_) {
        return;
    }
    if (const StepDefinition *current = definition(step_); current != nullptr && current->completed) {
        current->completed(*this);
    }
    record(std::move(outcome));
    advance();
}

void SetupGuide::beginAfterSignIn() {
    storeSeen();
    setStep(Step::tools);
    fireAndForget(start());
}

QCoro::Task<void> SetupGuide::start() {
    const QPointer<SetupGuide> self(this);
    ToolMap detected = co_await env_.detectTools();
    if (!self) {
        co_return;
    }
    std::set<Tool> present;
    for (const Tool tool : allTools) {
        if (isPresent(detected, tool)) {
            present.insert(tool);
        }
    }
    setTools(std::move(detected));
    tracked_ = std::move(present);
    emit trackedChanged();
}

// ---- The primary button -------------------------------------------------------------------------------------------

QCoro::Task<void> SetupGuide::primary() {
    if (isApplying_ || step_ == Step::signIn || step_ == Step::done) {
        co_return;
    }
    const QPointer<SetupGuide> self(this);
    setApplying(true);
    setProblem(std::nullopt);
    // The definitions stay as they are while the guide lives.
    if (const StepDefinition *current = definition(step_); current != nullptr && current->apply) {
        co_await current->apply(*this);
    }
    if (!self) {
        co_return;
    }
    if (!problem_) {
        advance();
    }
    setApplying(false);
}

QCoro::Task<void> SetupGuide::connectTools() {
    if (!tools_) {
        co_return;
    }
    const QPointer<SetupGuide> self(this);
    ToolMap updated = *tools_;
    const std::set<Tool> tracked = tracked_;
    QStringList failures;
    for (const Tool tool : allTools) {
        const auto entry = updated.find(tool);
        if (entry == updated.end()) {
            continue;
        }
        const bool wanted = tracked.contains(tool);
        if (wanted && entry->second.installed && !entry->second.connected) {
            std::exception_ptr failure;
            try {
                co_await env_.connectTool(tool);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self) {
                co_return;
            }
            // The map is a local one: the entry stays valid across the connection.
            entry->second.connected = !failure;
            if (failure) {
                failures.append(displayName(tool) + QStringLiteral(": ") + errorText(failure));
            }
        } else if (!wanted && entry->second.connected) {
            env_.disconnectTool(tool);
            entry->second.connected = false;
        }
    }
    QStringList connected;
    for (const Tool tool : allTools) {
        const auto entry = updated.find(tool);
        if (entry != updated.end() && entry->second.connected) {
            connected.append(displayName(tool));
        }
    }
    setTools(std::move(updated));
    if (!failures.isEmpty()) {
        // A failure that is a sentence of its own keeps its one full stop.
        QString failed = failures.join(QStringLiteral("; "));
        if (!failed.endsWith(QLatin1Char('.'))) {
            failed += QLatin1Char('.');
        }
        setProblem(QStringLiteral("Couldn't connect ") + failed +
                   QStringLiteral(" Try again, or skip and add it later in Settings."));
        co_return;
    }
    record(connected.isEmpty() ? Outcome::off(noneTrackedText) : Outcome::on(joinedNames(connected)));
}

// ---- Type-level rules ------------------------------------------------------------------------------------------

QStringList SetupGuide::setUpKeys(const std::vector<StepDefinition> &steps) {
    QStringList keys;
    for (const StepDefinition &step : steps) {
        keys << step.setUpKeys;
    }
    return keys;
}

bool SetupGuide::shouldOffer(const platform::Preferences &defaults, const QStringList &setUpKeys) {
    if (defaults.boolValue(PreferenceKeys::setupGuideSeen.key()) == true) {
        return false;
    }
    return std::none_of(setUpKeys.begin(), setUpKeys.end(),
                        [&defaults](const QString &key) { return defaults.contains(key); });
}

bool SetupGuide::shouldOffer() const {
    return shouldOffer(*env_.defaults, setUpKeys(definitions_));
}

QString SetupGuide::joinedNames(const QStringList &names) {
    if (names.size() < 2) {
        return names.isEmpty() ? QString() : names.front();
    }
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
}

} // namespace tarnwick

#include "moc_SetupGuide.cpp"
