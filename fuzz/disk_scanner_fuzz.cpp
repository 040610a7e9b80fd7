// The disk scanner's readers of other programs' files (links tarnwick_fuzz_core): the "dependencies" of an npx
// package's package.json, and the command lines of a process table. The input is a package.json, then after a
// "\x01" line, the cmdline files of a few processes, one after each "\x02". Properties: the tool names are the
// keys of "dependencies" as a second JSON parser (simdjson) reads them, sorted, once each, joined by ", "; the
// command lines are those of the numbered folders only, each read as the kernel writes it (arguments split by
// NULs) with the NULs as spaces, trimmed, empty ones left out, none holding a NUL.
#include "FuzzSupport.h"

#include "disk/DiskScanner.h"

#include <QDir>

#include <simdjson.h>

#include <set>

using namespace tarnwick;

namespace {

// simdjson's reading: none when it does not parse or names no tools.
std::optional<std::optional<QString>> simdjsonNames(const QByteArray &bytes) {
    static simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.parse(bytes.constData(), std::size_t(bytes.size())).get(document) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    simdjson::dom::object root;
    if (document.get_object().get(root) != simdjson::SUCCESS) {
        return std::optional<QString>();
    }
    // The last of repeated keys counts, as for the app's parser.
    simdjson::dom::element dependencies;
    bool found = false;
    for (auto field : root) {
        if (field.key == "dependencies") {
            dependencies = field.value;
            found = true;
        }
    }
    simdjson::dom::object object;
    if (!found || dependencies.get_object().get(object) != simdjson::SUCCESS || object.size() == 0) {
        return std::optional<QString>();
    }
    std::set<std::string> keys;
    for (auto field : object) {
        keys.insert(std::string(field.key));
    }
    QStringList names;
    for (const std::string &key : keys) {
        names << QString::fromStdString(key);
    }
    return std::optional<QString>(names.join(QStringLiteral(", ")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype split = input.indexOf("\n\x01\n");
    const QByteArray packageJson = split < 0 ? input : input.left(split);
    const QByteArray table = split < 0 ? QByteArray() : input.mid(split + 3);
    const QString home = fuzz::freshFolder(QStringLiteral("disk-scanner"));

    const QString packagePath = home + QStringLiteral("/package.json");
    fuzz::writeFile(packagePath, packageJson);
    const std::optional<QString> names = DiskScanner::npxToolNames(packagePath);
    if (const auto second = simdjsonNames(packageJson)) {
        // simdjson reads numbers too large for a double as an error; so a document it parses is one the
        // app's parser reads too, unless it is not UTF-8 the app's parser takes.
        if (names || second->has_value()) {
            fuzz::check(names == *second, "the tool names are not the keys of \"dependencies\"");
        }
    }

    const QString proc = home + QStringLiteral("/proc");
    QStringList expected;
    int number = 0;
    const QList<QByteArray> processes = table.isEmpty() ? QList<QByteArray>() : table.split('\x02');
    for (const QByteArray &cmdline : processes) {
        // Every third folder is not a process's: its name is not a number.
        const QString name = number % 3 == 2 ? QStringLiteral("self%1").arg(number) : QString::number(100 + number);
        ++number;
        fuzz::check(QDir().mkpath(proc + QLatin1Char('/') + name), "a process folder could not be made");
        fuzz::writeFile(proc + QLatin1Char('/') + name + QStringLiteral("/cmdline"), cmdline);
        if (name.startsWith(QLatin1Char('s'))) {
            continue;
        }
        QByteArray spaced = cmdline;
        spaced.replace('\0', ' ');
        const QString line = QString::fromUtf8(spaced).trimmed();
        if (!line.isEmpty()) {
            expected << line;
        }
    }
    const QStringList lines = DiskScanner::commandLines(proc);
    for (const QString &line : lines) {
        fuzz::check(!line.contains(QChar(0)), "a command line holds a NUL");
        fuzz::check(line == line.trimmed() && !line.isEmpty(), "a command line is not trimmed");
    }
    // The folders are listed in name order: 100, 101, 103 ... sort alike as long as they have three digits.
    if (processes.size() < 900) {
        fuzz::check(lines == expected, "the command lines are not those of the process folders");
    }
    return 0;
}
