/*
 * Hands the arguments to each command in turn until one answers 0 or more, which becomes the exit
 * code.
 */
#include "BenchCommands.h"

#include <QCoreApplication>

#include <exception>

namespace tarnwick::bench {

int runBenchCommands(int argc, char **argv, const char *usage, std::initializer_list<BenchCommand> commands) {
    // The application object must exist before arguments() is called and before a command uses an
    // event loop.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        out << usage;
        return 2;
    }
    try {
        for (const BenchCommand run : commands) {
            const int code = run(arguments, out);
            if (code >= 0)
                return code;
        }
    } catch (const std::exception &error) {
        // A throwing command ends the search; later ones are not tried.
        out << "failed: " << error.what() << "\n";
        return 1;
    }
    out << "unknown command: " << arguments.at(1) << "\n";
    return 2;
}

} // namespace tarnwick::bench
