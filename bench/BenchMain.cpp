// tarnwick-bench: command-line timings of the app's heavy paths on real or generated data.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        out << "usage: tarnwick-bench <command> [arguments]\n";
        return 2;
    }
    out << "unknown command: " << arguments.at(1) << "\n";
    return 2;
}
