// The telemetry edit of Codex's ~/.codex/config.toml (links tarnwick_fuzz_core). Properties, for any input
// toml++ parses: the edit is made (never refused as unrenderable), the written file parses, every member but
// "otel" keeps its value, "otel" is the app's table, and taking the telemetry out again gives back the
// input's values without "otel". An input toml++ does not parse is refused and left byte for byte. With
// TARNWICK_FUZZ_OUTPUTS set the files are kept, and scripts/check-toml-outputs.py reads them with Python's
// own TOML parser.
#include "FuzzSupport.h"

#include "agents/CodexTelemetryConfig.h"

#include <QDir>
#include <QUrl>

#include <toml++/toml.h>

#include <cmath>

using namespace tarnwick;

namespace {

// Same kinds, keys and values, whatever the layout; not-a-number equals itself and zero keeps its sign.
bool same(const toml::node &a, const toml::node &b) {
    if (a.type() != b.type()) {
        return false;
    }
    if (const toml::table *left = a.as_table()) {
        const toml::table &right = *b.as_table();
        if (left->size() != right.size()) {
            return false;
        }
        for (const auto &[key, value] : *left) {
            const toml::node *other = right.get(key.str());
            if (other == nullptr || !same(value, *other)) {
                return false;
            }
        }
        return true;
    }
    if (const toml::array *left = a.as_array()) {
        const toml::array &right = *b.as_array();
        if (left->size() != right.size()) {
            return false;
        }
        for (std::size_t i = 0; i < left->size(); ++i) {
            if (!same((*left)[i], right[i])) {
                return false;
            }
        }
        return true;
    }
    if (const auto *left = a.as_floating_point()) {
        const double x = left->get();
        const double y = b.as_floating_point()->get();
        return std::isnan(x) ? std::isnan(y) : x == y && std::signbit(x) == std::signbit(y);
    }
    if (const auto *left = a.as_string()) {
        return left->get() == b.as_string()->get();
    }
    if (const auto *left = a.as_integer()) {
        return left->get() == b.as_integer()->get();
    }
    if (const auto *left = a.as_boolean()) {
        return left->get() == b.as_boolean()->get();
    }
    if (const auto *left = a.as_date()) {
        return left->get() == b.as_date()->get();
    }
    if (const auto *left = a.as_time()) {
        return left->get() == b.as_time()->get();
    }
    if (const auto *left = a.as_date_time()) {
        return left->get() == b.as_date_time()->get();
    }
    return true;
}

std::optional<toml::table> parse(const QByteArray &bytes) {
    try {
        return toml::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const toml::parse_error &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QString home = fuzz::freshFolder(QStringLiteral("codex-config"));
    fuzz::check(QDir().mkpath(home + QStringLiteral("/.codex")), "~/.codex could not be made");
    const CodexTelemetryConfig config(
        home, QUrl(QStringLiteral("https://ingest.tarnwick.app")), [](const QString &, const QString &) {},
        [](const QString &) {});
    fuzz::writeFile(config.configPath(), input);

    std::optional<toml::table> before = parse(fuzz::withoutByteOrderMark(input));
    if (!before) {
        try {
            config.writeCodexTelemetry(QStringLiteral("tw_fuzz0123456789"));
            fuzz::check(false, "a file toml++ does not parse was edited");
        } catch (const CodexTelemetryConfig::Error &) {
            fuzz::check(fuzz::readFile(config.configPath()) == input, "a refused file was changed");
        }
        return 0;
    }
    before->erase("otel");

    try {
        config.writeCodexTelemetry(QStringLiteral("tw_fuzz0123456789"));
    } catch (const CodexTelemetryConfig::Error &error) {
        fuzz::check(false, error.what());
    }
    const QByteArray written = fuzz::readFile(config.configPath());
    std::optional<toml::table> after = parse(written);
    fuzz::check(after.has_value(), "the edited file does not parse");
    fuzz::check(after->get_as<toml::table>("otel") != nullptr, "the edited file has no [otel] table");
    after->erase("otel");
    fuzz::check(same(*after, *before), "the edit changed a member other than otel");

    config.removeCodexTelemetry();
    const QByteArray removedBytes = fuzz::readFile(config.configPath());
    // For the second TOML parser scripts/fuzz.sh runs over them.
    fuzz::saveOutputs(input, {{"input.toml", input}, {"written.toml", written}, {"removed.toml", removedBytes}});
    const std::optional<toml::table> removed = parse(removedBytes);
    fuzz::check(removed.has_value(), "the file does not parse once the telemetry is taken out");
    fuzz::check(same(*removed, *before), "taking the telemetry out does not give back the input's values");
    return 0;
}
