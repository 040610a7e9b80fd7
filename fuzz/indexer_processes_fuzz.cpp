// The /proc reads that tell how busy the desktop's search indexer is (links tarnwick_fuzz_core): a scratch /proc
// built from the input, one process folder after another, each naming its program by its "exe" link (perhaps
// " (deleted)"), by its command line alone, or not at all, with a "stat" file in the kernel's own form (any command
// name, ")" and spaces included, any 64-bit tick counts) or of bytes as they come. Properties, worked out here from
// the tree as written: exactly the numbered folders of the indexer's programs are counted, each with its user plus
// system ticks (fields 14 and 15 of proc(5)); a stat file not in the kernel's form or whose ticks do not add up
// within 64 bits counts for nothing; whether a program runs is whether such a folder names it; the CPU share
// between two samples is the ticks gained by the processes in both, never below zero.
#include "FuzzSupport.h"

#include "disk/SpotlightGuard.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>
#include <optional>
#include <unistd.h>

using namespace tarnwick;

namespace {

// Mostly small counts; now and then one near the top of 64 bits.
std::uint64_t tickCount(fuzz::ByteReader &input) {
    const std::uint8_t width = input.byte() % 9;
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | input.byte();
    }
    return value;
}

// A stat line as the kernel writes it: pid, the command in parentheses, then 50 more fields with utime and stime
// as the 14th and 15th of the line.
QByteArray kernelStat(qint64 pid, const QByteArray &command, std::uint64_t user, std::uint64_t system) {
    QByteArray line = QByteArray::number(pid) + " (" + command + ") S 1 " + QByteArray::number(pid) + ' ' +
                      QByteArray::number(pid) + " 0 -1 4194560 2875 0 0 0 ";
    line += QByteArray::number(user) + ' ' + QByteArray::number(system);
    for (int field = 16; field <= 52; ++field) {
        line += ' ' + QByteArray::number(field == 19 ? 0 : field * 3);
    }
    return line + '\n';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString root = fuzz::freshFolder(QStringLiteral("proc"));
    fuzz::ByteReader input(data, size);
    const QStringList programs = {QStringLiteral("tracker-miner-fs-3"), QStringLiteral("tracker-extract-3"),
                                  QStringLiteral("tracker-miner-fs"), QStringLiteral("bash")};
    const QSet<QString> &names = SpotlightGuard::processNames();
    SpotlightGuard::Ticks expected;
    QSet<QString> running;
    const int processes = input.byte() % 7;
    for (int i = 0; i < processes && !input.done(); ++i) {
        const qint64 pid = 100 + i * 256 + input.byte();
        const std::uint8_t shape = input.byte();
        // A folder that is no process ("self" aside, which the kernel makes a link): never counted.
        const bool numbered = shape % 7 != 0;
        const QString name = numbered ? QString::number(pid) : QStringLiteral("%1x").arg(pid);
        const QString folder = root + QLatin1Char('/') + name;
        QDir().mkpath(folder);

        const QString program = programs[(shape >> 3) % programs.size()];
        const QByteArray path = "/usr/libexec/" + QFile::encodeName(program);
        std::optional<QString> named;
        switch ((shape >> 5) % 4) {
        case 0:
            fuzz::check(::symlink(path.constData(), QFile::encodeName(folder + QStringLiteral("/exe")).constData()) ==
                            0,
                        "a scratch link could not be made");
            named = program;
            break;
        case 1: {
            const QByteArray deleted = path + " (deleted)";
            fuzz::check(
                ::symlink(deleted.constData(), QFile::encodeName(folder + QStringLiteral("/exe")).constData()) == 0,
                "a scratch link could not be made");
            named = program;
            break;
        }
        case 2:
            // A kernel thread, or a process whose link the user may not read: only the command line tells.
            fuzz::writeFile(folder + QStringLiteral("/cmdline"), path + '\0' + "--flag" + '\0');
            named = program;
            break;
        default:
            break;
        }

        const std::uint64_t user = tickCount(input);
        const std::uint64_t system = tickCount(input);
        const bool kernelForm = input.byte() % 4 != 0;
        if (kernelForm) {
            QByteArray command = input.piece(16);
            command.replace('\0', ' ').replace('\n', ' ');
            fuzz::writeFile(folder + QStringLiteral("/stat"), kernelStat(pid, command, user, system));
        } else {
            fuzz::writeFile(folder + QStringLiteral("/stat"), input.piece(200));
        }
        if (!numbered || !named) {
            continue;
        }
        running.insert(*named);
        constexpr std::uint64_t most = std::uint64_t(std::numeric_limits<qint64>::max());
        if (kernelForm && names.contains(*named) && user <= most && system <= most - user) {
            expected.insert(pid, qint64(user + system));
        }
    }

    const SpotlightGuard::Ticks ticks = SpotlightGuard::indexerTicks(root, names);
    for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) {
        fuzz::check(it.value() >= 0, "a process's ticks are below zero");
        // A stat file of bytes as they come may still read as one; the kernel's own must read as written.
        const auto found = expected.constFind(it.key());
        fuzz::check(found == expected.constEnd() || found.value() == it.value(), "a process's ticks are misread");
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        fuzz::check(ticks.value(it.key(), -1) == it.value(), "an indexer process was missed or misread");
    }
    for (const QString &program : programs) {
        fuzz::check(SpotlightGuard::isRunning(root, program) == running.contains(program),
                    "whether a program runs is misread");
    }

    // A second sample with each count lowered by what the input says, some processes gone, some new.
    SpotlightGuard::Ticks before;
    double gained = 0;
    for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) {
        const std::uint64_t less = tickCount(input);
        if (less % 5 == 4) {
            continue;
        }
        const qint64 earlier = less >= std::uint64_t(it.value()) ? 0 : it.value() - qint64(less);
        before.insert(it.key(), earlier);
        gained += double(it.value() - earlier);
    }
    const double percent = SpotlightGuard::cpuPercent(before, ticks, 2.0, 100);
    fuzz::check(std::isfinite(percent) && percent >= 0, "the indexer's CPU share is below zero or not a number");
    const double share = gained / 100.0 / 2.0 * 100.0;
    fuzz::check(std::abs(percent - share) <= share * 1e-9 + 1e-9, "the indexer's CPU share is not the ticks gained");
    fuzz::check(SpotlightGuard::cpuPercent(ticks, before, 2.0, 100) == 0, "counts that fell are taken for a gain");
    return 0;
}
