#pragma once

#include "usage/ClaudeFileState.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// Reads what is new in one Claude Code log and folds it into the log's ClaudeFileState: only the bytes past
// `parsedBytes`, in chunks through a buffer the worker reuses, cut into complete lines (an unfinished last
// line waits for its line feed), each line parsed by ClaudeJSONLParser. Everything here is plain values and
// blocking file I/O, meant for worker threads; nothing is logged and no error reaches the caller.
class ClaudeSessionFileReader {
public:
    ClaudeSessionFileReader() = delete;

    // One read's size. Small enough that a chunk is still in the core's cache when it is parsed, which measured
    // faster than reads of a mebibyte or more.
    static constexpr std::size_t defaultChunkSize = std::size_t(64) << 10;
    // Lines longer than this are passed over unread (as a malformed line would be), so that a log without line
    // feeds cannot make a worker hold all of it.
    static constexpr std::size_t defaultMaxLineSize = std::size_t(128) << 20;

    // The two attributes the change test compares, as the state keeps them: the modification time in whole
    // milliseconds since 1970 (cut toward zero) and the size in bytes.
    struct Attributes {
        std::int64_t mtimeUnixMs = 0;
        std::int64_t size = 0;
        bool operator==(const Attributes &) const = default;
    };
    // The attributes of the file at `path` (symbolic links followed); nothing when they cannot be read.
    static std::optional<Attributes> attributes(const QString &path);

    class Context;

    // A part of a large log (a byte range from one line start to another) offered to the other workers of a
    // scan while the worker reading the log folds its parts in order. Whoever claims it first parses it: the
    // reading worker straight into the log's state, any other worker into a list of facts the reading worker
    // folds when it gets there, so the state comes out as from one pass.
    class Part {
    public:
        virtual ~Part() = default;
        // Parses the part through the calling worker's context, unless another worker claimed it already.
        virtual void run(Context &context) = 0;
    };
    // The other workers of a scan, as the reader of a large log sees them.
    class Helpers {
    public:
        virtual ~Helpers() = default;
        // Hands parts of a log to whichever workers are free; each may be run by none of them (the reading
        // worker then parses it itself). Parts still queued once the log is read are claimed already and do
        // nothing when run.
        virtual void offer(std::vector<std::shared_ptr<Part>> parts) = 0;
        // Runs one offered part that no worker has taken yet through `context`, and answers whether there was
        // one. The reader of a log calls it while another worker still parses the part it needs next, so that it
        // parses rather than sleeps: a worker asleep leaves its core idle, and on a busy machine gives its share of
        // the processors to other programs.
        virtual bool runWaiting(Context &context) {
            (void)context;
            return false;
        }
    };
    // How much of a log makes a part: large enough that finding the line end near a cut costs nothing beside
    // parsing, small enough that the facts of the parts other workers hold for the reading one stay small.
    static constexpr std::size_t defaultPartSize = std::size_t(1) << 20;

    // The read buffer and JSON parser of one worker, reused from log to log. Not shared between threads.
    class Context {
    public:
        // `chunkSize`: how many bytes one read asks for (a longer line grows the buffer while it is read, up to
        // `maxLineSize`).
        explicit Context(std::size_t chunkSize = defaultChunkSize, std::size_t maxLineSize = defaultMaxLineSize);
        ~Context();
        Context(const Context &) = delete;
        Context &operator=(const Context &) = delete;

        // Bytes read from logs through this context so far.
        std::int64_t bytesRead() const;
        // Replies let go so far because a log held as many at once as are kept (each still counted once).
        std::int64_t repliesLetGo() const;

        // The workers that may parse parts of a log this context reads, when at least two parts of `partSize`
        // bytes are new in it; none (the default): every log is read in one pass.
        void setHelpers(Helpers *helpers, std::size_t partSize = defaultPartSize);

        // The buffer, parser and settings behind the context, defined in the reader's source.
        struct Impl;
        Impl &impl() { return *impl_; }

    private:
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
