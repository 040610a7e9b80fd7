#include "agents/ClaudeCodeBandSection.h"

#include "SettingsStyle.h"
#include "agents/ClaudeCodePresence.h"
#include "platform/FolderSwap.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace tarnwick {

namespace {

using Kind = ClaudeCodeMod::State::Kind;

ClaudeCodeBandSection::Row row(SettingsStyle::Mark mark, QString title, QString detail, int number = 0) {
    ClaudeCodeBandSection::Row result;
    result.mark = mark;
    result.number = number;
    result.title = std::move(title);
    result.detail = std::move(detail);
    result.accessibleName = mark == SettingsStyle::Done ? QStringLiteral("Done: ") + result.title : result.title;
    return result;
}

} // namespace

ClaudeCodeBandSection::ClaudeCodeBandSection(QObject *parent)
    : QObject(parent)
    , factory_([] { return ClaudeCodeMod::standard(); })
    , clipboard_([](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(text);
        }
    }) {
    copiedTimer_.setObjectName(QStringLiteral("copiedTimer"));
    copiedTimer_.setSingleShot(true);
    copiedTimer_.setInterval(copiedMilliseconds);
    connect(&copiedTimer_, &QTimer::timeout, this, [this] {
        copied_ = false;
        emit changed();
    });
}

std::vector<ClaudeCodeBandSection::Row> ClaudeCodeBandSection::rowList() const {
    std::vector<Row> rows;
    if (!state_) {
        Row asking = row(SettingsStyle::Neutral, QStringLiteral("Asking Claude Code…"), QString());
        asking.control = QStringLiteral("spinner");
        rows.push_back(asking);
        return rows;
    }
    const auto addedRow = [this] {
        const QString version =
            state_->version ? QStringLiteral("Version ") + *state_->version + QStringLiteral(". ") : QString();
        Row added =
            row(SettingsStyle::Done, QStringLiteral("Band added"), version + QStringLiteral("Updates with the app."));
        added.control = QStringLiteral("remove");
        added.controlTitle = QStringLiteral("Remove");
        added.controlEnabled = !busy_;
        return added;
    };
    switch (state_->kind) {
    case Kind::notBundled:
        rows.push_back(row(SettingsStyle::Neutral, QStringLiteral("Not in this build"),
                           QStringLiteral("This build of Tarnwick doesn't include the band.")));
        break;
    case Kind::claudeMissing:
        rows.push_back(
            row(SettingsStyle::Neutral, ClaudeCodePresence::missingTitle(), ClaudeCodePresence::missingDetail()));
        break;
    case Kind::notInstalled: {
        Row notAdded =
            row(SettingsStyle::Todo, QStringLiteral("Not added"),
                QStringLiteral("A band above Claude Code's prompt: your project, a live trace, your crew at work."), 1);
        notAdded.control = QStringLiteral("add");
        notAdded.controlTitle = busy_ ? QStringLiteral("Adding…") : QStringLiteral("Add to Claude Code");
        notAdded.controlEnabled = !busy_;
        rows.push_back(notAdded);
        Row on = row(SettingsStyle::Todo, QStringLiteral("On in Claude Code"),
                     QStringLiteral("New sessions show it; open ones after /reload-plugins."), 2);
        on.dimmed = true;
        rows.push_back(on);
        break;
    }
    case Kind::installed: {
        rows.push_back(addedRow());
        Row on = row(SettingsStyle::Done, QStringLiteral("On in Claude Code"),
                     QStringLiteral("New sessions show it. One that's already open shows it after /reload-plugins."));
        on.control = QStringLiteral("copy");
        on.controlTitle = copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy command");
        rows.push_back(on);
        break;
    }
    case Kind::switchedOff: {
        rows.push_back(addedRow());
        Row off = row(SettingsStyle::Warning, QStringLiteral("Switched off in Claude Code"),
                      QStringLiteral("It was turned off from Claude Code's /plugin menu. Tarnwick leaves that choice "
                                     "alone unless you turn it back on here."));
        off.control = QStringLiteral("turnOn");
        off.controlTitle = busy_ ? QStringLiteral("Turning on…") : QStringLiteral("Turn back on");
        off.controlEnabled = !busy_;
        rows.push_back(off);
        break;
    }
    }
    return rows;
}

QVariantList ClaudeCodeBandSection::rows() const {
    QVariantList list;
    for (const Row &r : rowList()) {
        list << QVariantMap{{QStringLiteral("mark"), r.mark},
                            {QStringLiteral("number"), r.number},
                            {QStringLiteral("title"), r.title},
                            {QStringLiteral("detail"), r.detail},
                            {QStringLiteral("control"), r.control},
                            {QStringLiteral("controlTitle"), r.controlTitle},
                            {QStringLiteral("controlEnabled"), r.controlEnabled},
                            {QStringLiteral("dimmed"), r.dimmed},
                            {QStringLiteral("accessibleName"), r.accessibleName}};
    }
    return list;
}

bool ClaudeCodeBandSection::showPreview() const {
    return state_ && state_->kind == Kind::notInstalled;
}

void ClaudeCodeBandSection::appeared() {
    fireAndForget(load());
    if (!subscribed_ && qGuiApp) {
        subscribed_ = true;
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                fireAndForget(load());
            }
        });
    }
}

QCoro::Task<void> ClaudeCodeBandSection::load() {
    QPointer<ClaudeCodeBandSection> guard(this);
    ModFactory factory = factory_;
    const ClaudeCodeMod mod = co_await factory();
    const ClaudeCodeMod::State answer = co_await mod.state();
    if (!guard) {
        co_return;
    }
    state_ = answer;
    emit changed();
}

void ClaudeCodeBandSection::start(Operation operation) {
    fireAndForget(runBandAction(operation));
}

QCoro::Task<void> ClaudeCodeBandSection::runBandAction(Operation operation) {
    if (busy_) {
        co_return;
    }
    busy_ = true;
    error_.reset();
    emit changed();
    QPointer<ClaudeCodeBandSection> guard(this);
    ModFactory factory = factory_;
    std::optional<QString> failure;
    try {
        const ClaudeCodeMod mod = co_await factory();
        switch (operation) {
        case Operation::add:
            co_await mod.add();
            break;
        case Operation::switchOn:
            co_await mod.switchOn();
            break;
        case Operation::remove:
            co_await mod.remove();
            break;
        }
    } catch (const ClaudeCodeMod::Failure &error) {
        failure = error.userText();
    } catch (const platform::FolderSwap::Error &error) {
        failure = error.userText();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!guard) {
        co_return;
    }
    if (failure) {
        error_ = failure;
        DebugLog::shared().log(QStringLiteral("Claude Code band: ") + *failure);
        emit changed();
    }
    co_await load();
    if (!guard) {
        co_return;
    }
    busy_ = false;
    emit changed();
}

void ClaudeCodeBandSection::copyReloadCommand() {
    clipboard_(reloadCommand);
    copied_ = true;
    // A second press within the time does not lengthen it.
    if (!copiedTimer_.isActive()) {
        copiedTimer_.start();
    }
    emit changed();
}

} // namespace tarnwick

#include "moc_ClaudeCodeBandSection.cpp"
