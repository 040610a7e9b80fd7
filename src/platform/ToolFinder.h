#pragma once

#include "platform/ProcessRunner.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <utility>

namespace tarnwick::platform {

// What to look for and where.
struct ToolSearch {
    explicit ToolSearch(QString toolName = {})
        : name(std::move(toolName)) {}

    // A plain tool name: ASCII letters, digits, '.', '_', '-' and '+', not beginning with '-'.
    QString name;
    // Folders tried first, in this order; std::nullopt: ToolFinder::defaultFolders(). Callers that know
    // more places pass them here, e.g. ToolFinder::defaultFolders() with their own folders before or after.
    std::optional<QStringList> folders;
    // Then ask the user's login shell ("command -v NAME"), which sees the PATH their profile sets up.
    bool useLoginShell = true;
    // Empty: $SHELL when it is an absolute path to an executable file, else the account's shell from the
    // password database, else /bin/sh.
    QString shell;
    std::chrono::milliseconds shellTimeout{std::chrono::seconds(5)};
    // Last, the app's own PATH, like "/usr/bin/env which NAME" but without starting anything.
    bool usePath = true;
};

// Finds the executable file of a command-line tool. Everything it answers is an absolute path to an
// executable regular file. The name is checked before anything else happens, so no name can reach a
// shell as anything but a plain word. Lives on the main thread; the login shell runs without blocking it.
class ToolFinder : public QObject {
    Q_OBJECT
public:
    explicit ToolFinder(QObject *parent = nullptr);
    ~ToolFinder() override;

    // Never throws; std::nullopt when the name is not a plain tool name or the tool is nowhere.
    QCoro::Task<std::optional<QString>> find(ToolSearch search);

    // Ends login-shell runs in flight; their lookups answer std::nullopt.
    void stop();

    // /usr/local/bin, ~/.local/bin (of Paths::home()), /usr/bin, /bin.
    static QStringList defaultFolders();
    static bool isValidToolName(const QString &name);
    static bool isExecutableFile(const QString &path);
    // The shell that `search.shell` empty stands for.
    static QString loginShell();
    // A login shell may greet before it answers: the answer is its last non-empty line, trimmed of
    // horizontal white space, when that is an absolute path to an executable file.
    static std::optional<QString> pathFromShellOutput(const QByteArray &output);
    // The first executable file named `name` in the absolute folders of `pathVariable`; empty and relative
    // entries are skipped.
    static std::optional<QString> searchPathVariable(const QString &name, const QString &pathVariable);

private:
    ProcessRunner runner_;
};

} // namespace tarnwick::platform
