#pragma once

#include "sounds/SoundChoice.h"
#include "sounds/SoundCue.h"
#include "sounds/SoundCueInstaller.h"
#include "sounds/SoundCueSettings.h"
#include "sounds/SoundPack.h"

#include <QCoroTask>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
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

// The Sounds page's model: the one SoundCueSettings value the page edits, with what the page shows around it
// (the agents found here, the user's own hooks and sound files, the pack strip's place) and every rule and
// text of the page. Every change of the settings is saved at once and written into the agents' files on a worker
// (the writers block on the disk and may wait for a file another program is rewriting), one apply at a time, the
// newest settings last; the page plays nothing but previews. Main thread only.
class SoundsPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings view makes the Sounds page's model")
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(double volume READ volume NOTIFY changed)
    Q_PROPERTY(double pageWidth READ pageWidth WRITE setPageWidth NOTIFY pageWidthChanged)
    Q_PROPERTY(double artWidth READ currentArtWidth NOTIFY pageWidthChanged)
    // The strip of packs: its place and width inside the page, and its tiles' width and spacing.
    Q_PROPERTY(double stripX READ stripX CONSTANT)
    Q_PROPERTY(double stripWidth READ currentStripWidth NOTIFY pageWidthChanged)
    Q_PROPERTY(double tileWidth READ tileWidth CONSTANT)
    Q_PROPERTY(double tileSpacing READ tileSpacing CONSTANT)
    // One map per listed tool: tool, name, on, help, accessibleName, note, error.
    Q_PROPERTY(QVariantList tools READ toolRows NOTIFY changed)
    Q_PROPERTY(QString toolsIntro READ toolsIntro NOTIFY changed)
    Q_PROPERTY(QString inUseTitle READ inUseTitle NOTIFY changed)
    // The hero: the shown pack's map (id, name, detail) and its texts.
    Q_PROPERTY(QVariantMap hero READ hero NOTIFY changed)
    // One map per pack, in strip order: pack, showing, inUse.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    // The id of the pack the moments play; empty for the user's own mix.
    Q_PROPERTY(QString inUsePackId READ inUsePackId NOTIFY changed)
    Q_PROPERTY(int leadingIndex READ leadingIndex NOTIFY leadingChanged)
    Q_PROPERTY(bool canShowEarlier READ canShowEarlier NOTIFY leadingChanged)
    Q_PROPERTY(bool canShowMore READ canShowMore NOTIFY leadingChanged)
    // One map per moment, in cue order (see momentRow()).
    Q_PROPERTY(QVariantList moments READ momentRows NOTIFY changed)
    // One map per quiet time: id, startHour, startMinute, endHour, endMinute, nextDay.
    Q_PROPERTY(QVariantList quietTimes READ quietTimeRows NOTIFY changed)
    // The own-hooks banner: its text (empty: no banner) and the titles the popover lists.
    Q_PROPERTY(QString ownHooksText READ ownHooksText NOTIFY changed)
    Q_PROPERTY(QStringList ownMomentTitles READ ownMomentTitles NOTIFY changed)
    Q_PROPERTY(bool reviewingOwnSounds READ reviewingOwnSounds WRITE setReviewingOwnSounds NOTIFY changed)
    Q_PROPERTY(QString footText READ footText NOTIFY changed)
    Q_PROPERTY(bool footIsError READ footIsError NOTIFY changed)
    Q_PROPERTY(bool uses24HourClock READ uses24HourClock CONSTANT)
    Q_PROPERTY(QStringList audioNameFilters READ audioNameFilters CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // What the page reaches outside its settings. Each empty member stands for the real one.
    struct Dependencies {
        // Whether Codex / Mistral Vibe are found for the home folder. Empty: ConfigService::isCodexInstalled(),
        // VibeSoundCueInstaller::isDetected().
        std::function<QCoro::Task<bool>()> codexInstalled = {};
        std::function<QCoro::Task<bool>()> vibeDetected = {};
        // The installer's places. Empty: the app's own.
        std::optional<SoundCueInstaller::Locations> locations = std::nullopt;
        // Plays a preview: one pick of an entry's pool, or one choice. Empty: the app's SoundPreview.
        std::function<void(const SoundCueInstaller &, const SoundCueSettings::Entry &, double)> play = {};
        std::function<void(const SoundCueInstaller &, const SoundChoice &, double)> playChoice = {};
    };

    // One item of a sound menu, and what choosing it does.
    struct MenuItem {
        enum class Action { level, select, addFiles, chooseFile };

        QString text;
        bool checked = false;
        Action action = Action::select;
        double level = 1.0;
        SoundChoice choice;
        bool random = false;
        QStringList files;

        bool operator==(const MenuItem &) const = default;
    };
    struct MenuSection {
        QString title;
        std::vector<MenuItem> items;
    };

    // `preferences` must outlive the pane. The settings are read from them here and again by refresh().
    SoundsPane(platform::Preferences &preferences, QString homeDirectory, QObject *parent = nullptr);
    SoundsPane(platform::Preferences &preferences, QString homeDirectory, Dependencies dependencies,
               QObject *parent = nullptr);
    ~SoundsPane() override;

    // ---- State ---------------------------------------------------------------------------------------------

    const SoundCueSettings &settings() const { return settings_; }
    const std::set<SoundCue> &ownSounds() const { return ownSounds_; }
    const std::vector<SoundChoice> &customSounds() const { return customSounds_; }
    const QStringList &macSounds() const { return macSounds_; }
    const std::optional<QString> &error() const { return error_; }
    const std::map<SoundTool, QString> &toolErrors() const { return toolErrors_; }
    const std::set<SoundTool> &detected() const { return detected_; }
    const std::optional<QString> &browsing() const { return browsing_; }
    const std::optional<QString> &leading() const { return leading_; }
    const SoundCueInstaller &installer() const { return installer_; }
    // How many times apply() ran (for tests and tools).
    int applyCount() const { return applyCount_; }
    // Whether the agents' files are still being written for an apply (toolErrors() and ownSounds() follow
    // when it ends, with applied()).
    bool applying() const { return applying_; }

    bool enabled() const { return settings_.enabled; }
    double volume() const { return settings_.volume; }
    double pageWidth() const { return pageWidth_; }
    void setPageWidth(double width);
    double currentArtWidth() const { return artWidth(pageWidth_); }
    double currentStripWidth() const { return stripWidth(pageWidth_, static_cast<int>(SoundPack::all().size())); }
    static constexpr double stripX() { return pageMargin; }
    static constexpr double tileWidth() { return 140; }
    static constexpr double tileSpacing() { return 2; }

    // The pack the hero shows: the browsed pack, else the pack in use, else the first.
    const SoundPack &shownPack() const;
    bool isListed(SoundTool tool) const;
    bool isOn(SoundTool tool) const { return settings_.enabled && settings_.tools.contains(tool); }
    std::vector<SoundCue> ownMoments() const { return ownMoments(settings_, ownSounds_); }

    QVariantList toolRows() const;
    QString toolsIntro() const;
    QString inUseTitle() const;
    QVariantMap hero() const;
    QVariantList tiles() const;
    QString inUsePackId() const;
    int leadingIndex() const { return pagerIndex(leading_); }
    bool canShowEarlier() const { return leadingIndex() > 0; }
    bool canShowMore() const { return canShowMoreAt(leadingIndex(), static_cast<int>(SoundPack::all().size())); }
    QVariantList momentRows() const;
    // A moment's row: cue, title, explanation, subtitle, on, shortTitle, menuHelp, menuAccessibleName,
    // playHelp.
    QVariantMap momentRow(SoundCue cue) const;
    QVariantList quietTimeRows() const;
    QString ownHooksText() const;
    QStringList ownMomentTitles() const;
    bool reviewingOwnSounds() const { return reviewingOwnSounds_; }
    void setReviewingOwnSounds(bool reviewing);
    QString footText() const;
    bool footIsError() const { return error_.has_value(); }
    bool uses24HourClock() const { return uses24HourClock(QLocale()); }
    static QStringList audioNameFilters();
    static QVariantMap texts();

    // ---- What the page does --------------------------------------------------------------------------------

    // Each time the page comes on screen: reads the settings again, looks for Codex and Mistral Vibe (their
    // answers come later and fill `detected`), reads the own hooks, the custom and the "On this computer"
    // sounds, and places the pack strip the first time.
    Q_INVOKABLE void refresh();
    // Saves the settings and clears the page's error at once; installs them on a worker, then keeps the
    // per-tool errors and the own hooks read again, and emits applied(). An apply while one is under way
    // runs after it, with the settings as they are then.
    void apply();
    Q_INVOKABLE void usePack(const QString &packId);
    Q_INVOKABLE void playSample(const QString &packId);
    Q_INVOKABLE void browse(const QString &packId);
    Q_INVOKABLE void showEarlierPacks();
    Q_INVOKABLE void showMorePacks();
    // The strip was scrolled by hand: the pack at `index` now stands at its leading edge.
    Q_INVOKABLE void setLeadingIndex(int index);
    Q_INVOKABLE void toggleTool(const QString &name, bool wasOn);
    // The slider moves: the volume changes at once, nothing is applied.
    Q_INVOKABLE void setVolume(double volume);
    // The slider is let go.
    Q_INVOKABLE void commitVolume() { apply(); }

    void setOn(SoundCue cue, bool on);
    void select(SoundCue cue, const SoundChoice &choice, bool random);
    void setLevel(SoundCue cue, double level);
    void preview(const SoundCueSettings::Entry &entry);
    // Imports the files in order and makes the first the cue's sound (random when several); a failure sets
    // the page's error and changes no cue.
    void addCustomSound(const QStringList &files, SoundCue cue);
    std::vector<MenuSection> menu(SoundCue cue) const;
    Q_INVOKABLE void setCueOn(const QString &cue, bool on);
    Q_INVOKABLE void previewCue(const QString &cue);
    // The menu as one flat list for QML: headers {header: true, text} and items {text, checked, section, item}.
    Q_INVOKABLE QVariantList menuEntries(const QString &cue) const;
    // What a screen reader calls a cue's menu, as its button is labelled: "Sound for Finished".
    Q_INVOKABLE QString menuName(const QString &cue) const;
    static QString menuName(SoundCue cue);
    // Runs an item of menu(cue); true when it asks for the file dialog.
    Q_INVOKABLE bool chooseMenuItem(const QString &cue, int section, int item);
    // The file dialog's title for a cue.
    Q_INVOKABLE QString filePanelTitle(const QString &cue) const;
    // The file the dialog gave (a local file URL or a path).
    Q_INVOKABLE void addChosenFile(const QString &cue, const QUrl &file);

    Q_INVOKABLE void addQuietTime();
    Q_INVOKABLE void removeQuietTime(const QString &id);
    // A time picker's new hour and minute for a quiet time's start (`end` false) or end.
    Q_INVOKABLE void setQuietTime(const QString &id, bool end, int hour, int minute);
    Q_INVOKABLE void turnOffOwnMoments();

    // ---- Rules ---------------------------------------------------------------------------------------------

    // The hero's art width for a page width: 0.38 of it, rounded, held to 246 ... 300.
    Q_INVOKABLE static double artWidth(double pageWidth);
    // The page's side margins, which the packs header, the strip and the lower sections keep.
    static constexpr double pageMargin = 32;
    // The strip's width for a page width and a count of packs: as many whole tiles as fit between the page's
    // margins (at least one, at most them all), so that the strip ends on a tile's edge and never shows part of
    // one, its name cut off by the clip.
    static double stripWidth(double pageWidth, int count);
    // The place of the leading pack in the strip; 0 for none or an unknown pack.
    static int pagerIndex(const std::optional<QString> &leading);
    static bool canShowMoreAt(int index, int count) { return index < count - 4; }
    static int earlierIndex(int index) { return std::max(0, index - 3); }
    static int moreIndex(int index, int count) { return std::min(count - 1, index + 3); }
    // Where the strip opens for the shown pack's place: one before it from the fourth pack on, else the start.
    static std::optional<int> openingLeadingIndex(int shownIndex);
    // The listed tools in order: Claude Code always, Codex and Mistral Vibe when found or chosen.
    static std::vector<SoundTool> listedTools(const SoundCueSettings &settings, const std::set<SoundTool> &detected);
    // A switch's click: the tools and the master switch after it.
    static void toggledTools(SoundCueSettings &settings, SoundTool tool, bool wasOn);
    static std::vector<SoundCue> ownMoments(const SoundCueSettings &settings, const std::set<SoundCue> &ownSounds);
    static QString toolName(SoundTool tool);
    static std::optional<QString> toolNote(SoundTool tool);
    static QString momentTitle(SoundCue cue);
    static QString momentExplanation(SoundCue cue);
    static QString filePanelName(SoundCue cue);
    // The level list, in menu order.
    static const std::vector<double> &levels();
    static double snappedLevel(double level);
    // "Sound and level (50%)" below 100 %, else "Sound and level".
    static QString menuHelp(double level);
    static QString shortTitle(const SoundCueSettings::Entry &entry, const std::vector<SoundChoice> &customSounds);
    // The items of one candidate sound: its "(random)" item first when it heads a family, then its own.
    static std::vector<MenuItem> choiceItems(const SoundChoice &candidate, const SoundCueSettings::Entry &entry,
                                             const std::vector<SoundChoice> &customSounds);
    // The files that share a name stem with at least one other, by stem, in list order.
    static std::map<QString, QStringList> macSoundFamilies(const QStringList &macSounds);
    static std::vector<MenuItem> macSoundItems(const QString &file, const std::map<QString, QStringList> &families);
    // The files offered under "On this computer": without those named like a custom sound.
    static QStringList offeredMacSounds(const QStringList &files, const std::vector<SoundChoice> &customSounds);
    // Whether the locale's clock runs to 24 hours.
    static bool uses24HourClock(const QLocale &locale);

signals:
    void changed();
    // An apply's writers are done (applying() is false again).
    void applied();
    void pageWidthChanged();
    void leadingChanged();

private:
    QCoro::Task<void> detect();
    // Runs the writers on a worker until no apply waits.
    QCoro::Task<void> runApplies();
    void storeEntry(SoundCue cue, const SoundCueSettings::Entry &entry);
    void setLeading(std::optional<QString> leading);
    void playChoice(const SoundChoice &choice, double volume);

    platform::Preferences &preferences_;
    QString homeDirectory_;
    Dependencies dependencies_;
    SoundCueInstaller installer_;
    std::unique_ptr<SoundPreview> preview_;
    SoundCueSettings settings_;
    std::set<SoundCue> ownSounds_;
    std::vector<SoundChoice> customSounds_;
    QStringList macSounds_;
    std::optional<QString> error_;
    std::map<SoundTool, QString> toolErrors_;
    std::set<SoundTool> detected_;
    bool reviewingOwnSounds_ = false;
    std::optional<QString> browsing_;
    std::optional<QString> leading_;
    double pageWidth_ = 680;
    QStringList systemSounds_;
    int applyCount_ = 0;
    bool applying_ = false;
    // An apply asked for while the writers run for an earlier one.
    bool applyWaiting_ = false;
    // Bumped by each refresh: an older lookup's answer is dropped.
    int detection_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tarnwick
