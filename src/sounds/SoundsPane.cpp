/*
 * Keeps a working copy of the sound settings, shapes it into rows and menus for the page, and
 * carries the page's edits back. Most edits change that copy and call apply(), which saves it at
 * once and queues runApplies(); there a worker writes the tools' files and returns the failures
 * and the cues the user's own hooks play. refresh() reloads the copy and starts detect(), whose
 * answers come in later. Coroutines hold the shared alive_ flag and test it after waiting, since
 * the pane may be gone by then. Cue names, tool names and pack ids that match nothing are ignored
 * or get a fallback.
 */
#include "SoundsPane.h"

#include "SoundPackStyle.h"

#include "agents/ConfigService.h"
#include "platform/AtomicFile.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"
#include "sounds/VibeSoundCueInstaller.h"
#include "usage/WorkerTask.h"

#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarnwick {

namespace {

// How long the page waits for the writers of one apply. They finish well within it unless the disk hangs; the
// page then stops waiting (the worker ends on its own) and takes the next apply.
constexpr std::chrono::minutes applyLimit{2};

SoundCueInstaller makeInstaller(const QString &home, const SoundsPane::Dependencies &dependencies) {
    // The writers run on a worker: the log they write to is the main thread's, taken here.
    SoundCueInstaller::Dependencies writers;
    writers.log = &DebugLog::shared();
    // Locations given in the dependencies replace the default ones as a whole.
    return SoundCueInstaller(home, dependencies.locations.value_or(SoundCueInstaller::Locations{}), writers);
}

// What one apply's worker hands back.
struct Applied {
    // Error text by tool; a tool without an entry has no error to show.
    std::map<SoundTool, QString> failures;
    // Read after the writing, so it reflects the files as the installer left them.
    std::set<SoundCue> ownSounds;
};

// Position of the pack in SoundPack::all(), or -1 for an unknown id. Callers must deal with the -1
// before using it as an index.
int packIndex(const QString &packId) {
    const std::vector<SoundPack> &packs = SoundPack::all();
    for (size_t i = 0; i < packs.size(); ++i) {
        if (packs[i].id == packId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::optional<SoundCue> cueNamed(const QString &name) {
    return soundCueFromRawValue(name);
}

QString fileStem(const QString &file) {
    // Only the last extension goes: "ding.v2.wav" gives "ding.v2".
    return QFileInfo(file).completeBaseName();
}

QString percent(double level) {
    // Rounded, not cut off: 0.29 * 100 is slightly below 29 in floating point and would otherwise
    // show as 28%.
    return QString::number(static_cast<int>(std::lround(level * 100))) + QLatin1Char('%');
}

} // namespace

SoundsPane::SoundsPane(platform::Preferences &preferences, QString homeDirectory, QObject *parent)
    : SoundsPane(preferences, std::move(homeDirectory), Dependencies(), parent) {}

// The installer is built from the members, since the parameters have been moved from by then.
// homeDirectory_, dependencies_ and preferences_ must therefore be declared before the members
// that are made from them.
SoundsPane::SoundsPane(platform::Preferences &preferences, QString homeDirectory, Dependencies dependencies,
                       QObject *parent)
    : QObject(parent)
    , preferences_(preferences)
    , homeDirectory_(std::move(homeDirectory))
    , dependencies_(std::move(dependencies))
    , installer_(makeInstaller(homeDirectory_, dependencies_))
    , settings_(SoundCueSettings::load(preferences_))
    , systemSounds_(installer_.systemSoundNames()) {}

// Tells coroutines still waiting that the pane is gone. They share ownership of the flag, so it
// can be read after the pane's own members no longer exist.
SoundsPane::~SoundsPane() {
    *alive_ = false;
}

// ---- Derived values -----------------------------------------------------------------------------------------

void SoundsPane::setPageWidth(double width) {
    if (width == pageWidth_) {
        return;
    }
    pageWidth_ = width;
    emit pageWidthChanged();
}

// Picks the pack being browsed, else the one in use, else the first. packInUse() returns a copy,
// so its id is looked up again to get a reference that doesn't point into a local. The last
// fallback needs a pack list that isn't empty.
const SoundPack &SoundsPane::shownPack() const {
    if (browsing_) {
        if (const SoundPack *pack = SoundPack::byId(*browsing_)) {
            return *pack;
        }
    }
    if (const std::optional<SoundPack> inUse = settings_.packInUse()) {
        if (const SoundPack *pack = SoundPack::byId(inUse->id)) {
            return *pack;
        }
    }
    return SoundPack::all().front();
}

// The same rule as in listedTools(), for a single tool; change the two together.
bool SoundsPane::isListed(SoundTool tool) const {
    return tool == SoundTool::claude || detected_.contains(tool) || settings_.tools.contains(tool);
}

// Claude Code is listed even when nothing was detected. A tool that is chosen but no longer
// detected stays listed too, so the user can still turn it off. The order is that of
// allSoundTools.
std::vector<SoundTool> SoundsPane::listedTools(const SoundCueSettings &settings, const std::set<SoundTool> &detected) {
    std::vector<SoundTool> listed;
    for (SoundTool tool : allSoundTools) {
        if (tool == SoundTool::claude || detected.contains(tool) || settings.tools.contains(tool)) {
            listed.push_back(tool);
        }
    }
    return listed;
}

QString SoundsPane::toolName(SoundTool tool) {
    switch (tool) {
    case SoundTool::claude:
        return QStringLiteral("Claude Code");
    case SoundTool::codex:
        return QStringLiteral("Codex");
    case SoundTool::vibe:
        break;
    }
    return QStringLiteral("Mistral Vibe");
}

// What the user should know about a tool whose sounds are on; toolRows() leaves the note empty
// while the tool is off.
std::optional<QString> SoundsPane::toolNote(SoundTool tool) {
    switch (tool) {
    case SoundTool::claude:
        return std::nullopt;
    case SoundTool::codex:
        return QStringLiteral("Codex asks you to trust new hooks once. Choose Trust all next time you start it.");
    case SoundTool::vibe:
        break;
    }
    return QStringLiteral("Needs Vibe 3.1.1 or newer. Waiting plays when Vibe asks you a question; Plan approved "
                          "isn't available. Vibe's own terminal bell may ring too.");
}

QVariantList SoundsPane::toolRows() const {
    QVariantList rows;
    for (SoundTool tool : listedTools(settings_, detected_)) {
        const bool on = isOn(tool);
        const QString name = toolName(tool);
        const auto failure = toolErrors_.find(tool);
        // The help text changes with the switch, while the accessible name stays the same in both
        // states. An error is shown even for a tool that is off, since removing its hooks can fail
        // as well.
        rows.append(QVariantMap{
            {QStringLiteral("tool"), rawValue(tool)},
            {QStringLiteral("name"), name},
            {QStringLiteral("on"), on},
            {QStringLiteral("help"),
             (on ? QStringLiteral("Stop playing sounds in ") : QStringLiteral("Play sounds in ")) + name},
            {QStringLiteral("accessibleName"), QStringLiteral("Play sounds in ") + name},
            {QStringLiteral("note"), on ? toolNote(tool).value_or(QString()) : QString()},
            {QStringLiteral("error"), failure != toolErrors_.end() ? failure->second : QString()},
        });
    }
    return rows;
}

QString SoundsPane::toolsIntro() const {
    return settings_.enabled
               ? QStringLiteral("Tarnwick adds small hooks to each tool's settings, so sounds play even when this app "
                                "is closed. Your own hooks stay as they are.")
               : QStringLiteral("Sounds are off. Choose a tool and Tarnwick adds small hooks to its settings, so "
                                "sounds play even when this app is closed. Your own hooks stay as they are.");
}

QString SoundsPane::inUseTitle() const {
    // A pack can match the settings while sounds are off; it is then merely chosen, not in use.
    return settings_.enabled ? QStringLiteral("In use") : QStringLiteral("Chosen");
}

QVariantMap SoundsPane::hero() const {
    const SoundPack &pack = shownPack();
    const std::optional<SoundPack> inUse = settings_.packInUse();
    // False when no pack matches the settings, so the user's own mix marks no pack as in use.
    const bool isInUse = inUse && inUse->id == pack.id;
    return {
        {QStringLiteral("pack"), SoundPackStyle::packMap(pack)},
        {QStringLiteral("id"), pack.id},
        {QStringLiteral("top"), pack.name + QLatin1Char('.')},
        {QStringLiteral("accent"), SoundPackStyle::sampleLineFor(pack.id)},
        {QStringLiteral("detail"), pack.detail},
        {QStringLiteral("inUse"), isInUse},
        {QStringLiteral("useTitle"), QStringLiteral("Use ") + pack.name},
        {QStringLiteral("useAccessibleName"), QStringLiteral("Use the ") + pack.name + QStringLiteral(" pack")},
        {QStringLiteral("sampleTitle"), QStringLiteral("Play a sample")},
        {QStringLiteral("sampleAccessibleName"),
         QStringLiteral("Play a sample of the ") + pack.name + QStringLiteral(" pack")},
    };
}

QVariantList SoundsPane::tiles() const {
    const QString shown = shownPack().id;
    const std::optional<SoundPack> inUse = settings_.packInUse();
    QVariantList list;
    // "showing" and "inUse" are separate marks: browsing another pack moves the first and leaves
    // the second where it was.
    for (const SoundPack &pack : SoundPack::all()) {
        list.append(QVariantMap{{QStringLiteral("pack"), SoundPackStyle::packMap(pack)},
                                {QStringLiteral("showing"), pack.id == shown},
                                {QStringLiteral("inUse"), inUse && inUse->id == pack.id}});
    }
    return list;
}

QString SoundsPane::inUsePackId() const {
    const std::optional<SoundPack> inUse = settings_.packInUse();
    return inUse ? inUse->id : QString();
}

double SoundsPane::artWidth(double pageWidth) {
    // 38% of the page, held between 246 and 300: a page of 700 gives 266, one of 600 gives 246
    // (from 228) and one of 900 gives 300 (from 342).
    return std::min(300.0, std::max(246.0, std::round(0.38 * pageWidth)));
}

// Width of a strip that shows whole tiles only. There is one gap fewer than there are tiles, so
// one spacing is added to the room before dividing and taken off at the end. If tiles were 100
// wide with gaps of 10, a room of 320 would give floor(330 / 110) = 3 tiles and a width of 320.
double SoundsPane::stripWidth(double pageWidth, int count) {
    const double step = tileWidth() + tileSpacing();
    const double room = pageWidth - 2 * pageMargin;
    // A width that is infinite or not a number counts as room for one tile, as no sensible tile
    // count could come from it.
    const double fits = std::isfinite(room) ? std::floor((room + tileSpacing()) / step) : 1;
    // At least one tile remains, even for a page narrower than its margins or a count of 0.
    const double tiles = std::max(1.0, std::min(static_cast<double>(std::max(count, 1)), fits));
    return tiles * step - tileSpacing();
}

int SoundsPane::pagerIndex(const std::optional<QString> &leading) {
    // No leading pack and an unknown id both give the first position.
    return leading ? std::max(0, packIndex(*leading)) : 0;
}

std::optional<int> SoundsPane::openingLeadingIndex(int shownIndex) {
    // Index 3 opens the pager at 2, so the shown pack follows the leading one. Indexes 0 to 2, and
    // -1 for an unknown pack, leave the pager at its start.
    if (shownIndex >= 3) {
        return shownIndex - 1;
    }
    return std::nullopt;
}

// The cues that would sound twice: the user's own hook plays there and Tarnwick's cue is on too.
// With sounds off, or with Claude Code not among the tools, there is nothing to double and the
// list is empty.
std::vector<SoundCue> SoundsPane::ownMoments(const SoundCueSettings &settings, const std::set<SoundCue> &ownSounds) {
    std::vector<SoundCue> moments;
    if (!settings.enabled || !settings.tools.contains(SoundTool::claude)) {
        return moments;
    }
    for (SoundCue cue : allSoundCues) {
        if (ownSounds.contains(cue) && settings.entry(cue).on) {
            moments.push_back(cue);
        }
    }
    return moments;
}

QString SoundsPane::ownHooksText() const {
    const std::vector<SoundCue> moments = ownMoments();
    if (moments.empty()) {
        return {};
    }
    return QStringLiteral("Your own Claude Code hooks already play sounds at ") + QString::number(moments.size()) +
           QStringLiteral(" of these moments, so you'll hear both.");
}

QStringList SoundsPane::ownMomentTitles() const {
    QStringList titles;
    for (SoundCue cue : ownMoments()) {
        titles.append(momentTitle(cue));
    }
    return titles;
}

void SoundsPane::setReviewingOwnSounds(bool reviewing) {
    if (reviewing == reviewingOwnSounds_) {
        return;
    }
    reviewingOwnSounds_ = reviewing;
    emit changed();
}

QString SoundsPane::footText() const {
    // An error takes the place of the usual hint until the next apply() clears it.
    return error_.value_or(QStringLiteral(
        "New sessions pick up changes; a session that's already open keeps the sounds it started with."));
}

QStringList SoundsPane::audioNameFilters() {
    QStringList patterns;
    for (const QString &extension : SoundCueInstaller::audioExtensions()) {
        patterns.append(QStringLiteral("*.") + extension);
    }
    // A single filter for all extensions: with wav and mp3 it would read "Audio files (*.wav
    // *.mp3)".
    return {QStringLiteral("Audio files (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
}

QVariantMap SoundsPane::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("Sounds")},
        {QStringLiteral("packs"), QStringLiteral("Packs")},
        {QStringLiteral("earlierPacks"), QStringLiteral("Earlier packs")},
        {QStringLiteral("morePacks"), QStringLiteral("More packs")},
        {QStringLiteral("moments"), QStringLiteral("Moments")},
        {QStringLiteral("playSoundsIn"), QStringLiteral("Play sounds in")},
        {QStringLiteral("volume"), QStringLiteral("Volume")},
        {QStringLiteral("quietTimes"), QStringLiteral("Quiet times")},
        {QStringLiteral("none"), QStringLiteral("None")},
        {QStringLiteral("add"), QStringLiteral("Add")},
        {QStringLiteral("addHelp"), QStringLiteral("Add a quiet time: no sounds during those hours, every day")},
        {QStringLiteral("addAccessibleName"), QStringLiteral("Add a quiet time")},
        {QStringLiteral("from"), QStringLiteral("From")},
        {QStringLiteral("to"), QStringLiteral("to")},
        {QStringLiteral("quietFrom"), QStringLiteral("Quiet from")},
        {QStringLiteral("quietUntil"), QStringLiteral("Quiet until")},
        {QStringLiteral("nextDay"), QStringLiteral("the next day")},
        {QStringLiteral("remove"), QStringLiteral("Remove this quiet time")},
        {QStringLiteral("review"), QStringLiteral("Review…")},
        {QStringLiteral("reviewTitle"), QStringLiteral("Your own hooks also play at")},
        {QStringLiteral("turnOff"), QStringLiteral("Turn these off in Tarnwick")},
        {QStringLiteral("reviewNote"), QStringLiteral("Or remove your own hooks from ~/.claude/settings.json.")},
        {QStringLiteral("hour"), QStringLiteral("Hour")},
        {QStringLiteral("minute"), QStringLiteral("Minute")},
    };
}

bool SoundsPane::uses24HourClock(const QLocale &locale) {
    // The locale's short time format marks a 12-hour clock with its AM/PM field.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    // A format such as "h:mm AP" contains the letter and "HH:mm" doesn't. Case is ignored because
    // the field may be written in either.
    return !format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

// ---- Moments ------------------------------------------------------------------------------------------------

QString SoundsPane::momentTitle(SoundCue cue) {
    switch (cue) {
    case SoundCue::sessionStart:
        return QStringLiteral("Session starts");
    case SoundCue::needsPermission:
        return QStringLiteral("Needs your permission");
    case SoundCue::waiting:
        return QStringLiteral("Waiting for you");
    case SoundCue::finished:
        return QStringLiteral("Finished");
    case SoundCue::planApproved:
        break;
    }
    return QStringLiteral("Plan approved");
}

QString SoundsPane::momentExplanation(SoundCue cue) {
    switch (cue) {
    case SoundCue::sessionStart:
        return QStringLiteral("When you open a new Claude Code session.");
    case SoundCue::needsPermission:
        return QStringLiteral("When a tool call needs your yes before it runs.");
    case SoundCue::waiting:
        return QStringLiteral("When Claude has been idle on your reply for a minute.");
    case SoundCue::finished:
        return QStringLiteral("When Claude ends its turn and hands back to you.");
    case SoundCue::planApproved:
        break;
    }
    return QStringLiteral("When you accept a plan and the work begins.");
}

// Wording that fits the file dialog's title. The two cues without their own wording fall back to
// momentTitle().
QString SoundsPane::filePanelName(SoundCue cue) {
    switch (cue) {
    case SoundCue::needsPermission:
        return QStringLiteral("Claude needs your permission");
    case SoundCue::waiting:
        return QStringLiteral("Claude is waiting for you");
    case SoundCue::finished:
        return QStringLiteral("Claude finished");
    case SoundCue::sessionStart:
    case SoundCue::planApproved:
        break;
    }
    return momentTitle(cue);
}

const std::vector<double> &SoundsPane::levels() {
    static const std::vector<double> list{1.0, 0.75, 0.5, 0.25};
    return list;
}

// Nearest of the four menu levels: 0.6 gives 0.5. The comparison is strict and runs downwards, so
// a tie goes to the louder level: 0.875 lies midway between 1.0 and 0.75 and gives 1.0. Anything
// below 0.25 becomes 0.25.
double SoundsPane::snappedLevel(double level) {
    double snapped = 1.0;
    for (double candidate : {0.75, 0.5, 0.25}) {
        if (std::abs(candidate - level) < std::abs(snapped - level)) {
            snapped = candidate;
        }
    }
    return snapped;
}

QString SoundsPane::menuHelp(double level) {
    const double snapped = snappedLevel(level);
    // The level is mentioned only when it snaps to less than full; 0.6 reads "Sound and level
    // (50%)".
    if (snapped < 1.0) {
        return QStringLiteral("Sound and level (") + percent(snapped) + QLatin1Char(')');
    }
    return QStringLiteral("Sound and level");
}

QString SoundsPane::shortTitle(const SoundCueSettings::Entry &entry, const std::vector<SoundChoice> &customSounds) {
    QString title = entry.sound.title();
    // A random entry is named after its family, not after the one variant stored in it. A pool of
    // one has nothing to vary, so it keeps its full title, as does a title without a stem.
    if (entry.random && entry.sound.randomPool(customSounds).size() > 1) {
        title = SoundChoice::variantStem(title).value_or(title);
    }
    const QString prefix = QStringLiteral("Pemble: ");
    // The prefix is dropped for the narrow row: "Pemble: Hello" becomes "Hello".
    if (title.startsWith(prefix)) {
        title = title.mid(prefix.size());
    }
    return title;
}

QVariantMap SoundsPane::momentRow(SoundCue cue) const {
    // Works on a copy of the entry, so building a row changes no settings.
    const SoundCueSettings::Entry entry = settings_.entry(cue);
    const QString title = momentTitle(cue);
    const QString shortText = shortTitle(entry, customSounds_);
    return {
        {QStringLiteral("cue"), rawValue(cue)},
        {QStringLiteral("title"), title},
        {QStringLiteral("explanation"), momentExplanation(cue)},
        {QStringLiteral("subtitle"), cue == SoundCue::waiting ? QStringLiteral("After a minute idle") : QString()},
        {QStringLiteral("on"), entry.on},
        {QStringLiteral("shortTitle"), shortText},
        {QStringLiteral("menuHelp"), menuHelp(entry.level)},
        {QStringLiteral("menuAccessibleName"), menuName(cue) + QStringLiteral(": ") + shortText},
        {QStringLiteral("playHelp"), QStringLiteral("Play ") + shortText},
    };
}

QVariantList SoundsPane::momentRows() const {
    QVariantList rows;
    for (SoundCue cue : allSoundCues) {
        rows.append(momentRow(cue));
    }
    return rows;
}

// Menu items for one sound: its plain item, preceded by a "(random)" item if it is the first of a
// family. Tying that item to the first member gives a family one random item, however many of its
// variants are listed.
std::vector<SoundsPane::MenuItem> SoundsPane::choiceItems(const SoundChoice &candidate,
                                                          const SoundCueSettings::Entry &entry,
                                                          const std::vector<SoundChoice> &customSounds) {
    std::vector<MenuItem> items;
    const std::vector<SoundChoice> pool = candidate.randomPool(customSounds);
    // The random flag counts only if there are at least two sounds to pick from; otherwise the
    // plain item gets the check mark.
    const bool playsRandom = entry.random && entry.sound.randomPool(customSounds).size() > 1;
    const QString title = candidate.title();
    if (pool.size() >= 2 && pool.front() == candidate) {
        MenuItem random;
        random.text = SoundChoice::variantStem(title).value_or(title) + QStringLiteral(" (random)");
        // Checked for any member of the family, since the stored sound may be a variant other than
        // the first.
        random.checked = playsRandom && std::find(pool.begin(), pool.end(), entry.sound) != pool.end();
        random.action = MenuItem::Action::select;
        random.choice = candidate;
        random.random = true;
        items.push_back(random);
    }
    MenuItem plain;
    plain.text = title;
    // While the entry plays at random, no plain item is checked, not even that of the stored
    // variant.
    plain.checked = !playsRandom && entry.sound == candidate;
    plain.action = MenuItem::Action::select;
    plain.choice = candidate;
    plain.random = false;
    items.push_back(plain);
    return items;
}

// Groups numbered files under their shared name: "Ding-1.aiff" and "Ding-2.aiff" both go under
// "Ding". One hyphen, underscore or space before the number is dropped with it. Files keep their
// order from the list, which macSoundItems() relies on to find a family's first file.
std::map<QString, QStringList> SoundsPane::macSoundFamilies(const QStringList &macSounds) {
    static const QRegularExpression variantNumber(QStringLiteral("[-_ ]?\\d+$"));
    std::map<QString, QStringList> groups;
    for (const QString &file : macSounds) {
        const QString name = fileStem(file);
        const QRegularExpressionMatch match = variantNumber.match(name);
        // A match at position 0 means the name is nothing but a number, which would leave an empty
        // family name.
        if (match.hasMatch() && match.capturedStart() > 0) {
            groups[name.left(match.capturedStart())].append(file);
        }
    }
    // A single numbered file is no family, as there is nothing to choose between.
    std::erase_if(groups, [](const auto &group) { return group.second.size() < 2; });
    return groups;
}

std::vector<SoundsPane::MenuItem> SoundsPane::macSoundItems(const QString &file,
                                                            const std::map<QString, QStringList> &families) {
    std::vector<MenuItem> items;
    const QString name = fileStem(file);
    // The stem must equal the key that macSoundFamilies() made for the file; if they differ, the
    // file just gets its plain item.
    if (const std::optional<QString> stem = SoundChoice::variantStem(name)) {
        const auto family = families.find(*stem);
        if (family != families.end() && family->second.first() == file) {
            MenuItem random;
            random.text = *stem + QStringLiteral(" (random)");
            random.action = MenuItem::Action::addFiles;
            // Choosing this item imports the whole family, and addCustomSound() then makes the
            // entry random because it received several files.
            random.files = family->second;
            items.push_back(random);
        }
    }
    MenuItem plain;
    plain.text = name;
    plain.action = MenuItem::Action::addFiles;
    plain.files = QStringList{file};
    items.push_back(plain);
    return items;
}

// Leaves out files that were already added. They are compared by name without extension, so
// "Ding.aiff" is hidden as soon as a custom sound is titled "Ding", wherever the file came from.
QStringList SoundsPane::offeredMacSounds(const QStringList &files, const std::vector<SoundChoice> &customSounds) {
    QStringList offered;
    for (const QString &file : files) {
        const QString name = fileStem(file);
        const bool taken = std::any_of(customSounds.begin(), customSounds.end(),
                                       [&](const SoundChoice &custom) { return custom.title() == name; });
        if (!taken) {
            offered.append(file);
        }
    }
    return offered;
}

// Builds the menu from the current state: levels, the catalog's groups, the system sounds, the
// computer's remaining files if there are any, then the user's own. menuEntries() and
// chooseMenuItem() both call it and refer to items by position, so the order must not depend on
// which of them is asking.
std::vector<SoundsPane::MenuSection> SoundsPane::menu(SoundCue cue) const {
    const SoundCueSettings::Entry entry = settings_.entry(cue);
    std::vector<MenuSection> sections;

    MenuSection level{QStringLiteral("Level"), {}};
    const double snapped = snappedLevel(entry.level);
    for (double value : levels()) {
        MenuItem item;
        item.text = percent(value);
        // Comparing doubles exactly works here because snappedLevel() returns one of the same four
        // values.
        item.checked = value == snapped;
        item.action = MenuItem::Action::level;
        item.level = value;
        level.items.push_back(item);
    }
    sections.push_back(std::move(level));

    const auto appendChoice = [&](MenuSection &section, const SoundChoice &choice) {
        // choiceItems() returns a fresh list that lives until the loop ends, so its items can be
        // moved out.
        for (MenuItem &item : choiceItems(choice, entry, customSounds_)) {
            section.items.push_back(std::move(item));
        }
    };
    for (const SoundPack::Group &group : SoundPack::catalog()) {
        MenuSection section{group.name, {}};
        for (const SoundPack::Sound &sound : group.sounds) {
            appendChoice(section, SoundChoice::pemble(sound.id));
        }
        sections.push_back(std::move(section));
    }
    // The desktop theme's sounds.
    MenuSection theme{QStringLiteral("System"), {}};
    for (const QString &name : systemSounds_) {
        appendChoice(theme, SoundChoice::system(name));
    }
    sections.push_back(std::move(theme));

    // This section is left out when empty, which shifts the index of the one after it.
    if (!macSounds_.isEmpty()) {
        MenuSection onThisMac{QStringLiteral("On this computer"), {}};
        const std::map<QString, QStringList> families = macSoundFamilies(macSounds_);
        for (const QString &file : macSounds_) {
            for (MenuItem &item : macSoundItems(file, families)) {
                onThisMac.items.push_back(std::move(item));
            }
        }
        sections.push_back(std::move(onThisMac));
    }

    MenuSection yours{QStringLiteral("Your sounds"), {}};
    for (const SoundChoice &custom : customSounds_) {
        appendChoice(yours, custom);
    }
    // Added after the custom sounds, so the last section has an item even when the user has no
    // sounds of their own.
    MenuItem choose;
    choose.text = QStringLiteral("Choose a file…");
    choose.action = MenuItem::Action::chooseFile;
    yours.items.push_back(choose);
    sections.push_back(std::move(yours));
    return sections;
}

QString SoundsPane::menuName(SoundCue cue) {
    return QStringLiteral("Sound for ") + momentTitle(cue);
}

QString SoundsPane::menuName(const QString &cueName) const {
    const std::optional<SoundCue> cue = cueNamed(cueName);
    return cue ? menuName(*cue) : QString();
}

// Flattens the sections into one list with a header row before each. An item row carries its
// section and its index within that section, not its place in the flat list: the 75% level is
// section 0, item 1.
QVariantList SoundsPane::menuEntries(const QString &cueName) const {
    QVariantList entries;
    const std::optional<SoundCue> cue = cueNamed(cueName);
    if (!cue) {
        return entries;
    }
    const std::vector<MenuSection> sections = menu(*cue);
    for (size_t s = 0; s < sections.size(); ++s) {
        entries.append(QVariantMap{{QStringLiteral("header"), true}, {QStringLiteral("text"), sections[s].title}});
        for (size_t i = 0; i < sections[s].items.size(); ++i) {
            entries.append(QVariantMap{{QStringLiteral("header"), false},
                                       {QStringLiteral("text"), sections[s].items[i].text},
                                       {QStringLiteral("checked"), sections[s].items[i].checked},
                                       {QStringLiteral("section"), static_cast<int>(s)},
                                       {QStringLiteral("item"), static_cast<int>(i)}});
        }
    }
    return entries;
}

// Runs the item that a row from menuEntries() stands for. The menu is built again, so the two
// indexes must come from rows made from the same state. Returns true when the caller still has to
// ask for a file, whose path then goes to addChosenFile(); the other actions are finished here and
// return false.
bool SoundsPane::chooseMenuItem(const QString &cueName, int section, int item) {
    const std::optional<SoundCue> cue = cueNamed(cueName);
    if (!cue) {
        return false;
    }
    const std::vector<MenuSection> sections = menu(*cue);
    // The negative checks come first, as the section index is used to reach the item list.
    if (section < 0 || section >= static_cast<int>(sections.size()) || item < 0 ||
        item >= static_cast<int>(sections[section].items.size())) {
        return false;
    }
    const MenuItem chosen = sections[section].items[item];
    switch (chosen.action) {
    case MenuItem::Action::level:
        setLevel(*cue, chosen.level);
        return false;
    case MenuItem::Action::select:
        select(*cue, chosen.choice, chosen.random);
        return false;
    case MenuItem::Action::addFiles:
        addCustomSound(chosen.files, *cue);
        return false;
    case MenuItem::Action::chooseFile:
        break;
    }
    return true;
}

QString SoundsPane::filePanelTitle(const QString &cueName) const {
    const std::optional<SoundCue> cue = cueNamed(cueName);
    // An unknown cue name gets the title for the finished cue, so the dialog never has a blank
    // one.
    return QStringLiteral("Pick a short sound for “") + filePanelName(cue.value_or(SoundCue::finished)) +
           QStringLiteral("”");
}

void SoundsPane::addChosenFile(const QString &cueName, const QUrl &file) {
    const std::optional<SoundCue> cue = cueNamed(cueName);
    // A URL that is not a local file is passed on as its full text, and the import decides what to
    // do with it.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (cue && !path.isEmpty()) {
        addCustomSound({path}, *cue);
    }
}

QVariantList SoundsPane::quietTimeRows() const {
    QVariantList rows;
    for (const QuietTime &span : settings_.quietTimes) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), span.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("startHour"), span.start / 60},
            {QStringLiteral("startMinute"), span.start % 60},
            {QStringLiteral("endHour"), span.end / 60},
            {QStringLiteral("endMinute"), span.end % 60},
            {QStringLiteral("nextDay"), span.end <= span.start},
        });
    }
    return rows;
}

// ---- Operations ---------------------------------------------------------------------------------------------

void SoundsPane::refresh() {
    // A page kept alive reads the settings again: the setup guide may have changed them meanwhile, and the
    // next apply must not write an old copy back over them.
    settings_ = SoundCueSettings::load(preferences_);
    // Not waited for: the rest of the page is filled now, and detect() signals again if a tool
    // appears or goes away.
    fireAndForget(detect());
    ownSounds_ = installer_.ownSoundCues();
    customSounds_ = installer_.customSounds();
    // Needs customSounds_ to be read first, since files already added are filtered out against it.
    macSounds_ = offeredMacSounds(installer_.macSounds(), customSounds_);
    // The pager is placed only while it has no leading pack, so a later refresh doesn't move it
    // away from where the user left it.
    if (!leading_) {
        const int shown = packIndex(shownPack().id);
        if (const std::optional<int> opening = openingLeadingIndex(shown)) {
            setLeading(SoundPack::all()[static_cast<size_t>(*opening)].id);
        }
    }
    emit changed();
}

// Looks for Codex, then Vibe, reporting each as soon as it is known. What is needed after a wait
// is copied into locals first, because the pane may be destroyed in between.
QCoro::Task<void> SoundsPane::detect() {
    // Each run takes a new number. If refresh() starts another run meanwhile, the answers of the
    // older one no longer match and are dropped.
    const int generation = ++detection_;
    const std::shared_ptr<bool> alive = alive_;
    const QString home = homeDirectory_;
    auto codex = dependencies_.codexInstalled;
    auto vibe = dependencies_.vibeDetected;
    const auto found = [this, alive, generation](SoundTool tool, bool present) {
        // alive must be tested first: detection_ is a member and can't be read once the pane is
        // gone.
        if (!*alive || generation != detection_) {
            return;
        }
        const bool had = detected_.contains(tool);
        if (present) {
            detected_.insert(tool);
        } else {
            detected_.erase(tool);
        }
        // Signals only a real change, so a refresh that finds the same tools causes no extra
        // update.
        if (had != present) {
            emit changed();
        }
    };
    bool codexFound = false;
    if (codex) {
        codexFound = co_await codex();
    } else {
        const ConfigService config(home);
        codexFound = co_await config.isCodexInstalled();
    }
    found(SoundTool::codex, codexFound);
    // Stops here if the pane went away during the Codex check, as nobody is left to use the Vibe
    // answer.
    if (!*alive) {
        co_return;
    }
    const bool vibeFound = vibe ? co_await vibe() : co_await VibeSoundCueInstaller::isDetected(home);
    found(SoundTool::vibe, vibeFound);
}

// The way from an edit to the tools' files. It returns before they are written; the result arrives
// with the signals at the end of runApplies().
void SoundsPane::apply() {
    // Stored first, on this thread, so a writer's failure never loses the user's choice.
    settings_.save(preferences_);
    error_.reset();
    ++applyCount_;
    applyWaiting_ = true;
    // Set before the run is queued, so further calls only raise applyWaiting_ and don't start a
    // second run beside the first.
    if (!applying_) {
        applying_ = true;
        // Started from the event loop: changes made in one go (a pack's cues, a burst of clicks) share one run.
        QMetaObject::invokeMethod(
            this, [this] { fireAndForget(runApplies()); }, Qt::QueuedConnection);
    }
    emit changed();
}

// Writes the latest settings until no change is waiting. However many edits arrive during one
// write, they cost one more round, not one each.
QCoro::Task<void> SoundsPane::runApplies() {
    const std::shared_ptr<bool> alive = alive_;
    while (applyWaiting_) {
        // Cleared before the settings are copied: an edit made during the wait sets it again and
        // gets its own round. Clearing it afterwards would lose that edit.
        applyWaiting_ = false;
        // The worker gets its own copies of the installer and the settings, so the main thread can
        // go on editing and the pane may even be destroyed meanwhile.
        auto work = [installer = installer_, settings = settings_] {
            Applied done;
            done.failures = installer.installAll(settings);
            done.ownSounds = installer.ownSoundCues();
            return done;
        };
        QFuture<Applied> future = QtConcurrent::run(std::move(work));
        std::optional<Applied> done = co_await awaitWorker(std::move(future), applyLimit);
        if (!*alive) {
            co_return;
        }
        // When the wait runs out there is no result, and the previous errors and own sounds stay
        // on the page.
        if (done) {
            toolErrors_ = std::move(done->failures);
            ownSounds_ = std::move(done->ownSounds);
        }
    }
    applying_ = false;
    emit changed();
    // Sent once, after the last round, not after every write.
    emit applied();
}

void SoundsPane::storeEntry(SoundCue cue, const SoundCueSettings::Entry &entry) {
    // Changes the working copy only; the caller must follow with apply() to save and install it.
    settings_.cues[cue] = entry;
}

void SoundsPane::playChoice(const SoundChoice &choice, double volume) {
    // A player given in the dependencies takes over completely, and no SoundPreview is created.
    if (dependencies_.playChoice) {
        dependencies_.playChoice(installer_, choice, volume);
        return;
    }
    if (!preview_) {
        preview_ = std::make_unique<SoundPreview>();
    }
    preview_->playChoice(installer_, choice, volume);
}

void SoundsPane::preview(const SoundCueSettings::Entry &entry) {
    // The cue's level scales the overall volume: 0.8 with a level of 0.25 plays at 0.2.
    const double volume = settings_.volume * entry.level;
    if (dependencies_.play) {
        dependencies_.play(installer_, entry, volume);
        return;
    }
    if (!preview_) {
        preview_ = std::make_unique<SoundPreview>();
    }
    preview_->play(installer_, entry, volume);
}

// Plays one sound of a pack without touching the settings. The pack's sample moment picks the
// sound, and one variant is drawn from that sound's pool.
void SoundsPane::playSample(const QString &packId) {
    const SoundPack *pack = SoundPack::byId(packId);
    if (pack == nullptr) {
        return;
    }
    const SoundCue moment = SoundPackStyle::sampleMoment(*pack);
    const SoundChoice sound = SoundChoice::pemble(pack->ids.value(cueIndex(moment)));
    const std::vector<SoundChoice> pool = sound.randomPool(installer_.customSounds());
    // The upper bound is excluded: a pool of 3 gives 0, 1 or 2, each a valid index.
    const auto pick = QRandomGenerator::global()->bounded(static_cast<quint32>(pool.size()));
    playChoice(pool[pick], settings_.volume);
}

void SoundsPane::usePack(const QString &packId) {
    const SoundPack *pack = SoundPack::byId(packId);
    if (pack == nullptr) {
        return;
    }
    // This puts the pack into the working copy; the pane's own apply() below is what saves it and
    // writes the files.
    settings_.apply(*pack);
    playSample(packId);
    apply();
}

void SoundsPane::browse(const QString &packId) {
    // Browsing changes what the page shows and nothing else, so there is no apply() here.
    if (SoundPack::byId(packId) == nullptr || browsing_ == packId) {
        return;
    }
    browsing_ = packId;
    emit changed();
}

void SoundsPane::setLeading(std::optional<QString> leading) {
    // An unchanged leading pack sends no signal. refresh(), the pager buttons and
    // setLeadingIndex() all come through here.
    if (leading == leading_) {
        return;
    }
    leading_ = std::move(leading);
    emit leadingChanged();
}

void SoundsPane::showEarlierPacks() {
    const int index = leadingIndex();
    // Already at the first pack, or at no particular one, which counts as the first.
    if (index <= 0) {
        return;
    }
    setLeading(SoundPack::all()[static_cast<size_t>(earlierIndex(index))].id);
}

void SoundsPane::showMorePacks() {
    const int count = static_cast<int>(SoundPack::all().size());
    const int index = leadingIndex();
    if (!canShowMoreAt(index, count)) {
        return;
    }
    setLeading(SoundPack::all()[static_cast<size_t>(moreIndex(index, count))].id);
}

void SoundsPane::setLeadingIndex(int index) {
    const int count = static_cast<int>(SoundPack::all().size());
    // An index outside the list is ignored, leaving the pager where it is.
    if (index < 0 || index >= count) {
        return;
    }
    setLeading(SoundPack::all()[static_cast<size_t>(index)].id);
}

// Works out the tools after a click, where wasOn is the state before it. Sounds are on exactly
// when a tool is left, so turning off the last one turns them off altogether.
void SoundsPane::toggledTools(SoundCueSettings &settings, SoundTool tool, bool wasOn) {
    if (wasOn) {
        settings.tools.erase(tool);
    } else if (settings.enabled) {
        settings.tools.insert(tool);
    } else {
        // With sounds off, the clicked tool replaces the remembered ones: a stored Claude and
        // Codex with a click on Vibe gives Vibe alone, so no tool starts playing that the user
        // didn't just pick.
        settings.tools = {tool};
    }
    settings.enabled = !settings.tools.empty();
}

void SoundsPane::toggleTool(const QString &name, bool wasOn) {
    const std::optional<SoundTool> tool = soundToolFromRawValue(name);
    if (!tool) {
        return;
    }
    toggledTools(settings_, *tool, wasOn);
    apply();
}

// Changes the working copy and the page but saves nothing, so a run of small steps causes no
// writes. The volume is stored with the next apply(), and previews use it right away.
void SoundsPane::setVolume(double volume) {
    if (volume == settings_.volume) {
        return;
    }
    settings_.volume = volume;
    emit changed();
}

void SoundsPane::setOn(SoundCue cue, bool on) {
    SoundCueSettings::Entry entry = settings_.entry(cue);
    // Only the switch changes; the sound and the level stay for when the cue is turned on again.
    entry.on = on;
    storeEntry(cue, entry);
    apply();
}

void SoundsPane::setCueOn(const QString &cueName, bool on) {
    if (const std::optional<SoundCue> cue = cueNamed(cueName)) {
        setOn(*cue, on);
    }
}

void SoundsPane::previewCue(const QString &cueName) {
    if (const std::optional<SoundCue> cue = cueNamed(cueName)) {
        preview(settings_.entry(*cue));
    }
}

// The entry's level and its on state are kept. The new sound is played from the local entry and
// doesn't wait for the files to be written.
void SoundsPane::select(SoundCue cue, const SoundChoice &choice, bool random) {
    SoundCueSettings::Entry entry = settings_.entry(cue);
    entry.sound = choice;
    entry.random = random;
    storeEntry(cue, entry);
    preview(entry);
    apply();
}

void SoundsPane::setLevel(SoundCue cue, double level) {
    SoundCueSettings::Entry entry = settings_.entry(cue);
    entry.level = level;
    storeEntry(cue, entry);
    apply();
    // Played so that the user hears the new level at once; the write queued by apply() is still to
    // come.
    preview(entry);
}

// Imports the files and gives them to one cue. The cue changes only if every file was imported:
// the first failure shows its message and returns with the entry as it was.
void SoundsPane::addCustomSound(const QStringList &files, SoundCue cue) {
    std::vector<SoundChoice> imported;
    try {
        for (const QString &file : files) {
            imported.push_back(installer_.importCustom(file));
        }
    } catch (const platform::AtomicFile::Error &failure) {
        error_ = QStringLiteral("Couldn't add that file: ") + failure.userText();
        emit changed();
        return;
    } catch (const std::exception &failure) {
        error_ = QStringLiteral("Couldn't add that file: ") + QString::fromUtf8(failure.what());
        emit changed();
        return;
    }
    if (imported.empty()) {
        return;
    }
    // Read again before the preview and the next menu, so that the new sounds are listed and the
    // random pool includes them.
    customSounds_ = installer_.customSounds();
    // Files just added are no longer offered under "On this computer", without searching the
    // computer again.
    macSounds_.removeIf([&](const QString &file) { return files.contains(file); });
    SoundCueSettings::Entry entry = settings_.entry(cue);
    entry.sound = imported.front();
    // Several files become a random entry starting from the first; a single file plays as itself.
    entry.random = imported.size() > 1;
    storeEntry(cue, entry);
    preview(entry);
    apply();
}

void SoundsPane::addQuietTime() {
    settings_.quietTimes.push_back(QuietTime::make());
    apply();
}

void SoundsPane::removeQuietTime(const QString &id) {
    const QUuid uuid(id);
    // An id that matches nothing removes nothing, though the settings are still saved and
    // installed again.
    std::erase_if(settings_.quietTimes, [&](const QuietTime &span) { return span.id == uuid; });
    apply();
}

// Sets one end of a quiet time in minutes since midnight: 22 and 30 are stored as 1350. The values
// are not checked here, so the caller must pass an hour from 0 to 23 and a minute from 0 to 59. An
// end before the start is allowed and means the next day.
void SoundsPane::setQuietTime(const QString &id, bool end, int hour, int minute) {
    const QUuid uuid(id);
    for (QuietTime &span : settings_.quietTimes) {
        if (span.id == uuid) {
            (end ? span.end : span.start) = hour * 60 + minute;
        }
    }
    apply();
}

// Ends the doubling by turning off Tarnwick's cues; the user's own hooks are left alone.
// ownMoments() is evaluated once before the loop, so turning cues off doesn't disturb the list
// being walked.
void SoundsPane::turnOffOwnMoments() {
    for (SoundCue cue : ownMoments()) {
        SoundCueSettings::Entry entry = settings_.entry(cue);
        entry.on = false;
        storeEntry(cue, entry);
    }
    // Set directly, not through the setter, because apply() sends changed() anyway and one signal
    // covers both.
    reviewingOwnSounds_ = false;
    apply();
}

} // namespace tarnwick

#include "moc_SoundsPane.cpp"
