// The crew members' findings ledgers (ledger.md), read and given a new status (links tarnwick_fuzz_core). The
// first input byte picks the status. Properties: the ledger reads line by line as parseLine reads each line;
// giving the first finding a status changes that one line only, and the ledger then reads the same with that
// finding's status changed. The findings are also read by a reader of the line form written here over the file's
// bytes ("- [status] date | project | place | summary", a line broken where Unicode breaks one but at a vertical
// tab or form feed, blanks being the tab and Unicode's space separators): the app must find the same findings,
// and must take exactly the files that are UTF-8.
#include "FuzzSupport.h"

#include "crew/engine/CrewFinding.h"
#include "crew/engine/CrewFindings.h"
#include "crew/team/CrewText.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// The code point that starts at `at` in UTF-8 known to be well formed, and its length.
std::pair<char32_t, std::size_t> pointAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
        point = (point << 6) | (static_cast<std::uint8_t>(text[at + k]) & 0x3F);
    }
    return {point, length};
}

// The tab and the space separators (general category Zs) of Unicode 15.
bool isBlank(char32_t c) {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty()) {
        const auto [point, length] = pointAt(text, 0);
        if (!isBlank(point)) {
            break;
        }
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while ((static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        if (!isBlank(pointAt(text, start).first)) {
            break;
        }
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// Lines end at a line feed, a carriage return (one with a line feed after it ending one line), U+0085, U+2028
// and U+2029.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> found;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [point, length] = pointAt(text, at);
        if (point == '\n' || point == '\r' || point == 0x85 || point == 0x2028 || point == 0x2029) {
            found.push_back(text.substr(start, at - start));
            at += length;
            if (point == '\r' && at < text.size() && text[at] == '\n') {
                ++at;
            }
            start = at;
        } else {
            at += length;
        }
    }
    found.push_back(text.substr(start));
    return found;
}

// The status word in any case: the letters whose lower-case form (Unicode's, in no locale) is a letter of it are
// A to Z and the Kelvin sign's "k".
std::optional<CrewFinding::Status> statusWord(std::string_view word) {
    std::string lower;
    for (std::size_t at = 0; at < word.size();) {
        const auto [point, length] = pointAt(word, at);
        at += length;
        if (point >= 'A' && point <= 'Z') {
            lower += char(point - 'A' + 'a');
        } else if (point == 0x212A) {
            lower += 'k';
        } else if (point < 0x80) {
            lower += char(point);
        } else {
            return std::nullopt;
        }
    }
    static const std::array<std::pair<std::string_view, CrewFinding::Status>, 4> words{{
        {"open", CrewFinding::Status::open},
        {"kept", CrewFinding::Status::kept},
        {"dismissed", CrewFinding::Status::dismissed},
        {"fixed", CrewFinding::Status::fixed},
    }};
    for (const auto &[name, status] : words) {
        if (lower == name) {
            return status;
        }
    }
    return std::nullopt;
}

QString text(std::string_view utf8) {
    return fuzz::exactText(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

QList<CrewFinding> findingsOf(std::string_view ledger) {
    if (ledger.substr(0, 3) == "\xEF\xBB\xBF") {
        ledger.remove_prefix(3);
    }
    QList<CrewFinding> findings;
    for (std::string_view line : lines(ledger)) {
        line = trimmed(line);
        if (line.substr(0, 3) != "- [") {
            continue;
        }
        const std::size_t close = line.find(']', 3);
        if (close == std::string_view::npos) {
            continue;
        }
        const std::optional<CrewFinding::Status> status = statusWord(line.substr(3, close - 3));
        if (!status) {
            continue;
        }
        std::vector<std::string_view> pieces;
        std::string_view rest = line.substr(close + 1);
        for (std::size_t bar; (bar = rest.find(" | ")) != std::string_view::npos; rest.remove_prefix(bar + 3)) {
            pieces.push_back(trimmed(rest.substr(0, bar)));
        }
        pieces.push_back(trimmed(rest));
        if (pieces.size() < 4 || pieces[3].empty()) {
            continue;
        }
        std::string summary(pieces[3]);
        for (std::size_t i = 4; i < pieces.size(); ++i) {
            summary += " | ";
            summary += pieces[i];
        }
        findings.append(CrewFinding{*status, text(pieces[0]), text(pieces[1]), text(pieces[2]), text(summary)});
    }
    return findings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto status = static_cast<CrewFinding::Status>(data[0] % 4);
    const QByteArray bytes = fuzz::bytes(data + 1, size - 1);
    const std::string_view utf8(bytes.constData(), std::size_t(bytes.size()));
    const std::optional<QString> decoded = crewtext::decodeUtf8(bytes);
    fuzz::check(decoded.has_value() == fuzz::isUtf8(utf8), "a member's file is taken for UTF-8 wrongly");
    if (decoded) {
        const QList<CrewFinding> expected = findingsOf(utf8);
        fuzz::check(CrewFindings::parse(*decoded) == expected, "the ledger's findings are not the ones it holds");
        fuzz::check(CrewFindings::parse(QString::fromUtf8(bytes)) == expected,
                    "the ledger read as Qt decodes it holds other findings");
    }

    const QString ledger = QString::fromUtf8(bytes);
    const QList<CrewFinding> findings = CrewFindings::parse(ledger);
    // Cut into lines the way a ruling cuts the ledger before it rewrites it.
    const QStringList lines = crewtext::splitLines(ledger, true, crewtext::Feeds::stayInLine);
    if (findings.isEmpty()) {
        return 0;
    }
    const CrewFinding first = findings.first();
    bool replaced = false;
    const QStringList rewritten = CrewFindings::rewrite(lines, first.line(), status, replaced);
    fuzz::check(replaced, "the ledger's first finding was not found by its key");
    fuzz::check(rewritten.size() == lines.size(), "the status change added or removed lines");
    qsizetype changed = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        changed += lines[i] != rewritten[i] ? 1 : 0;
    }
    fuzz::check(changed <= 1, "the status change touched more than one line");

    QList<CrewFinding> expected = findings;
    for (CrewFinding &finding : expected) {
        if (finding.line() == first.line()) {
            finding.status = status;
            break;
        }
    }
    fuzz::check(CrewFindings::parse(rewritten.join(QLatin1Char('\n'))) == expected,
                "the ledger reads differently once the status changed");
    return 0;
}
