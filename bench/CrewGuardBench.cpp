// The crew guard runs before every file write and shell command of a member, so its decision is on the path
// of each tool call: a Write into the notebook (no git at all) and a git status in a small repository (the
// hook, config and submodule checks). Each iteration is one whole run of /bin/sh guard.sh, as Claude Code
// starts it.
#include "crew/engine/CrewInstaller.h"
#include "platform/ProcessRunner.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using tarnwick::CrewInstaller;
using tarnwick::platform::ProcessRequest;
using tarnwick::platform::ProcessRunner;

struct GuardFixture {
    QTemporaryDir home;
    std::optional<CrewInstaller> installer;
    QString repository;

    GuardFixture() {
        installer.emplace(home.path(), home.filePath(QStringLiteral("support")), QStringLiteral(TARNWICK_JSON_FIELD));
        tarnwick::CrewRole role = tarnwick::CrewRole::catalog().first();
        installer->install(role, CrewInstaller::Model::sonnet);
        repository = home.filePath(QStringLiteral("repo"));
        QDir().mkpath(repository);
        ProcessRequest init;
        init.program = QStringLiteral("git");
        init.arguments = {QStringLiteral("init"), QStringLiteral("-q"), repository};
        if (!ProcessRunner::runAndWait(init).succeeded()) {
            std::abort();
        }
    }

    ProcessRequest guard(const QByteArray &call) const {
        ProcessRequest request;
        request.program = QStringLiteral("/bin/sh");
        request.arguments = {installer->guardScriptPath(), tarnwick::CrewRole::catalog().first().id};
        request.setEnv(QStringLiteral("HOME"), home.path());
        request.stdinData = call;
        return request;
    }
};

void decide(benchmark::State &state, const GuardFixture &fixture, const QByteArray &call) {
    const ProcessRequest request = fixture.guard(call);
    for (auto _ : state) {
        if (ProcessRunner::runAndWait(request).exitCode != 0) {
            state.SkipWithError("the guard refused the call");
            break;
        }
    }
}

void BM_CrewGuardWrite(benchmark::State &state) {
    const GuardFixture fixture;
    decide(state, fixture,
           "{\"tool_name\":\"Write\",\"tool_input\":{\"file_path\":\"" + fixture.home.path().toUtf8() +
               "/.claude/agent-memory/" + tarnwick::CrewRole::catalog().first().id.toUtf8() + "/ledger.md\"}}");
}
BENCHMARK(BM_CrewGuardWrite)->Unit(benchmark::kMillisecond);

void BM_CrewGuardGitStatus(benchmark::State &state) {
    const GuardFixture fixture;
    decide(state, fixture,
           "{\"tool_name\":\"Bash\",\"tool_input\":{\"command\":\"git status\"},\"cwd\":\"" +
               fixture.repository.toUtf8() + "\"}");
}
BENCHMARK(BM_CrewGuardGitStatus)->Unit(benchmark::kMillisecond);

} // namespace
