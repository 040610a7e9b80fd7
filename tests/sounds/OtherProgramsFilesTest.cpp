// Every editor of a file another program owns, each with that program at work on the file while the app edits it:
// whatever the editor, the file is left as the other program has it and no empty backup is kept, or, for a file
// emptied long ago, it is edited.

#include "EditClock.h"
#include "SoundsTestSupport.h"
#include "TempHome.h"

#include "agents/AgentFiles.h"
#include "agents/ClaudeSettingsFile.h"
#include "agents/CodexTelemetryConfig.h"
#include "agents/ShellStartupFiles.h"
#include "crew/engine/CrewFinding.h"
#include "crew/engine/CrewFindings.h"
#include "platform/AtomicFile.h"
#include "platform/ForeignFileEdit.h"
#include "service/DebugLog.h"
#include "sounds/CodexSoundCueInstaller.h"
#include "sounds/SoundCueInstaller.h"
#include "sounds/SoundCueSettings.h"
#include "sounds/VibeSoundCueInstaller.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarnwick {
namespace {

using test::SoundPlaces;
using test::TempHome;

// One editor: the file it edits (relative to the home it is given), what the user had there, a version cut at a
// line boundary, and the edit, which answers the text it failed with (nothing when it went through).
struct Editor {
    const char *name;
    QString file;
    QByteArray users;
    QByteArray half;
    std::function<std::optional<QString>(const QString &home, const SoundPlaces &places)> edit;
};

SoundCueSettings cuesFor(SoundTool tool) {
    SoundCueSettings settings = SoundCueSettings::defaults();
    settings.enabled = true;
    settings.tools = {tool};
    for (SoundCue cue : allSoundCues) {
        settings.cues[cue] = {cue == SoundCue::finished, SoundChoice::custom(QStringLiteral("fin.wav")), false, 1.0};
    }
    return settings;
}

template <typename Edit> std::optional<QString> failureOf(Edit edit) {
    try {
        edit();
        return std::nullopt;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

std::vector<Editor> editors() {
    return {
        {"ClaudeSettings", QStringLiteral(".claude/settings.json"),
         "{\n  \"model\": \"opus\",\n  \"permissions\": {\"allow\": [\"Bash(ls)\"]}\n}\n",
         "{\n  \"model\": \"opus\",\n",
         [](const QString &home, const SoundPlaces &) {
             return failureOf([&] {
                 ClaudeSettingsFile(home, DebugLog::shared()).update([](std::optional<nlohmann::json> &settings) {
                     if (!settings) {
                         settings = nlohmann::json::object();
                     }
                     (*settings)["env"] = {{"TARNWICK", "1"}};
                     return true;
                 });
             });
         }},
        {"CodexHooks", QStringLiteral(".codex/hooks.json"),
         "{\"hooks\": {\"Stop\": [{\"hooks\": [{\"type\": \"command\", \"command\": \"mine\"}]}]}}\n",
         "{\"hooks\": {\"Stop\": [\n",
         [](const QString &home, const SoundPlaces &places) {
             return failureOf([&] {
                 CodexSoundCueInstaller(home, SoundCueInstaller(home, places.locations()), 60, {})
                     .apply(cuesFor(SoundTool::codex));
             });
         }},
        {"VibeHooks", QStringLiteral(".vibe/hooks.toml"),
         "# mine\n[[hooks]]\nname = \"mine\"\ncommand = \"echo\"\n\n[[hooks]]\nname = \"second\"\ncommand = \"true\"\n",
         "# mine\n[[hooks]]\nname = \"mine\"\ncommand = \"echo\"\n",
         [](const QString &home, const SoundPlaces &places) {
             return failureOf([&] {
                 VibeSoundCueInstaller(home, SoundCueInstaller(home, places.locations()))
                     .apply(cuesFor(SoundTool::vibe));
             });
         }},
        {"CodexConfig", QStringLiteral(".codex/config.toml"),
         "model = \"o3\"\n\n[projects.\"/src\"]\ntrust_level = \"trusted\"\n\n[mcp_servers.docs]\ncommand = \"docs\"\n",
         "model = \"o3\"\n\n[projects.\"/src\"]\ntrust_level = \"trusted\"\n",
         [](const QString &home, const SoundPlaces &) {
             return failureOf([&] {
                 CodexTelemetryConfig(home, QUrl(QStringLiteral("https://ingest.example")), {}, {})
                     .writeCodexTelemetry(QStringLiteral("tw_key"));
             });
         }},
        {"Bashrc", QStringLiteral(".bashrc"),
         "alias ll='ls -l'\nexport OTEL_EXPORTER_OTLP_ENDPOINT=https://old.example\nexport PATH=$PATH:~/bin\n",
         "alias ll='ls -l'\nexport OTEL_EXPORTER_OTLP_ENDPOINT=https://old.example\n",
         [](const QString &home, const SoundPlaces &) {
             return failureOf([&] { ShellStartupFiles(home, DebugLog::shared()).removeShellExports(".bashrc"); });
         }},
        {"AcceptedRisks", QStringLiteral("memory/accepted-risks.md"),
         "# Accepted risks\n- 2025-01-01 | p | f | Reviewer wrote: \"a\" | Owner\u2019s reason: b\n- second\n",
         "# Accepted risks\n",
         [](const QString &home, const SoundPlaces &) {
             return failureOf([&] {
                 const CrewFinding risk{CrewFinding::Status::dismissed, QStringLiteral("2025-03-04"),
                                        QStringLiteral("p"), QStringLiteral("f"), QStringLiteral("s")};
                 CrewFindings::acceptRisk(risk, QStringLiteral("why"), home + QStringLiteral("/memory"),
                                          QDateTime(QDate(2025, 3, 4), QTime(12, 0), QTimeZone::utc()),
                                          QTimeZone::utc());
             });
         }},
    };
}

// The clock of the edits made on this thread, if it has one of its own.
thread_local test::EditClock *threadClock = nullptr;

// Stands in for the time of every edit made on a thread with a clock of its own, for as long as it lives: the
// editors are driven as the app makes them, each with its own waits, and a row waits its editor's whole patience in
// no time at all.
class ThreadClocks {
public:
    ThreadClocks()
        : replaced_(platform::ForeignFileEdit::standInClock(
              {[](std::chrono::milliseconds length) {
                   if (!threadClock) {
                       std::this_thread::sleep_for(length);
                       return;
                   }
                   threadClock->pause(length);
               },
               [] { return threadClock ? threadClock->now : test::EditClock::realTime(); }})) {}
    ~ThreadClocks() { platform::ForeignFileEdit::standInClock(replaced_); }
    ThreadClocks(const ThreadClocks &) = delete;
    ThreadClocks &operator=(const ThreadClocks &) = delete;

private:
    platform::ForeignFileEdit::Clock replaced_;
};

// Rewrites the file in place, as an editor saving with O_TRUNC does, at this moment of the thread's clock.
void saveInPlace(const QString &path, const QByteArray &bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
    if (threadClock) {
        threadClock->stamp(path);
    }
}

enum class Scenario { emptyAtTheFirstRead, halfWrittenAndStillBeingWritten, settledEmpty };

struct Outcome {
    std::optional<QString> failure;
    QByteArray after;
    std::optional<QByteArray> backup;
};

// One row: `editor` meets `scenario` in a home of its own, at the run's first edit of the file or at a later one.
Outcome runRow(const Editor &editor, Scenario scenario, bool later, const QString &home, const TempHome &testHome,
               const SoundPlaces &places) {
    const QString path = home + QLatin1Char('/') + editor.file;
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    const auto age = [&] { testHome.age(QDir(testHome.path()).relativeFilePath(path)); };
    if (later) {
        // The app has edited the user's file before in this run: it has seen it with content.
        saveInPlace(path, editor.users);
        age();
        editor.edit(home, places);
    }
    switch (scenario) {
    case Scenario::emptyAtTheFirstRead:
        saveInPlace(path, ""); // truncated by an in-place save that has not written the file again yet
        break;
    case Scenario::halfWrittenAndStillBeingWritten:
        // Saved again at every pause of the edit, never done while it waits.
        saveInPlace(path, editor.half);
        threadClock->duringPause = [&] { saveInPlace(path, editor.half); };
        break;
    case Scenario::settledEmpty:
        saveInPlace(path, "");
        age();
        break;
    }
    Outcome outcome;
    outcome.failure = editor.edit(home, places);
    threadClock->duringPause = nullptr;
    QFile file(path);
    outcome.after = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QFile backup(platform::AtomicFile::backupPath(path));
    if (backup.open(QIODevice::ReadOnly)) {
        outcome.backup = backup.readAll();
    }
    return outcome;
}

class OtherProgramsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        DebugLog::shared(); // made on this thread, before the edits on theirs hand it their lines
        places.fakePlayer();
        places.write(QStringLiteral("Sounds/fin.wav"), "x");
    }

    TempHome home;
    SoundPlaces places;
};

TEST_F(OtherProgramsFiles, EveryEditorLeavesAFileBeingWrittenAloneAndEditsOneEmptiedLongAgo) {
    const std::vector<Editor> all = editors();
    const Scenario scenarios[] = {Scenario::emptyAtTheFirstRead, Scenario::halfWrittenAndStillBeingWritten,
                                  Scenario::settledEmpty};
    struct Row {
        const Editor *editor;
        Scenario scenario;
        bool later;
        QString home;
        Outcome outcome;
    };
    std::vector<Row> rows;
    for (const Editor &editor : all) {
        for (Scenario scenario : scenarios) {
            for (bool later : {false, true}) {
                const QString folder = home.mkdir(QStringLiteral("rows/%1-%2-%3")
                                                      .arg(QString::fromUtf8(editor.name))
                                                      .arg(int(scenario))
                                                      .arg(later ? QStringLiteral("later") : QStringLiteral("first")));
                rows.push_back({&editor, scenario, later, folder, {}});
            }
        }
    }
    // An editor's rows one after the other (its helpers' own files are shared), the editors side by side, each on
    // a clock of its own.
    const ThreadClocks clocks;
    std::vector<std::thread> threads;
    for (const Editor &editor : all) {
        threads.emplace_back([&rows, &editor, this] {
            test::EditClock clock;
            threadClock = &clock;
            for (Row &row : rows) {
                if (row.editor == &editor) {
                    row.outcome = runRow(editor, row.scenario, row.later, row.home, home, places);
                }
            }
            threadClock = nullptr;
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }

    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.editor->name) + " scenario " + std::to_string(int(row.scenario)) +
                     (row.later ? " later edit" : " first edit"));
        const Outcome &outcome = row.outcome;
        if (outcome.backup) {
            EXPECT_FALSE(outcome.backup->isEmpty()) << "an empty backup was kept";
            EXPECT_EQ(*outcome.backup, row.editor->users) << "the backup is the user's own version";
        }
        switch (row.scenario) {
        case Scenario::emptyAtTheFirstRead:
            ASSERT_TRUE(outcome.failure.has_value()) << "edited a file caught empty in the middle of a save";
            EXPECT_EQ(outcome.after, QByteArray());
            break;
        case Scenario::halfWrittenAndStillBeingWritten:
            ASSERT_TRUE(outcome.failure.has_value()) << "edited a file while it was being written";
            EXPECT_EQ(outcome.after, row.editor->half);
            break;
        case Scenario::settledEmpty:
            EXPECT_FALSE(outcome.failure.has_value()) << outcome.failure.value_or(QString()).toStdString();
            break;
        }
        // Every editor, the crew's notes too, says whose saves it waited for and that the edit goes through once
        // that program pauses.
        if (outcome.failure) {
            EXPECT_TRUE(outcome.failure->contains(QStringLiteral(" kept saving ")) &&
                        outcome.failure->contains(QStringLiteral(", so Tarnwick could not change it yet. It will go "
                                                                 "through once ")) &&
                        outcome.failure->endsWith(QStringLiteral(" pauses: try again then.")))
                << outcome.failure->toStdString();
        }
    }
}

} // namespace
} // namespace tarnwick
