#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace tarnwick {

// The band: this app's own plug-in for Claude Code. Knows where the app keeps the band's folder, copies it
// (with the crew portraits) to a fixed place under the app's data folder, and registers, switches on,
// updates and removes it through Claude Code's own command line, reading its JSON replies. A plain value:
// callers make one with standard() at the moment of use and drop it afterwards.
//
// The coroutines keep their own copy of the value, so the caller's may go away while one runs.
class ClaudeCodeMod {
public:
    // One run of Claude Code's command line.
    struct Output {
        // The exit status; -1 when the program could not be started.
        int status = -1;
        QString stdoutText;
        QString stderrText;
        bool operator==(const Output &) const = default;
    };

    // Runs the command line with these arguments (after its path).
    using Runner = std::function<QCoro::Task<Output>(QStringList)>;

    struct State {
        enum class Kind { installed, switchedOff, claudeMissing, notBundled, notInstalled };
        Kind kind = Kind::notInstalled;
        // Only for installed and switchedOff.
        std::optional<QString> version;
        bool operator==(const State &) const = default;

        static State installed(std::optional<QString> version) { return {Kind::installed, std::move(version)}; }
        static State switchedOff(std::optional<QString> version) { return {Kind::switchedOff, std::move(version)}; }
        static State of(Kind kind) { return {kind, std::nullopt}; }
    };

    // What an operation reports; file errors come as platform::FolderSwap::Error instead.
    class Failure : public std::exception {
    public:
        enum class Kind { claudeSaid, claudeMissing, notBundled };
        explicit Failure(Kind kind, QString said = {});
        Kind kind() const { return kind_; }
        // What Claude Code said, for claudeSaid.
        QString said() const { return said_; }
        QString userText() const;
        const char *what() const noexcept override { return what_.constData(); }
        bool operator==(const Failure &other) const { return kind_ == other.kind_ && said_ == other.said_; }

    private:
        Kind kind_;
        QString said_;
        QByteArray what_;
    };

    ClaudeCodeMod(std::optional<QString> bundledURL, QString installedURL, QStringList portraits,
                  std::optional<Runner> claude);

    // The standard value: the band in the app's data folder, the copy under Application Support, the crew
    // portraits and a runner for the claude command line when ClaudeCodePresence finds one.
    static QCoro::Task<ClaudeCodeMod> standard();
    // The same without a runner (the launch refresh never starts Claude Code).
    static ClaudeCodeMod standardWithoutRunner();
    // <app data>/ClaudeCode/tarnwick, when its .claude-plugin/plugin.json exists.
    static std::optional<QString> standardBundledURL();
    // <Application Support>/ClaudeCode/tarnwick.
    static QString standardInstalledURL();
    // The "crew-*.jpg" files at the top of the app's data folder, in name order.
    static QStringList standardPortraits();
    // A runner for the command line at `path` with the standard time limit of 120 s.
    static Runner runnerFor(QString path);

    const std::optional<QString> &bundledURL() const { return bundledURL_; }
    const QString &installedURL() const { return installedURL_; }
    const QStringList &portraits() const { return portraits_; }
    bool hasRunner() const { return claude_.has_value(); }

    // Never throws.
    QCoro::Task<State> state() const;
    // Throw Failure or platform::FolderSwap::Error.
    QCoro::Task<void> add() const;
    QCoro::Task<void> switchOn() const;
    QCoro::Task<bool> update() const;
    QCoro::Task<void> remove() const;

    // Blocking: they copy folders. Call them on a worker. Throw Failure::notBundled or FolderSwap::Error.
    bool refreshInstalledCopy() const;
    void installFiles() const;

    // One run of the command line at `path`: its PATH led by the usual install folders, standard input the
    // null device, the process group stopped after `timeout` (and killed after a grace). Never throws.
    static QCoro::Task<Output> run(QString path, QStringList arguments, std::chrono::milliseconds timeout);
    // The same, blocking the calling thread.
    static Output runBlocking(const QString &path, const QStringList &arguments, std::chrono::milliseconds timeout);

    static std::optional<nlohmann::json> listedPlugin(const QString &reply);
    static std::optional<QString> version(const QString &folder);
    static QString check(const Output &output);
    static bool isOlder(const std::optional<QString> &version, const QString &than);

private:
    static QCoro::Task<State> stateOf(ClaudeCodeMod self);
    static QCoro::Task<void> addTo(ClaudeCodeMod self);
    static QCoro::Task<void> switchOnIn(ClaudeCodeMod self);
    static QCoro::Task<bool> updateIn(ClaudeCodeMod self);
    static QCoro::Task<void> removeFrom(ClaudeCodeMod self);
    static QCoro::Task<void> installFilesOnWorker(ClaudeCodeMod self);
    static QCoro::Task<void> removeCopyOnWorker(QString path);

    std::optional<QString> bundledURL_;
    QString installedURL_;
    QStringList portraits_;
    std::optional<Runner> claude_;
};

} // namespace tarnwick
