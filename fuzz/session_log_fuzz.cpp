// The reader of the working folders in an agent's session log, which chooses the repositories whose worktrees
// are checked (links tarnwick_fuzz_core). An input with an odd first byte is a list of folders, one a line,
// written as a log of JSON lines by a JSON writer: every folder that begins with "/" (and holds no NUL) is read back
// newlines and all, in order and once, and nothing else. Any other input is the log itself: each folder read
// begins with "/", none twice, and each stands in the log as a "cwd": member whose JSON string decodes to it.
// The log is also read by simdjson, a JSON reader that shares no code with the app's: in every line of the block
// that is JSON to it and written without spaces (as the agents write their logs), every member named "cwd" as it
// stands, at any depth, whose value is a string beginning with "/" and holding no NUL, is a folder the app reads.
#include "FuzzSupport.h"

#include "worktrees/SessionLog.h"

#include <QStringList>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <vector>

using namespace tarnwick;
using nlohmann::json;

namespace {

// The folders' texts as JSON writes them; invalid UTF-8 is written with replacement characters.
std::string literal(const QString &folder) {
    return json(folder.toStdString()).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The folders the "cwd" members in `value` name, in document order.
void cwdMembers(simdjson::ondemand::value value, std::vector<std::string> &found) {
    simdjson::ondemand::json_type type;
    if (value.type().get(type) != simdjson::SUCCESS) {
        return;
    }
    if (type == simdjson::ondemand::json_type::array) {
        for (simdjson::ondemand::value item : value.get_array()) {
            cwdMembers(item, found);
        }
        return;
    }
    if (type != simdjson::ondemand::json_type::object) {
        return;
    }
    for (simdjson::ondemand::field field : value.get_object()) {
        // The name as it stands in the text: "c\u0077d" is no "cwd": to a reader of the text.
        const bool named = field.key().unsafe_is_equal("cwd");
        simdjson::ondemand::value member = field.value();
        std::string_view text;
        if (named && member.get_string().get(text) == simdjson::SUCCESS) {
            found.emplace_back(text);
        } else if (!named) {
            cwdMembers(member, found);
        }
    }
}

// The bytes the app looks at: the file's first SessionLog::readLimit bytes, or with `tailOnly` its last ones.
QByteArray block(const QByteArray &file, bool tailOnly) {
    return tailOnly && file.size() > SessionLog::readLimit ? file.right(SessionLog::readLimit)
                                                           : file.left(SessionLog::readLimit);
}

// What simdjson finds in the lines of the block that are JSON to it and hold no space outside their strings.
std::vector<std::string> simdjsonFolders(const QByteArray &text) {
    std::vector<std::string> found;
    simdjson::dom::parser checker;
    simdjson::ondemand::parser reader;
    for (const QByteArray &line : text.split('\n')) {
        const simdjson::padded_string padded(line.constData(), std::size_t(line.size()));
        simdjson::dom::element whole;
        if (checker.parse(padded).get(whole) != simdjson::SUCCESS) {
            continue;
        }
        std::vector<char> minified(padded.size());
        std::size_t length = 0;
        if (simdjson::minify(line.constData(), std::size_t(line.size()), minified.data(), length) !=
                simdjson::SUCCESS ||
            std::string_view(minified.data(), length) != std::string_view(line.constData(), line.size())) {
            continue;
        }
        simdjson::ondemand::document document;
        simdjson::ondemand::value root;
        if (reader.iterate(padded).get(document) != simdjson::SUCCESS ||
            document.get_value().get(root) != simdjson::SUCCESS) {
            continue;
        }
        cwdMembers(root, found);
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    const QString home = fuzz::freshFolder(QStringLiteral("session-log"));
    const QString path = home + QStringLiteral("/session.jsonl");
    const bool tailOnly = (data[0] & 2) != 0;

    if (data[0] % 2 == 1) {
        // The folder list: lines of the input, "\n" written as the two characters \n standing for a line break.
        QStringList wanted;
        QByteArray log;
        for (const QByteArray &line : input.split('\n')) {
            const QString folder = QString::fromUtf8(line).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            log += "{\"type\":\"user\",\"cwd\":" + QByteArray::fromStdString(literal(folder)) + ",\"n\":1}\n";
            if (folder.startsWith(QLatin1Char('/')) && !folder.contains(QChar(0)) && !wanted.contains(folder)) {
                wanted << folder;
            }
        }
        if (log.size() > SessionLog::readLimit) {
            return 0;
        }
        fuzz::writeFile(path, log);
        fuzz::check(SessionLog::workingDirectories(path, tailOnly) == wanted,
                    "the folders read back are not the ones written");
        return 0;
    }

    fuzz::writeFile(path, input);
    const QStringList folders = SessionLog::workingDirectories(path, tailOnly);
    const QString text = SessionLog::readTail(path, tailOnly);
    for (qsizetype i = 0; i < folders.size(); ++i) {
        fuzz::check(folders[i].startsWith(QLatin1Char('/')), "a folder read does not begin with /");
        fuzz::check(folders.indexOf(folders[i]) == i, "a folder was read twice");
        // Somewhere in the block a "cwd": literal decodes to it.
        bool found = false;
        for (qsizetype at = text.indexOf(QStringLiteral("\"cwd\":\"")); at >= 0 && !found;
             at = text.indexOf(QStringLiteral("\"cwd\":\""), at + 1)) {
            const qsizetype start = at + 6;
            qsizetype end = start + 1;
            while (end < text.size() && text[end] != QLatin1Char('"') && text[end] != QLatin1Char('\n')) {
                end += text[end] == QLatin1Char('\\') ? 2 : 1;
            }
            if (end >= text.size() || text[end] != QLatin1Char('"')) {
                continue;
            }
            const json value = json::parse(text.mid(start, end - start + 1).toStdString(), nullptr, false);
            found = value.is_string() && QString::fromStdString(value.get<std::string>()) == folders[i];
        }
        fuzz::check(found, "a folder read is not the value of a \"cwd\" member of the log");
    }
    for (const std::string &folder : simdjsonFolders(block(input, tailOnly))) {
        if (folder.empty() || folder.front() != '/' || folder.find('\0') != std::string::npos) {
            continue;
        }
        fuzz::check(folders.contains(QString::fromStdString(folder)), "a working folder of the log was not read");
    }
    return 0;
}
