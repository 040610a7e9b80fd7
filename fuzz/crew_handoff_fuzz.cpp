// The script that hands a finding to Claude Code (links tarnwick_fuzz_core), run for real by the system's sh with a
// stand-in for claude that writes down how it was started. The input chooses the project's folder, the brief's file
// and the claude program's path (names of any characters but NUL and "/", one beginning with "-" or holding
// quotes, spaces and line breaks alike) and the finding and member the brief tells of. Properties: claude runs in
// the project's folder, with "--" and the brief as its only arguments (the brief as the shell's command
// substitution gives it, its trailing line feeds gone), whatever the names hold; and the brief and the script are
// both gone afterwards.
#include "FuzzSupport.h"

#include "crew/engine/CrewFinding.h"
#include "crew/engine/CrewHandoff.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

using namespace tarnwick;

namespace {

// A file or folder name from the input: never empty, no NUL nor "/", and neither "." nor "..".
QString name(fuzz::ByteReader &input) {
    QString made = QString::fromUtf8(input.piece(12)).remove(QChar(u'\0')).remove(QLatin1Char('/'));
    return made.isEmpty() || made == QLatin1String(".") || made == QLatin1String("..") ? QStringLiteral("x") : made;
}

QString text(fuzz::ByteReader &input) {
    return QString::fromUtf8(input.piece(40)).remove(QChar(u'\0'));
}

// A folder of the stand-ins: claude, which writes its working folder and arguments NUL-separated to $CLAUDE_SAW, and
// a clear that does nothing (there is no terminal to clear).
const QString &standIns() {
    static const QString folder = [] {
        const QString made = fuzz::freshFolder(QStringLiteral("handoff-bin"));
        fuzz::writeFile(made + QStringLiteral("/clear"), "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(made + QStringLiteral("/clear"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    (void)fuzz::home();
    fuzz::ByteReader input(data, size);
    const QString root = fuzz::freshFolder(QStringLiteral("handoff"));
    const QString project = root + QLatin1Char('/') + name(input);
    const QString handoffs = root + QLatin1Char('/') + name(input);
    QString claudeFolder = root + QLatin1Char('/') + name(input);
    if (claudeFolder == project || claudeFolder == handoffs) {
        claudeFolder += QStringLiteral("-bin");
    }
    for (const QString &folder : {project, handoffs, claudeFolder}) {
        fuzz::check(QDir().mkpath(folder), "a scratch folder could not be made");
    }
    const QString briefFile = handoffs + QLatin1Char('/') + name(input);
    const QString scriptFile = handoffs + QStringLiteral("/") + name(input) + QStringLiteral(".command");
    const QString claude = claudeFolder + QLatin1Char('/') + name(input);
    if (briefFile == scriptFile || briefFile == claude || scriptFile == claude) {
        return 0;
    }
    fuzz::writeFile(claude, "#!/bin/sh\nprintf '%s\\0' \"$PWD\" \"$@\" > \"$CLAUDE_SAW\"\n");
    QFile::setPermissions(claude, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    CrewFinding finding;
    finding.date = text(input);
    finding.project = text(input);
    finding.place = text(input);
    finding.summary = text(input);
    const QString member = text(input);
    const QByteArray brief = CrewHandoff::brief(finding, member).toUtf8();
    fuzz::writeFile(briefFile, brief);
    fuzz::writeFile(scriptFile, CrewHandoff::script(project, briefFile, claude).toUtf8());

    const QString saw = root + QStringLiteral("/claude-saw");
    QProcess shell;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), standIns() + QStringLiteral(":/usr/bin:/bin"));
    environment.insert(QStringLiteral("CLAUDE_SAW"), saw);
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(root);
    shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shell.start(QStringLiteral("/bin/sh"), {scriptFile});
    fuzz::check(shell.waitForFinished(30000) && shell.exitStatus() == QProcess::NormalExit, "the script did not end");

    QByteArray expected = brief;
    while (expected.endsWith('\n')) {
        expected.chop(1);
    }
    const QList<QByteArray> started = fuzz::readFile(saw).split('\0');
    fuzz::check(started.size() == 4 && started.last().isEmpty(), "claude was not started with two arguments");
    fuzz::check(started[0] == QFile::encodeName(project), "claude was not started in the project's folder");
    fuzz::check(started[1] == "--" && started[2] == expected, "claude was not handed the brief as its prompt");
    fuzz::check(!fuzz::exists(briefFile) && !fuzz::exists(scriptFile), "the brief or the script was left behind");
    return 0;
}
