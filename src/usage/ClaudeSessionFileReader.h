#pragma once

#include "usage/ClaudeFileState.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarnwick {

// Reads what is new in one Claude Code log and folds it into the log's ClaudeFileState: only the bytes past
// `parsedBytes`, in chunks through a buffer the worker reuses, cut into complete lines (an unfinished last
// line waits for its line feed), each line parsed by ClaudeJSONLParser. Everything here is plain values and
// blocking file I/O, meant for worker threads; nothing is logged and no error reaches the caller.
class ClaudeSessionFileReader {
public:
    ClaudeSessionFileReader() = delete;

    static constexpr std::size_t defaultChunkSize = std::size_t(1) << 20;

    // The two attributes the change test compares, as the state keeps them: the modification time in whole
    // milliseconds since 1970 (cut toward zero) and the size in bytes.
    struct Attributes {
        std::int64_t mtimeUnixMs = 0;
        std::int64_t size = 0;
        bool operator==(const Attributes &) const = default;
    };
    // The attributes of the file at `path` (symbolic links followed); nothing when they cannot be read.
    static std::optional<Attributes> attributes(const QString &path);

    // The read buffer and JSON parser of one worker, reused from log to log. Not shared between threads.
    class Context {
    public:
        // `chunkSize`: how many bytes one read asks for (a longer line grows the buffer while it is read).
        explicit Context(std::size_t chunkSize = defaultChunkSize);
        ~Context();
        Context(const Context &) = delete;
        Context &operator=(const Context &) = delete;

        // Bytes read from logs through this context so far.
        std::int64_t bytesRead() const;

    private:
        friend class ClaudeSessionFileReader;
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

    // True when the log can hold nothing the state has not seen: same modification time and size. A file whose
    // attributes cannot be read (gone, no permission) counts as unchanged.
    static bool isUnchanged(const QString &path, const ClaudeFileState &state);
    // The same test on attributes read beforehand (e.g. while listing a folder).
    static bool isUnchanged(const std::optional<Attributes> &attributes, const ClaudeFileState &state);

    // Reads the bytes appended since the state was last brought up to date and folds their complete lines into
    // it. A file shorter than `parsedBytes` was cut or replaced: the state starts over (fresh) and the file is
    // read from its first byte. With a filter, a line whose metadata names another session id is skipped
    // whole. A file that cannot be opened leaves the state untouched.
    static void parseNewLines(const QString &path, ClaudeFileState &state,
                              const std::optional<std::string> &sessionFilter, Context &context);
    static void parseNewLines(const QString &path, ClaudeFileState &state,
                              const std::optional<std::string> &sessionFilter);

    // The pure form of parseNewLines for workers: the updated state.
    static ClaudeFileState readNewLines(const QString &path, ClaudeFileState previous,
                                        const std::optional<std::string> &sessionFilter, Context &context);
};

} // namespace tarnwick
