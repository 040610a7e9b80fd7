// The hire page's rebuild, which runs on every keystroke in the "Someone new" form: the on-the-crew marks of the 16
// built-in roles and of a 300-member library read from disk, the row's order and the step's texts. It should stay
// well under 5 ms. The page measures headlines, so the main makes a Qt GUI application on the offscreen platform.
#include "community/CommunityRecords.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewRole.h"
#include "crew/hiring/HireView.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

using tarnwick::CommunityMember;
using tarnwick::CrewInstaller;
using tarnwick::CrewRole;
using tarnwick::HireView;

void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
}

QList<CommunityMember> library(int count) {
    QList<CommunityMember> members;
    for (int i = 0; i < count; ++i) {
        CommunityMember m;
        m.id = QStringLiteral("member-%1").arg(i);
        m.agentVersion = 1;
        m.name = QStringLiteral("Member %1").arg(i);
        m.title = QStringLiteral("Reviewer");
        m.townJob = QStringLiteral("reads the code");
        m.pronoun = QStringLiteral("they");
        m.quote = QStringLiteral("I read it all.");
        m.does = QStringLiteral("Reads the code.");
        m.works = QStringLiteral("When asked.");
        m.touches = QStringLiteral("Nothing.");
        m.firstJob = QStringLiteral("Ask them to read this");
        m.tools = {QStringLiteral("Read"), QStringLiteral("Grep")};
        m.instructions = QString(QStringLiteral("Read the project carefully and note what you find. ")).repeated(20);
        m.face = QStringLiteral("faces/x.jpg");
        m.faceSha256 = QString(64, QLatin1Char('a'));
        members << m;
    }
    return members;
}

void hirePickRebuild(benchmark::State &state) {
    QTemporaryDir home;
    const QByteArray crew = "---\nname: x\ntarnwick-crew: 1\n---\n" + QByteArray(4000, 'x') + "\n";
    const QList<CrewRole> &catalog = CrewRole::catalog();
    for (int i = 0; i < catalog.size(); i += 2) {
        write(home.filePath(QStringLiteral(".claude/agents/") + catalog.at(i).id + QStringLiteral(".md")), crew);
    }
    const QList<CommunityMember> members = library(static_cast<int>(state.range(0)));
    for (int i = 0; i < members.size(); i += 10) {
        write(home.filePath(QStringLiteral(".claude/agents/") + members.at(i).id + QStringLiteral(".md")), crew);
    }
    HireView::Library held;
    held.members = [members]() -> std::optional<QList<CommunityMember>> { return members; };
    HireView view(CrewInstaller(home.path(), home.filePath(QStringLiteral("support"))), {}, {},
                  HireView::Choice::someoneNew(), held);
    qint64 keystroke = 0;
    for (auto _ : state) {
        view.setNewJob(QStringLiteral("checks migrations ") + QString::number(++keystroke));
        benchmark::DoNotOptimize(view.roleTiles());
    }
    state.counters["members"] = static_cast<double>(view.communityCount());
}
BENCHMARK(hirePickRebuild)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
