#include "agents/ToolPluginsSection.h"

#include "SettingsStyle.h"
#include "platform/DetachedProcess.h"
#include "platform/FolderSwap.h"
#include "service/FireAndForget.h"

#include <QGuiApplication>
#include <QPointer>

namespace tarnwick {

using Kind = ToolPlugin::Status::Kind;

ToolPluginsSection::ToolPluginsSection(QObject *parent)
    : ToolPluginsSection(std::nullopt, std::nullopt, parent) {}

ToolPluginsSection::ToolPluginsSection(std::optional<std::vector<Row>> rows, std::optional<QString> error,
                                       QObject *parent)
    : QObject(parent)
    , finder_([](Tool tool) { return ToolPlugin::find(tool); })
    , opener_(&ToolPluginsSection::openHost)
    , rows_(rows.value_or(std::vector<Row>{}))
    , error_(std::move(error))
    , fixed_(rows.has_value()) {}

QStringList ToolPluginsSection::rowActions(Tool, ToolPlugin::Status status) {
    switch (status.kind) {
    case Kind::installed:
        return status.current ? QStringList{QStringLiteral("remove")}
                              : QStringList{QStringLiteral("update"), QStringLiteral("remove")};
    case Kind::notInstalled:
    case Kind::installedElsewhere:
        return {QStringLiteral("install")};
    case Kind::notRunning:
        return {QStringLiteral("open")};
    }
    return {};
}

QString ToolPluginsSection::statusText(Tool tool, ToolPlugin::Status status) {
    const QString name = ToolPlugin::displayName(tool);
    switch (status.kind) {
    case Kind::installed:
        return status.current ? QStringLiteral("Installed. It shows what this app counts, with no login of its own.")
                              : QStringLiteral("Installed. This Tarnwick carries a newer version of it.");
    case Kind::notInstalled:
        return tool == Tool::paseo
                   ? QStringLiteral("Your 5-hour window in the sidebar, with today, pace and the week one click in.")
                   : QStringLiteral(
                         "Your 5-hour window in the status bar, with today, pace and the week in a side panel.");
    case Kind::installedElsewhere:
        return name +
               QStringLiteral(" has a Tarnwick plugin from another folder. Installing replaces it with this app's.");
    case Kind::notRunning:
        return name + QStringLiteral(" is closed. Open it to install Tarnwick's plugin or to check on it.");
    }
    return {};
}

int ToolPluginsSection::markOf(ToolPlugin::Status status) {
    switch (status.kind) {
    case Kind::installed:
        return status.current ? SettingsStyle::Done : SettingsStyle::Warning;
    case Kind::installedElsewhere:
        return SettingsStyle::Warning;
    case Kind::notInstalled:
    case Kind::notRunning:
        return SettingsStyle::Neutral;
    }
    return SettingsStyle::Neutral;
}

QVariantList ToolPluginsSection::rows() const {
    QVariantList list;
    bool first = true;
    for (const Row &row : rows_) {
        const QString name = ToolPlugin::displayName(row.tool);
        const bool mine = busy_ == row.tool;
        QVariantList controls;
        for (const QString &action : rowActions(row.tool, row.status)) {
            QString title;
            QString label;
            if (action == QStringLiteral("install")) {
                title = mine ? QStringLiteral("Installing…") : QStringLiteral("Install");
                label = QStringLiteral("Install the Tarnwick plugin in ") + name;
            } else if (action == QStringLiteral("update")) {
                title = mine ? QStringLiteral("Updating…") : QStringLiteral("Update");
                label = QStringLiteral("Update the Tarnwick plugin in ") + name;
            } else if (action == QStringLiteral("remove")) {
                title = QStringLiteral("Remove");
                label = QStringLiteral("Remove the Tarnwick plugin from ") + name;
            } else {
                title = QStringLiteral("Open ") + name;
                label = title;
            }
            controls << QVariantMap{{QStringLiteral("action"), action},
                                    {QStringLiteral("title"), title},
                                    {QStringLiteral("accessibleName"), label},
                                    {QStringLiteral("prominent"),
                                     action == QStringLiteral("install") || action == QStringLiteral("update")},
                                    {QStringLiteral("enabled"), !busy_.has_value()}};
        }
        list << QVariantMap{{QStringLiteral("tool"), ToolPlugin::rawValue(row.tool)},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("mark"), markOf(row.status)},
                            {QStringLiteral("statusLine"), statusText(row.tool, row.status)},
                            {QStringLiteral("ruleAbove"), !first},
                            {QStringLiteral("controls"), controls}};
        first = false;
    }
    return list;
}

QString ToolPluginsSection::questionTitle() const {
    return question_ ? QStringLiteral("Install the Tarnwick plugin in ") + ToolPlugin::displayName(question_->tool) +
                           QStringLiteral("?")
                     : QString();
}

void ToolPluginsSection::appeared() {
    fireAndForget(reload());
    if (!subscribed_ && qGuiApp) {
        subscribed_ = true;
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                fireAndForget(reload());
            }
        });
    }
}

QCoro::Task<void> ToolPluginsSection::reload() {
    if (fixed_) {
        co_return;
    }
    QPointer<ToolPluginsSection> guard(this);
    const quint64 number = ++readsStarted_;
    const Finder finder = finder_;
    std::vector<Row> rows;
    for (const Tool tool : ToolPlugin::allTools()) {
        const std::optional<ToolPlugin> plugin = finder(tool);
        if (!plugin) {
            continue;
        }
        const ToolPlugin::Status status = co_await plugin->status();
        if (plugin->bundled() || status.kind == Kind::installed || status.kind == Kind::installedElsewhere) {
            rows.push_back({tool, status});
        }
    }
    if (!guard || number < lastApplied_) {
        co_return;
    }
    lastApplied_ = number;
    if (rows != rows_) {
        rows_ = std::move(rows);
        emit changed();
    }
}

void ToolPluginsSection::act(const QString &toolName, const QString &action) {
    std::optional<Tool> tool;
    for (const Tool candidate : ToolPlugin::allTools()) {
        if (ToolPlugin::rawValue(candidate) == toolName) {
            tool = candidate;
        }
    }
    if (!tool) {
        return;
    }
    if (action == QStringLiteral("open")) {
        if (!busy_) {
            opener_(*tool);
        }
        return;
    }
    if (action == QStringLiteral("install") || action == QStringLiteral("update")) {
        fireAndForget(perform(*tool, Step::ask, std::nullopt));
    } else if (action == QStringLiteral("remove")) {
        fireAndForget(perform(*tool, Step::remove, std::nullopt));
    }
}

void ToolPluginsSection::answerInstall() {
    if (!question_) {
        return;
    }
    const Question asked = *question_;
    question_.reset();
    emit changed();
    fireAndForget(perform(asked.tool, Step::install, asked.consent));
}

void ToolPluginsSection::answerCancel() {
    if (!question_) {
        return;
    }
    const Question asked = *question_;
    question_.reset();
    emit changed();
    // What was staged for the question goes; the folder the host loads gets its old contents back.
    if (asked.consent.staged) {
        fireAndForget(perform(asked.tool, Step::cancel, asked.consent));
    }
}

QCoro::Task<void> ToolPluginsSection::perform(Tool tool, Step step, std::optional<ToolPlugin::Consent> consent) {
    if (busy_) {
        if (step == Step::cancel && consent) {
            // Not dropped: the staged code must not stay in place. It runs without the busy mark.
            if (const std::optional<ToolPlugin> plugin = finder_(tool)) {
                co_await plugin->cancel(*consent);
            }
        }
        co_return;
    }
    busy_ = tool;
    error_.reset();
    emit changed();
    QPointer<ToolPluginsSection> guard(this);
    const Finder finder = finder_;
    std::optional<QString> failure;
    std::optional<ToolPlugin::Consent> asked;
    try {
        const std::optional<ToolPlugin> plugin = finder(tool);
        if (!plugin) {
            throw ToolPlugin::Failure::notRunning(tool);
        }
        switch (step) {
        case Step::ask:
            asked = co_await plugin->consent();
            break;
        case Step::install:
            co_await plugin->install(*consent);
            break;
        case Step::cancel:
            co_await plugin->cancel(*consent);
            break;
        case Step::remove:
            co_await plugin->remove();
            break;
        }
    } catch (const ToolPlugin::Failure &error) {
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
    } else if (asked) {
        question_ = Question{tool, *asked};
    }
    busy_.reset();
    emit changed();
    co_await reload();
}

void ToolPluginsSection::openHost(Tool tool) {
    const QString entry = ToolPlugin::desktopEntry(tool);
    if (entry.isEmpty()) {
        return;
    }
    platform::DetachedProcess::start({QStringLiteral("gio"), {QStringLiteral("launch"), entry}, QString()});
}

} // namespace tarnwick

#include "moc_ToolPluginsSection.cpp"
