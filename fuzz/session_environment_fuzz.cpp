// The telemetry overrides' reader of `systemctl --user show-environment` (links tarnwick_fuzz_core). The input
// is a list of variables, "NAME=value" one a line with "\n" standing for a line break in a value, written as
// systemd writes them: plainly when the value holds nothing special, else as $'...' with C escapes. Properties:
// every variable with a valid name and a UTF-8 value is read back exactly (the last of a name winning); read
// as raw output instead, no name read is empty or holds "=" or a line break.
#include "FuzzSupport.h"

#include "agents/TelemetryOverrides.h"

#include <map>

using namespace tarnwick;

namespace {

// systemd's quoting of a value for show-environment.
QByteArray quoted(const QByteArray &value) {
    const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || std::isalnum(u) || std::strchr("/_.,:@%+-=", c) != nullptr;
    });
    if (plain) {
        return value;
    }
    QByteArray out = "$'";
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        default:
            if (u < 0x20 || u == 0x7f) {
                out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
            } else {
                out += c;
            }
        }
    }
    return out + '\'';
}

bool isName(const QByteArray &name) {
    return !name.isEmpty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);

    const TelemetryOverrides::Environment raw = TelemetryOverrides::parseSessionEnvironment(input);
    for (const auto &[name, value] : raw) {
        fuzz::check(!name.isEmpty() && !name.contains(QLatin1Char('=')) && !name.contains(QLatin1Char('\n')),
                    "a variable's name is empty or holds = or a line break");
    }

    QByteArray output;
    std::map<QString, QString> wanted;
    for (const QByteArray &line : input.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0 || !isName(line.left(equals))) {
            continue;
        }
        const QByteArray value = line.mid(equals + 1).replace("\\n", "\n");
        // A NUL cannot stand in an environment.
        if (value.contains('\0') || !value.isValidUtf8()) {
            continue;
        }
        output += line.left(equals) + '=' + quoted(value) + '\n';
        wanted[QString::fromUtf8(line.left(equals))] = QString::fromUtf8(value);
    }
    const TelemetryOverrides::Environment read = TelemetryOverrides::parseSessionEnvironment(output);
    fuzz::check(read == TelemetryOverrides::Environment(wanted.begin(), wanted.end()),
                "the variables read back are not the ones systemd wrote");
    return 0;
}
