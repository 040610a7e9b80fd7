/*
 * Holds the pack picked in the setup guide and turns it into stored sound settings. open() sets
 * the starting choice, previewSound() changes it and plays it on a throwaway copy of the settings,
 * and apply() saves it, has a worker write the agents' files and records one outcome in the guide.
 * Settings are loaded afresh in each of these, so the pack choice is the one thing kept between
 * calls.
 */
#include "sounds/SoundsGuideState.h"

#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "setup/SetupGuide.h"
#include "sounds/SoundCue.h"
#include "sounds/SoundCueInstaller.h"
#include "usage/WorkerTask.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <set>

namespace tarnwick {

namespace {

// How long the step waits for the sound writers, which wait for a file another program is still rewriting.
constexpr std::chrono::minutes soundsWriteLimit{2};

SoundTool soundTool(SetupGuide::Tool tool) {
    switch (tool) {
    case SetupGuide::Tool::claudeCode:
        return SoundTool::claude;
    case SetupGuide::Tool::codex:
        return SoundTool::codex;
    case SetupGuide::Tool::mistralVibe:
        return SoundTool::vibe;
    }
    // Reached by a value with no case above; it counts as Claude.
    return SoundTool::claude;
}

QString soundToolName(SoundTool tool) {
    switch (tool) {
    case SoundTool::claude:
        return SetupGuide::displayName(SetupGuide::Tool::claudeCode);
    case SoundTool::codex:
        return SetupGuide::displayName(SetupGuide::Tool::codex);
    case SoundTool::vibe:
        return SetupGuide::displayName(SetupGuide::Tool::mistralVibe);
    }
    return {};
}

} // namespace

SoundsGuideState::SoundsGuideState(Access access, QObject *parent)
    : QObject(parent)
    , access_(std::move(access)) {}

void SoundsGuideState::open() {
    const SoundCueSettings sounds = SoundCueSettings::load(*access_.preferences);
    if (sounds.enabled) {
        const std::optional<SoundPack> inUse = sounds.packInUse();
        // Sounds that are on but match no pack are the user's own mix, so the choice becomes
        // "custom" and apply() then leaves the cues alone.
        packID_ = inUse ? inUse->id : customPackID;
    } else if (!SoundPack::all().empty()) {
        packID_ = SoundPack::all().front().id;
    }
    emit changed();
}

std::optional<SoundPack> SoundsGuideState::selectedPack() const {
    if (!packID_ || *packID_ == customPackID) {
        return std::nullopt;
    }
    const SoundPack *pack = SoundPack::byId(*packID_);
    return pack != nullptr ? std::optional<SoundPack>(*pack) : std::nullopt;
}

void SoundsGuideState::previewSound(std::optional<QString> packID) {
    // The choice is stored and announced before anything plays, so picking the no-sounds tile
    // still updates the screen. Picking the same tile again sends no signal but plays again.
    if (packID_ != packID) {
        packID_ = std::move(packID);
        emit changed();
    }
    const std::optional<SoundPack> pack = selectedPack();
    if (!pack) {
        return;
    }
    SoundCueSettings copy = SoundCueSettings::load(*access_.preferences);
    // The pack is applied to a local copy that is never saved, so listening to packs leaves the
    // stored settings as they are.
    copy.apply(*pack);
    const auto found = copy.cues.find(SoundCue::sessionStart);
    SoundCueSettings::Entry entry;
    double level = 1.0;
    if (found != copy.cues.end()) {
        entry = found->second;
        level = entry.level;
    } else {
        // With no stored entry for the session start, one is built by hand so that there is still
        // something to play.
        entry.on = isOnByDefault(SoundCue::sessionStart);
        entry.sound = SoundChoice::pemble(QStringLiteral("pemble-hello-1"));
        entry.random = true;
        entry.level = 1.0;
    }
    // The two levels multiply: a settings volume of 0.8 and a cue level of 0.5 play at 0.4.
    access_.preview(entry, copy.volume * level);
}

void SoundsGuideState::playSample(const QString &packID) const {
    if (access_.preferences == nullptr || !access_.preview) {
        return;
    }
    const SoundPack *pack = SoundPack::byId(packID);
    if (pack == nullptr) {
        return;
    }
    SoundCueSettings settings = SoundCueSettings::load(*access_.preferences);
    settings.apply(*pack);
    const SoundCueSettings::Entry entry = settings.entry(SoundCue::finished);
    access_.preview(entry, settings.volume * entry.level);
}

QCoro::Task<void> SoundsGuideState::apply(SetupGuide *guide) {
    using Outcome = SetupGuide::Outcome;
    // Either object can be destroyed while the worker is awaited, so both are watched and tested
    // before they are used again.
    const QPointer<SoundsGuideState> self(this);
    const QPointer<SetupGuide> owner(guide);
    const SoundCueSettings loaded = SoundCueSettings::load(*access_.preferences);
    SoundCueSettings copy = loaded;
    // "custom" skips this block and keeps the stored settings. No id at all does enter it, finds
    // no pack and turns sounds off, as does an unknown id.
    if (packID_ != customPackID) {
        if (const std::optional<SoundPack> pack = selectedPack()) {
            // Sounds that are already on keep their stored tools; a tool list is built just for
            // sounds being turned on.
            if (!loaded.enabled) {
                std::set<SoundTool> tools;
                for (const SetupGuide::Tool tool : SetupGuide::allTools) {
                    if (guide->tracked().contains(tool) && guide->tools() &&
                        SetupGuide::isPresent(*guide->tools(), tool)) {
                        tools.insert(soundTool(tool));
                    }
                }
                copy.tools = tools.empty() ? std::set<SoundTool>{SoundTool::claude} : tools;
            }
            copy.enabled = true;
            copy.apply(*pack);
        } else {
            copy.enabled = false;
        }
    }
    // An unchanged choice skips both the saving and the file writing and goes straight to
    // recording the outcome.
    if (!(copy == loaded)) {
        // Saved here, on the preferences' own thread, so a writer's failure never loses the choice; the agents'
        // files are written on a worker, since a file another program is rewriting is waited for.
        copy.save(*access_.preferences);
        SoundCueInstaller::Dependencies writers;
        writers.log = &DebugLog::shared(); // the main thread's log, taken here: the worker's lines are handed to it
        auto work = [installer = SoundCueInstaller(access_.home, SoundCueInstaller::Locations{}, writers), copy] {
            return installer.installAll(copy);
        };
        QFuture<std::map<SoundTool, QString>> future = QtConcurrent::run(std::move(work));
        const std::optional<std::map<SoundTool, QString>> failures =
            co_await awaitWorker(std::move(future), soundsWriteLimit);
        if (!self || !owner) {
            co_return;
        }
        // No value means the wait ended without a result. The choice is already saved by then, so
        // only the agents' files are in doubt.
        if (!failures) {
            owner->record(Outcome::failed(soundsTooSlowText));
            co_return;
        }
        // The map is ordered as the tools are: its first entry is the first tool that failed.
        if (!failures->empty()) {
            const auto &[tool, text] = *failures->begin();
            owner->record(Outcome::failed(soundToolName(tool) + QStringLiteral(": ") + text));
            co_return;
        }
    }
    if (!copy.enabled) {
        owner->record(Outcome::off(noSoundsText));
        co_return;
    }
    const std::optional<SoundPack> inUse = copy.packInUse();
    QStringList names;
    // Names follow the order of allSoundTools. For a pack named Chimes the outcome begins "Chimes
    // pack in", followed by the joined tool names.
    for (const SoundTool tool : allSoundTools) {
        if (copy.tools.contains(tool)) {
            names.append(soundToolName(tool));
        }
    }
    const QString label = inUse ? inUse->name + QStringLiteral(" pack") : ownPicksText;
    owner->record(Outcome::on(label + QStringLiteral(" in ") + SetupGuide::joinedNames(names)));
}

} // namespace tarnwick

#include "moc_SoundsGuideState.cpp"
