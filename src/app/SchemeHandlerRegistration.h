#pragma once

#include "platform/ProcessRunner.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>

namespace tarnwick {

// Makes the desktop hand "tarnwick://" links (the sign-in's callback) to this program: a desktop entry
// "tarnwick.desktop" declaring x-scheme-handler/tarnwick in the user's applications folder
// ($XDG_DATA_HOME/applications), made the default handler with `xdg-mime default`. The entry starts the
// running executable with the link; that second process forwards it to the running app (SingleInstance).
//
// Idempotent and quiet: the entry is rewritten only when its content changed, and xdg-mime runs only when
// the entry changed or the desktop names another default. xdg-mime runs through the process runner with
// an argument list, never a shell.
class SchemeHandlerRegistration {
public:
    struct Result {
        bool ok = false;
        bool entryWritten = false;   // the desktop entry was (re)written
        bool defaultChanged = false; // xdg-mime was asked to make it the default
        QString errorText;           // why not, when !ok
    };

    static constexpr std::chrono::milliseconds toolTimeout{std::chrono::seconds(20)};

    // "tarnwick.desktop" and "x-scheme-handler/tarnwick".
    static QString desktopFileName();
    static QString mimeType();
    // $XDG_DATA_HOME/applications/tarnwick.desktop (Paths::dataHome()).
    static QString desktopFilePath();

    // The entry for `executable`, an absolute path. Empty when the path cannot be written into an entry
    // (not absolute, or it holds control characters).
    static QByteArray desktopEntry(const QString &executable);
    // Whether `executable` can stand in a desktop entry's Exec line: an absolute path without control
    // characters (a line break would end the entry's line and let the rest be read as other keys).
    static bool isUsableExecutable(const QString &executable);
    // One argument of an Exec line by the Desktop Entry rules: quoted whole when it holds a reserved
    // character (space, quotes, \, $, `, ;, & and the like; inside the quotes \" \` \$ \\), a literal
    // % as %%, then the string escape of the file (\ as \\). A plain path stays unquoted, which every
    // desktop's reader understands (xdg-utils' own reader does not understand quotes).
    static QString execArgument(const QString &argument);

    // `runner` runs xdg-mime and must outlive the registrations started here.
    explicit SchemeHandlerRegistration(platform::ProcessRunner &runner);

    // Installs the entry for `executable` (by default the running program) and registers it. Never throws.
    QCoro::Task<Result> install(QString executable = {});

private:
    QPointer<platform::ProcessRunner> runner_;
};

} // namespace tarnwick
