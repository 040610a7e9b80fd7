#pragma once

#include "agents/ToolPlugin.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

// The settings section "Inside other apps": a row for each agent desktop app here that can carry this app's
// plug-in, its state, and Install, Update, Remove or "Open <name>". Nothing is installed before the user
// answered the host's consent question.
class ToolPluginsSection : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToolPluginsSectionModel)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
    Q_PROPERTY(bool hasRows READ hasRows NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool questionPending READ questionPending NOTIFY changed)
    Q_PROPERTY(QString questionTitle READ questionTitle NOTIFY changed)
    Q_PROPERTY(QString questionText READ questionText NOTIFY changed)
    Q_PROPERTY(QString heading READ heading CONSTANT)

public:
    using Tool = ToolPlugin::Tool;
    struct Row {
        Tool tool;
        ToolPlugin::Status status;
        bool operator==(const Row &) const = default;
    };
    struct Question {
        Tool tool;
        ToolPlugin::Consent consent;
    };
    // A row's controls, in order: "install", "update", "remove", "open".
    static QStringList rowActions(Tool tool, ToolPlugin::Status status);
    static QString statusText(Tool tool, ToolPlugin::Status status);
    // SettingsStyle::Mark of a row.
    static int markOf(ToolPlugin::Status status);

    using Finder = std::function<std::optional<ToolPlugin>(Tool)>;

    // Preset rows: shown as they are and never read.
    explicit ToolPluginsSection(QObject *parent = nullptr);
    ToolPluginsSection(std::optional<std::vector<Row>> rows, std::optional<QString> error, QObject *parent = nullptr);

    void setFinder(Finder finder) { finder_ = std::move(finder); }
    void setOpener(std::function<void(Tool)> opener) { opener_ = std::move(opener); }

    const std::vector<Row> &rowList() const { return rows_; }
    QVariantList rows() const;
    int rowCount() const { return static_cast<int>(rowList().size()); }
    bool hasRows() const { return !rows_.empty(); }
    const std::optional<Tool> &busy() const { return busy_; }
    bool isBusy() const { return busy_.has_value(); }
    bool hasError() const { return error_.has_value(); }
    QString errorText() const { return error_.value_or(QString()); }
    const std::optional<Question> &question() const { return question_; }
    bool questionPending() const { return question_.has_value(); }
    QString questionTitle() const;
    QString questionText() const { return question_ ? question_->consent.text : QString(); }
    QString heading() const { return QStringLiteral("Inside other apps"); }
    bool fixed() const { return fixed_; }

    // The section shows: rows are read now and each time the application becomes active.
    Q_INVOKABLE void appeared();
    // A row's control, by the tool's raw value and the action's name.
    Q_INVOKABLE void act(const QString &tool, const QString &action);
    // The consent question's answers.
    Q_INVOKABLE void answerInstall();
    Q_INVOKABLE void answerCancel();

    QCoro::Task<void> reload();
    // Opens the host app through its desktop entry; nothing when it is not here.
    static void openHost(Tool tool);

signals:
    void changed();

private:
    enum class Step { ask, install, cancel, remove };
    QCoro::Task<void> perform(Tool tool, Step step, std::optional<ToolPlugin::Consent> consent);

    Finder finder_;
    std::function<void(Tool)> opener_;
    std::vector<Row> rows_;
    std::optional<Tool> busy_;
    std::optional<Question> question_;
    std::optional<QString> error_;
    bool fixed_ = false;
    bool subscribed_ = false;
    // Reads are numbered as they start; one that started before the last applied one is dropped.
    quint64 readsStarted_ = 0;
    quint64 lastApplied_ = 0;
};

} // namespace tarnwick
