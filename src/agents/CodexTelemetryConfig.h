#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <toml++/toml.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

class TomlNumberTexts;

// Points Codex's OpenTelemetry log export at the service: the app owns exactly one member of Codex's
// ~/.codex/config.toml, the table "otel", and writes every other member back as it read it. The file is
// parsed into a document, changed in memory and rendered whole again, so the user's comments and layout
// are not kept (the user's numbers keep their own text, though); the first write therefore leaves a one-time copy of
// the original beside it (config.toml.tarnwick-backup). A file that does not parse is never written.
//
// Every edit goes through the shared edit of other programs' files (platform::ForeignFileEdit): never planned
// from a version Codex or an editor is writing, re-checked and swapped in; the file keeps its permissions, hard
// links and byte-order mark.
//
// Holds only its paths, the ingest endpoint and the two source-list operations it was given, so
// instances are interchangeable. The edits block on the disk and may wait for a busy file: call them on a worker.
class CodexTelemetryConfig {
public:
    // What went wrong before anything was written. Failures of the write itself come as
    // platform::AtomicFile::Error, failures of the source list as whatever the source list throws; every
    // one of them has its user text as what().
    class Error : public std::exception {
    public:
        enum class Kind {
            folder,   // ~/.codex could not be created
            read,     // config.toml exists but could not be read
            notText,  // config.toml is not UTF-8 text
            parse,    // config.toml is not valid TOML
            render,   // the changed document did not render to TOML that reads back with the same values
            notAFile, // something other than a regular file stands at config.toml (a FIFO, a socket, a device)
            changed,  // another program was writing config.toml: nothing was planned from it
        };

        Error(Kind kind, QString path, QString reason, int line = 0, int column = 0);

        Kind kind() const { return kind_; }
        QString path() const { return path_; }
        // The system's reason (folder, read) or toml++'s description of the syntax error (parse).
        QString reason() const { return reason_; }
        // Where the syntax error begins, counted from 1; 0 for the other kinds.
        int line() const { return line_; }
        int column() const { return column_; }
        QString userText() const;
        const char *what() const noexcept override { return what_.constData(); }

    private:
        Kind kind_;
        QString path_;
        QString reason_;
        int line_;
        int column_;
        QByteArray what_;
    };

    // The source list's operations on ~/.tarnwick/config.json (type id, key). Writing the telemetry
    // records the "codex" source through the first, removing it drops the source through the second.
    using SaveSource = std::function<void(const QString &type, const QString &apiKey)>;
    using RemoveSource = std::function<void(const QString &type)>;

    // Every write of config.toml renders with these flags (0x7EC): literal, multi-line and Unicode strings,
    // binary, octal and hexadecimal integers, and indentation of sub-tables and array elements.
    static constexpr toml::format_flags tomlOptions =
        toml::format_flags::allow_literal_strings | toml::format_flags::allow_multi_line_strings |
        toml::format_flags::allow_unicode_strings | toml::format_flags::allow_binary_integers |
        toml::format_flags::allow_octal_integers | toml::format_flags::allow_hexadecimal_integers |
        toml::format_flags::indentation;

    // `ingestBaseUrl` is the service's ingest endpoint: scheme and host (and port), no path.
    CodexTelemetryConfig(QString homeDirectory, QUrl ingestBaseUrl, SaveSource saveSource, RemoveSource removeSource);

    QString codexFolder() const; // ~/.codex
    QString configPath() const;  // ~/.codex/config.toml

    // Replaces the document's "otel" member with the app's table carrying `apiKey` (written unchanged),
    // writes the file (a new one at 0600; after a one-time backup of the original) and records the "codex" source.
    // Throws Error (nothing written, no source recorded), AtomicFile::Error, or the source list's error.
    void writeCodexTelemetry(const QString &apiKey) const;

    // Whether writeCodexTelemetry() would get as far as writing, asked before a key is created for it: the
    // ~/.codex folder is there or can be made, config.toml is absent or readable UTF-8 TOML, and the
    // document with the app's table renders to text that reads back. Throws the Error writeCodexTelemetry()
    // would throw; makes and changes nothing.
    void checkCodexTelemetryCanBeWritten() const;

    // {"otlp-http": {"endpoint": <ingest>/v1/<signal>, "protocol": "json", "headers": {"x-api-key": key}}}
    toml::table exporterTable(const QString &signal, const QString &apiKey) const;

    // True when the file's "otel" table exists and does not set "trace_exporter" to "none". Never fails:
    // a missing or broken file, or no "otel" table, answers false. Changes nothing.
    bool codexTracesNeedTurningOff() const;

    // Takes the "otel" member out of the document and drops the "codex" source. A missing, unreadable or
    // unparsable file is left alone and the source kept; a file without an "otel" member is not rewritten
    // (its comments stay) but the source is still dropped. The file keeps its permissions. Throws only the
    // write's AtomicFile::Error and the source list's error.
    void removeCodexTelemetry() const;

    // The parsed document at `path`; empty when no file exists there. Throws Error (read, notText, parse).
    static std::optional<toml::table> readDocument(const QString &path);
    // The document laid out as toml++'s formatter lays it out, its values in the formatter's text with
    // tomlOptions and its keys as renderKey() writes them, ending in a line feed unless it is empty. When
    // that text would not read back with the same values (a string holding ''' and a line break, or
    // beginning with a line break), every string is written as an escaped one-line string instead.
    static QByteArray render(const toml::table &document);
    // The same, but every integer and float that was read from `parsedFrom` (the text `document` was parsed
    // from) and still holds the value read there is written as its own text in it: 0.1, 1_000, 0x1f, +5 and
    // 1e3 come back as they were, whatever the locale. A number the app set or changed is written as above.
    static QByteArray render(const toml::table &document, const QByteArray &parsedFrom);
    // `key` (UTF-8) as a TOML key: bare when it is made only of A-Z, a-z, 0-9, "_" and "-", else a basic
    // string with the quote, the backslash and every control character escaped (\b \t \n \f \r, \uXXXX for
    // the others, U+2028 and U+2029 included). Reads back as exactly `key`, the empty key included.
    static std::string renderKey(std::string_view key);
    // Whether `text` parses as TOML to exactly the values of `document`.
    static bool readsBackAs(const QByteArray &text, const toml::table &document);

private:
    // `original` (none when absent) parsed and rendered with the app's table carrying `apiKey`. Throws Error.
    QByteArray renderedWith(const std::optional<QByteArray> &original, const QString &apiKey) const;
    // Carries out one edit of config.toml through the shared edit; throws Error (changed) when another program
    // was writing the file.
    // Whether what an edit writes holds the app's service key: such a file keeps only its owner's permission bits.
    enum class Content { plain, secret };
    void edit(const std::function<std::optional<QByteArray>(const std::optional<QByteArray> &original)> &plan,
              Content content = Content::plain) const;

    // tomlOptions without literal and multi-line strings.
    static constexpr toml::format_flags safeStringOptions =
        tomlOptions & ~(toml::format_flags::allow_literal_strings | toml::format_flags::allow_multi_line_strings);

    static QByteArray renderWith(const toml::table &document, const TomlNumberTexts *numbers);
    static QByteArray renderWith(const toml::table &document, toml::format_flags flags, const TomlNumberTexts *numbers);
    // render(), with the numbers of `parsedFrom` when given, refused (Error, Kind::render) unless it reads back
    // as `document`: nothing broken is written.
    static QByteArray checkedRender(const toml::table &document, const std::optional<QByteArray> &parsedFrom,
                                    const QString &path);

    QString homeDirectory_;
    QUrl ingestBaseUrl_;
    SaveSource saveSource_;
    RemoveSource removeSource_;
};

} // namespace tarnwick
