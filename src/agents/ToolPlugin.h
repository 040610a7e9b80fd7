#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace tarnwick {

// This app's plug-in inside another agent desktop app (Paseo, Orca), driven only through the host's own
// command line. A plain value, kept by nobody: the host's answers and the staging folder are the whole state.
// The coroutines keep their own copy of the value; copies and comparisons of folders run on a worker.
class ToolPlugin {
public:
    enum class Tool { paseo, orca };
    static QList<Tool> allTools() { return {Tool::paseo, Tool::orca}; }
    static QString rawValue(Tool tool);
    static QString displayName(Tool tool);
    static QString bundleIdentifier(Tool tool);
    // How the host's commands name the plug-in.
    static QString identifier(Tool tool);

    struct Output {
        int status = 0;
        QString text;
        QString errors;
        bool operator==(const Output &) const = default;
    };

    // Runs the executable with exactly these arguments; nothing when it did not start or did not end by
    // exiting (a signal, the time-out).
    using Runner = std::function<QCoro::Task<std::optional<Output>>(QString executable, QStringList arguments)>;

    struct Status {
        enum class Kind { installed, notInstalled, installedElsewhere, notRunning };
        Kind kind = Kind::notRunning;
        bool current = false; // installed only
        bool operator==(const Status &other) const {
            return kind == other.kind && (kind != Kind::installed || current == other.current);
        }
        static Status installed(bool current) { return {Kind::installed, current}; }
        static Status of(Kind kind) { return {kind, false}; }
    };

    struct Consent {
        // Not an aggregate: GCC 12 destroys an aggregate temporary of a co_await expression twice.
        Consent() = default;
        Consent(QString text_, std::optional<QString> fingerprint_)
            : text(std::move(text_))
            , fingerprint(std::move(fingerprint_)) {}
        QString text;
        std::optional<QString> fingerprint;
        // Where the staging folder's previous contents wait while the question is open (Orca stages before
        // asking); empty when there were none. Not part of what the user is asked.
        QString keptAside;
        bool staged = false;
        bool operator==(const Consent &other) const { return text == other.text && fingerprint == other.fingerprint; }
    };

    class Failure : public std::exception {
    public:
        enum class Kind { notRunning, refused, notBundled };
        static Failure notRunning(Tool tool) { return Failure(Kind::notRunning, tool, {}); }
        static Failure refused(QString text) { return Failure(Kind::refused, Tool::paseo, std::move(text)); }
        static Failure notBundled() { return Failure(Kind::notBundled, Tool::paseo, {}); }
        Kind kind() const { return kind_; }
        QString userText() const;
        const char *what() const noexcept override { return what_.constData(); }
        bool operator==(const Failure &other) const {
            return kind_ == other.kind_ && (kind_ != Kind::notRunning || tool_ == other.tool_) && text_ == other.text_;
        }

    private:
        Failure(Kind kind, Tool tool, QString text);
        Kind kind_;
        Tool tool_;
        QString text_;
        QByteArray what_;
    };

    ToolPlugin(Tool tool, QString command, std::optional<QString> bundled, QString staged, Runner run);

    // Finds the host app through its desktop entry "<bundle id>.desktop" in the applications folders of
    // XDG_DATA_HOME, then XDG_DATA_DIRS: the folder of its Exec program (links resolved) holds
    // "resources/bin/<raw value>". Nothing when there is no entry or the tool is not an executable file.
    static std::optional<ToolPlugin> find(Tool tool);
    // The same with this build's payloads in `dataFolder` ("Plugins/<name>").
    static std::optional<ToolPlugin> find(Tool tool, const QString &dataFolder);
    // The host's desktop entry file, or empty.
    static QString desktopEntry(Tool tool);
    // <Application Support>/Plugins/<name>.
    static QString stagingFolder(Tool tool);
    // Runs a host command through ProcessRunner: the environment exactly PATH and HOME, the null device as
    // input, stopped after 60 s.
    static QCoro::Task<std::optional<Output>> runCLI(QString executable, QStringList arguments);

    Tool tool() const { return tool_; }
    const QString &command() const { return command_; }
    const std::optional<QString> &bundled() const { return bundled_; }
    const QString &staged() const { return staged_; }

    // Never throws.
    QCoro::Task<Status> status() const;
    // Throws Failure or platform::FolderSwap::Error. Paseo stages nothing here; Orca stages and asks, keeping
    // the previous contents aside until install() or cancel().
    QCoro::Task<std::optional<Consent>> consent() const;
    QCoro::Task<void> install(Consent consent) const;
    // The user said no: the staging folder gets back what it held before consent().
    QCoro::Task<void> cancel(Consent consent) const;
    QCoro::Task<void> remove() const;
    // Paseo only, never throws: renews an outdated copy of ours and has Paseo reload it.
    QCoro::Task<void> update() const;
    // Puts a fresh copy of the payload at the staging folder (on a worker).
    QCoro::Task<void> stage() const;

    // Helpers.
    static std::optional<QString> listed(Tool tool, const QString &reply);
    static Failure hostError(Tool tool, const QString &replyText);
    static QString failureText(const Output &output);
    static QString firstLine(const QString &text);

private:
    static QCoro::Task<Status> statusOf(ToolPlugin self);
    static QCoro::Task<std::optional<Consent>> consentOf(ToolPlugin self);
    static QCoro::Task<void> installIn(ToolPlugin self, Consent consent);
    static QCoro::Task<void> restore(ToolPlugin self, Consent consent);
    static QCoro::Task<QString> setAside(ToolPlugin self);
    static QCoro::Task<void> removeFrom(ToolPlugin self);
    static QCoro::Task<void> updateIn(ToolPlugin self);
    static QCoro::Task<void> stageIn(ToolPlugin self);

    Tool tool_;
    QString command_;
    std::optional<QString> bundled_;
    QString staged_;
    Runner run_;
};

} // namespace tarnwick
