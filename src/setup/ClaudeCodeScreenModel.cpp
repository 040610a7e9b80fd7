/*
 * Maps the kind of band found by ClaudeCodeGuideState to what the screen shows: the preview and
 * its opacity, a status row and a note. Nearly every getter goes through kindOf(), so they agree
 * on one kind at a time. load() asks the state to prefetch; until a band is there, the screen
 * looks as it does for one not installed: full preview, no row, and the note on adding the plugin.
 */
#include "ClaudeCodeScreenModel.h"

#include "SetupGuide.h"
#include "agents/ClaudeCodePresence.h"

#include <QtQml/QQmlExtensionPlugin>

// The Claude Code band's preview (this screen, and the settings' Tools page) draws with the crew's views: imported
// here, they are there whether or not the app's feature list has the crew.
Q_IMPORT_QML_PLUGIN(Tarnwick_CrewPlugin)

namespace tarnwick {

namespace {

using Kind = ClaudeCodeGuideState::Band::Kind;

// The band's state, with "not yet read" counting as not installed.
Kind kindOf(const ClaudeCodeGuideState *state) {
    if (state == nullptr || !state->band()) {
        return Kind::notInstalled;
    }
    return state->band()->kind;
}

} // namespace

QString ClaudeCodeScreenModel::detail() const {
    return QStringLiteral("A band above Claude Code's prompt: your project, a live trace of the work, and your crew "
                          "while they're at it.");
}

// Reads the band directly instead of through kindOf(), which would make an unread band count as
// not installed and start the walk too early. With the band unread, or of any other kind, it walks
// only while the guide is applying.
bool ClaudeCodeScreenModel::walking() const {
    if (guide() == nullptr) {
        return false;
    }
    if (state() != nullptr && state()->band() && state()->band()->kind == Kind::notInstalled) {
        return true;
    }
    return guide()->isApplying();
}

bool ClaudeCodeScreenModel::showsPreview() const {
    return kindOf(state()) != Kind::notBundled;
}

double ClaudeCodeScreenModel::previewOpacity() const {
    // Dimmed, not hidden, when the claude command is missing; showsPreview() hides it only for a
    // band that is not bundled.
    return kindOf(state()) == Kind::claudeMissing ? 0.45 : 1.0;
}

bool ClaudeCodeScreenModel::showsRow() const {
    return kindOf(state()) != Kind::notInstalled;
}

QString ClaudeCodeScreenModel::rowTitle() const {
    switch (kindOf(state())) {
    case Kind::installed:
        return QStringLiteral("Already added");
    case Kind::switchedOff:
        return QStringLiteral("Switched off in Claude Code");
    case Kind::claudeMissing:
        return ClaudeCodePresence::missingTitle();
    case Kind::notBundled:
        return QStringLiteral("Not in this build");
    case Kind::notInstalled:
        // No title is needed here, since showsRow() is false for this kind; rowDetail() does the
        // same.
        break;
    }
    return {};
}

QString ClaudeCodeScreenModel::rowDetail() const {
    switch (kindOf(state())) {
    case Kind::installed:
        return QStringLiteral("Manage it in Settings, Tools.");
    case Kind::switchedOff:
        return QStringLiteral("It was turned off from Claude Code's /plugin menu. Turn back on, or leave it off.");
    case Kind::claudeMissing:
        return QStringLiteral("The band is added with the claude command, so there's nothing to add yet.");
    case Kind::notBundled:
        return QStringLiteral("This build of Tarnwick doesn't include the band, so there's nothing to add.");
    case Kind::notInstalled:
        break;
    }
    return {};
}

QString ClaudeCodeScreenModel::rowDot() const {
    switch (kindOf(state())) {
    case Kind::installed:
        return QStringLiteral("good");
    case Kind::switchedOff:
        return QStringLiteral("warn");
    // A missing command and an unbundled band still have a row, but without a dot.
    default:
        return {};
    }
}

QString ClaudeCodeScreenModel::note() const {
    switch (kindOf(state())) {
    case Kind::notInstalled:
        return QStringLiteral("Adds a plugin to Claude Code from Tarnwick's folder. New sessions show it; a session "
                              "that's already open shows it after /reload-plugins.");
    case Kind::claudeMissing:
        return QStringLiteral("Once the claude command is installed, Tarnwick offers the band in Settings, Tools.");
    // For the remaining kinds rowDetail() already says what there is to know, so the note stays
    // empty.
    default:
        return {};
    }
}

void ClaudeCodeScreenModel::load() {
    if (state() != nullptr) {
        state()->prefetch();
    }
}

} // namespace tarnwick

#include "moc_ClaudeCodeScreenModel.cpp"
