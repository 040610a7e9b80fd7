#pragma once

#include "agents/ClaudeCodeMod.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

// The "In Claude Code" section of the Tools page: whether this build carries the band, whether Claude Code
// is here, whether the band is added and switched on, and the one action that fits. Every answer comes from
// a fresh ClaudeCodeMod; the section keeps no state on disk.
class ClaudeCodeBandSection : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ClaudeCodeBandSectionModel)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
    Q_PROPERTY(bool showPreview READ showPreview NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(QString previewRepo READ previewRepo CONSTANT)
    Q_PROPERTY(QString previewStatus READ previewStatus CONSTANT)

public:
    // How long "Copy command" reads "Copied".
    static constexpr int copiedMilliseconds = 2000;
    static inline const QString reloadCommand = QStringLiteral("/reload-plugins");

    using ModFactory = std::function<QCoro::Task<ClaudeCodeMod>()>;
    enum class Operation { add, switchOn, remove };

    // One row: the mark (SettingsStyle::Mark) and its number, title, detail, the control on the right
    // ("", "spinner", "add", "turnOn", "remove", "copy"), its title and whether it is enabled, whether the row
    // is drawn at half opacity, and its accessible name.
    struct Row {
        int mark = 0;
        int number = 0;
        QString title;
        QString detail;
        QString control;
        QString controlTitle;
        bool controlEnabled = true;
        bool dimmed = false;
        QString accessibleName;
        bool operator==(const Row &) const = default;
    };

    explicit ClaudeCodeBandSection(QObject *parent = nullptr);

    // What the section uses outside itself; the standard ones by default.
    void setModFactory(ModFactory factory) { factory_ = std::move(factory); }
    void setClipboard(std::function<void(const QString &)> clipboard) { clipboard_ = std::move(clipboard); }

    const std::optional<ClaudeCodeMod::State> &state() const { return state_; }
    std::vector<Row> rowList() const;
    QVariantList rows() const;
    int rowCount() const { return static_cast<int>(rowList().size()); }
    bool showPreview() const;
    bool busy() const { return busy_; }
    bool copied() const { return copied_; }
    bool hasError() const { return error_.has_value(); }
    QString errorText() const { return error_.value_or(QString()); }
    QString previewRepo() const { return QStringLiteral("paper-lantern"); }
    QString previewStatus() const { return QStringLiteral("running git diff"); }
    QTimer &copiedTimer() { return copiedTimer_; }

    // The section shows: the state is asked now and each time the application becomes active.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void add() { start(Operation::add); }
    Q_INVOKABLE void turnBackOn() { start(Operation::switchOn); }
    Q_INVOKABLE void removeBand() { start(Operation::remove); }
    Q_INVOKABLE void copyReloadCommand();

    // Asks Claude Code and keeps the answer; the previous answer stays until then.
    QCoro::Task<void> load();
    // Runs one operation unless one runs already; the state is asked again afterwards, whatever happened.
    QCoro::Task<void> runBandAction(Operation operation);

signals:
    void changed();

private:
    void start(Operation operation);

    ModFactory factory_;
    std::function<void(const QString &)> clipboard_;
    std::optional<ClaudeCodeMod::State> state_;
    bool busy_ = false;
    bool copied_ = false;
    bool subscribed_ = false;
    std::optional<QString> error_;
    QTimer copiedTimer_;
};

} // namespace tarnwick
