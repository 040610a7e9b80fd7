// Desktop entries' Exec lines, which start programs (links tarnwick_fuzz_core). An input with an odd first
// byte is a program path and a file path (split at the first NUL): the entry the app writes for the program,
// read back by the app's reader of entries, starts (for a path without "%") exactly that program with exactly that file
// as its one argument after it. Any other input is an entry file: when the reader takes it, the program to start is a
// plain word of it, and the file to open is handed over whole, once, never as the program.
#include "FuzzSupport.h"

#include "app/SchemeHandlerRegistration.h"
#include "platform/Workspace.h"

#include <QDir>

using namespace tarnwick;

namespace {

const QString entryId = QStringLiteral("org.example.Fuzzed.desktop");

QString entryPath() {
    const QString folder = fuzz::home() + QStringLiteral("/.local/share/applications");
    fuzz::check(QDir().mkpath(folder), "the applications folder could not be made");
    return folder + QLatin1Char('/') + entryId;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const bool isolated = [] {
        // Only the fuzz home's entries: the machine's own are not read.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(fuzz::home() + QStringLiteral("/none")));
        return true;
    }();
    (void)isolated;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    const QString path = entryPath();

    if (data[0] % 2 == 1) {
        const qsizetype nul = input.indexOf('\0');
        const QString program = QStringLiteral("/") + QString::fromUtf8(nul < 0 ? input : input.left(nul));
        const QString file = QStringLiteral("/") + QString::fromUtf8(nul < 0 ? QByteArray("f") : input.mid(nul + 1));
        const QByteArray entry = SchemeHandlerRegistration::desktopEntry(program);
        if (!SchemeHandlerRegistration::isUsableExecutable(program)) {
            fuzz::check(entry.isEmpty(), "an entry was written for a program that cannot stand in one");
            return 0;
        }
        // The reader takes no program word with a "%" in it at all (a field code there would make the file the
        // program), so such a path is not read back.
        if (program.contains(QLatin1Char('%'))) {
            return 0;
        }
        fuzz::writeFile(path, entry);
        const std::optional<platform::Workspace::Application> read = platform::Workspace::applicationEntry(entryId);
        fuzz::check(read.has_value(), "the app's own entry is not read back");
        const QStringList arguments = platform::Workspace::execArguments(read->exec, file);
        fuzz::check(arguments == QStringList({program, file}), "the entry does not start the program on the file");
        return 0;
    }

    fuzz::writeFile(path, input);
    const std::optional<platform::Workspace::Application> read = platform::Workspace::applicationEntry(entryId);
    if (!read) {
        return 0;
    }
    const QString file = QStringLiteral("/fuzz/a file\nwith \"quotes\" %f $HOME");
    const QStringList arguments = platform::Workspace::execArguments(read->exec, file);
    fuzz::check(!arguments.isEmpty(), "an entry the reader took cannot start a program");
    fuzz::check(!arguments.first().contains(file), "the file became the program");
    fuzz::check(std::count_if(arguments.begin(), arguments.end(),
                              [&file](const QString &argument) { return argument.contains(file); }) == 1,
                "the file is not handed over exactly once");
    return 0;
}
