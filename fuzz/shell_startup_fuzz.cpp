// The clean-up of telemetry exports in the shell start-up files (links tarnwick_fuzz_core). Properties: for
// any file bash accepts (bash -n), the cleaned file is accepted too; without the former product's block the
// file keeps its lines, and each line that changed is a telemetry export line now commented out; the block,
// when it is replaced, is a run of whole lines. bash runs in a small pool of workers started once, since
// starting a process from the sanitized fuzzer for every check would dominate the run. With
// TARNWICK_FUZZ_OUTPUTS set both files are kept for scripts/check-shell-outputs.py, which runs them in a sandbox:
// there the cleaned file runs as the user's did apart from the exports (cat hands a here-document's text on to the
// trace), and no plain telemetry export at the top level, as bash finds it, is still run. That judge is its own,
// not isTelemetryExportLine: a clean-up that took nothing out would pass every check made here.
#include "FuzzSupport.h"

#include "agents/ShellStartupFiles.h"
#include "service/DebugLog.h"

#include <QFile>
#include <QList>
#include <QProcess>

#include <array>
#include <memory>

using namespace tarnwick;

namespace {

// A bash that reads one path a line and answers "0" when `bash -n` accepts the file, "1" when not.
class SyntaxChecker {
public:
    SyntaxChecker() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("bash"),
                       {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"),
                        QStringLiteral("while IFS= read -r p; do if timeout 5 bash -n \"$p\" 2>/dev/null; then echo 0; "
                                       "else echo 1; fi; done")});
        fuzz::check(process_.waitForStarted(10000), "bash could not be started");
    }
    ~SyntaxChecker() {
        process_.closeWriteChannel();
        process_.waitForFinished(2000);
    }

    void ask(const QString &path) { process_.write(QFile::encodeName(path) + '\n'); }

    bool accepted() {
        while (!process_.canReadLine()) {
            fuzz::check(process_.waitForReadyRead(30000), "the bash worker stopped answering");
        }
        return process_.readLine().trimmed() == "0";
    }

private:
    QProcess process_;
};

std::array<std::unique_ptr<SyntaxChecker>, 2> &workers() {
    static std::array<std::unique_ptr<SyntaxChecker>, 2> pool{std::make_unique<SyntaxChecker>(),
                                                              std::make_unique<SyntaxChecker>()};
    return pool;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    if (input.contains('\0')) {
        return 0; // not a text file; the clean-up refuses it before any rule
    }
    const QString home = fuzz::freshFolder(QStringLiteral("shell"));
    const QString path = home + QStringLiteral("/.bashrc");
    fuzz::writeFile(path, input);
    fuzz::writeFile(home + QStringLiteral("/original"), input);
    auto &pool = workers();
    pool[0]->ask(home + QStringLiteral("/original"));

    static DebugLog log(fuzz::freshFolder(QStringLiteral("shell-log")));
    const ShellStartupFiles files(home, log);
    ShellStartupFiles::Cleanup cleanup;
    try {
        cleanup = files.removeShellExports(QStringLiteral(".bashrc"));
    } catch (const ShellStartupFiles::Error &) {
        pool[0]->accepted();
        fuzz::check(fuzz::readFile(path) == input, "a refused file was changed");
        return 0;
    }
    const QByteArray output = fuzz::readFile(path);
    fuzz::check(cleanup.written == (output != input), "the clean-up's report and the file disagree");
    // For scripts/check-shell-outputs.py: dash's syntax check and the run of both files under bash -x.
    fuzz::saveOutputs(input, {{"input.sh", input}, {"output.sh", output}});
    if (output == input) {
        pool[0]->accepted();
        return 0;
    }
    pool[1]->ask(path);
    const bool inputAccepted = pool[0]->accepted();
    const bool outputAccepted = pool[1]->accepted();
    fuzz::check(!inputAccepted || outputAccepted, "the cleaned file has a syntax error bash did not find before");

    if (cleanup.blockReplaced) {
        const QByteArray note = ShellStartupFiles::noteLine().toUtf8();
        const qsizetype at = output.indexOf(note);
        fuzz::check(at >= 0 && (at == 0 || output.at(at - 1) == '\n'), "the block did not start a line");
        fuzz::check(input.startsWith(output.left(at)), "the text before the block changed");
        return 0;
    }
    const QList<QByteArray> before = input.split('\n');
    const QList<QByteArray> after = output.split('\n');
    fuzz::check(before.size() == after.size(), "the clean-up added or removed lines");
    const QByteArray prefix = ShellStartupFiles::commentPrefix().toUtf8();
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) {
            continue;
        }
        fuzz::check(ShellStartupFiles::isTelemetryExportLine(QString::fromUtf8(before[i])) &&
                        after[i].startsWith(prefix),
                    "a line changed that is not a telemetry export commented out");
    }
    return 0;
}
