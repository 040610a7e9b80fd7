#include "usage/ClaudeSessionFileReader.h"

#include "platform/FileDescriptor.h"
#include "saver/InternetDateTime.h"
#include "usage/ClaudeJSONLParser.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory_resource>
#include <mutex>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarnwick {

namespace {

using View = ClaudeJSONLParser::LineView;

ClaudeSessionFileReader::Attributes attributesOf(const struct stat &info) {
    // Whole milliseconds, cut toward zero (also before 1970).
    const __int128 nanoseconds = __int128(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return {static_cast<std::int64_t>(nanoseconds / 1000000), static_cast<std::int64_t>(info.st_size)};
}

void assign(std::optional<std::string> &target, std::string_view value) {
    if (target)
        target->assign(value);
    else
        target.emplace(value);
}

class Fold;

// The facts of the lines of a part another worker parsed, kept for the reading worker to fold: their texts copied
// into an arena of the part, the lines without facts left out.
class PartFacts {
public:
    void add(std::span<const View::Kind> line) {
        if (line.empty())
            return;
        for (const View::Kind &fact : line) {
            facts_.push_back(fact);
            std::visit([this](auto &value) { keepTexts(value); }, facts_.back());
        }
        ends_.push_back(facts_.size());
    }

    void foldInto(Fold &fold) const;

    // Hands each line's facts, in order, to `line`.
    template <typename Line> void forEachLine(Line &&line) const {
        std::size_t begin = 0;
        for (const std::size_t end : ends_) {
            line(std::span<const View::Kind>(facts_.data() + begin, end - begin));
            begin = end;
        }
    }

private:
    std::string_view keep(std::string_view text) {
        if (text.empty())
            return {};
        auto *bytes = static_cast<char *>(arena_.allocate(text.size(), 1));
        std::memcpy(bytes, text.data(), text.size());
        return {bytes, text.size()};
    }
    void keep(std::optional<std::string_view> &text) {
        if (text)
            *text = keep(*text);
    }
    void keepTexts(View::AssistantUsage &usage) {
        keep(usage.model);
        keep(usage.messageId);
    }
    void keepTexts(View::ToolUse &use) {
        keep(use.id);
        use.name = keep(use.name);
        keep(use.filePath);
        keep(use.timestamp);
    }
    void keepTexts(View::ToolResult &result) { result.toolUseId = keep(result.toolUseId); }
    void keepTexts(View::HumanPrompt &prompt) {
        prompt.text = keep(prompt.text);
        keep(prompt.timestamp);
    }
    void keepTexts(View::Metadata &metadata) {
        keep(metadata.sessionId);
        keep(metadata.agentId);
        keep(metadata.timestamp);
        keep(metadata.gitBranch);
        keep(metadata.permissionMode);
        keep(metadata.requestSessionId);
    }
    void keepTexts(View::SessionTitle &title) { title.title = keep(title.title); }
    void keepTexts(View::Entrypoint &entrypoint) { entrypoint.value = keep(entrypoint.value); }

    std::pmr::monotonic_buffer_resource arena_{std::size_t(64) << 10};
    std::vector<View::Kind> facts_;
    std::vector<std::size_t> ends_; // per line: the end of its facts in facts_
};

// Folds the facts of the lines of one read into a state. The tool-call index lives for this one read.
class Fold {
public:
    Fold(ClaudeFileState &state, const std::optional<std::string> &filter)
        : state_(state)
        , filter_(filter)
        , total_(state.toolCalls.size()) {
        for (const CountedReply &reply : state.recentReplies)
            latest_ = std::max(latest_, reply.seenAt);
        // Oldest first, as the ring below needs (a state holds no more than the newest 500).
        if (total_ > ClaudeFileState::maxToolCalls) {
            auto &calls = state_.toolCalls;
            calls.erase(calls.begin(), calls.end() - std::ptrdiff_t(ClaudeFileState::maxToolCalls));
            total_ = calls.size();
        }
    }

    void line(std::span<const View::Kind> facts) {
        // A line's metadata, when it has any, is its last fact.
        const View::Metadata *metadata = facts.empty() ? nullptr : std::get_if<View::Metadata>(&facts.back());
        if (filter_ && metadata != nullptr && metadata->sessionId && *metadata->sessionId != *filter_)
            return;
        // A forked session's log opens with its own first lines, then copies of its parent's (its prompts, replies,
        // tool results and attachments, the parent's times kept), which count in the parent's log: only the copied
        // replies name the parent's session, and the lines copied with them are told by their times, from before
        // the fork's first line. A line from before a log's first one that no copied reply comes with (a clock set
        // back) is the log's own after all, counted once the lines after it are back in time.
        if (metadata != nullptr && isCopied(*metadata)) {
            takeSession(*metadata);
            copying_ = true;
            earlier_.reset();
            return;
        }
        if (metadata != nullptr && metadata->timestamp && state_.startedAt) {
            if (earlier(*metadata->timestamp, *state_.startedAt)) {
                takeSession(*metadata);
                if (copying_)
                    return;
                if (heldEarlier_ < maxHeldEarlier) {
                    if (!earlier_)
                        earlier_ = std::make_unique<PartFacts>();
                    earlier_->add(facts);
                    ++heldEarlier_;
                    return;
                }
                // So many lines from before the first one, no copied reply among them: a clock set back, not a fork.
                countEarlierLines();
                own(facts);
                return;
            }
            copying_ = false;
            countEarlierLines();
        }
        own(facts);
    }

    void finish() {
        countEarlierLines();
        dropFinishedReplies(false);
        // Back to oldest first: the oldest call held is the one the next call would take the place of.
        auto &calls = state_.toolCalls;
        if (total_ > calls.size())
            std::rotate(calls.begin(), calls.begin() + std::ptrdiff_t(total_ % calls.size()), calls.end());
        state_.filesModifiedCount = static_cast<std::int64_t>(state_.filesModified.size());
    }

    // Replies let go in this read because as many were held as are kept.
    std::int64_t evicted() const { return evicted_; }

private:
    using Sum = std::int64_t (*)(std::int64_t, std::int64_t);
    static constexpr Sum sum = &ClaudeFileState::sum;

    // Whether time `a` lies before `b`: to the millisecond in the one form Claude Code writes, else to the second.
    static bool earlier(std::string_view a, std::string_view b) {
        if (a.size() == b.size() && !a.empty() && a.back() == 'Z' && b.back() == 'Z')
            return a < b;
        const std::optional<std::int64_t> first = InternetDateTime::seconds(a), second = InternetDateTime::seconds(b);
        return first && second && *first < *second;
    }

    void takeSession(const View::Metadata &metadata) {
        if (!state_.sessionId && metadata.sessionId)
            state_.sessionId.emplace(*metadata.sessionId);
    }

    // The held lines from before the log's first one, counted as its own: no copied reply came with them.
    void countEarlierLines() {
        if (!earlier_)
            return;
        const std::unique_ptr<PartFacts> lines = std::move(earlier_);
        lines->forEachLine([this](std::span<const View::Kind> facts) { own(facts); });
    }

    // Folds a line of the log's own.
    void own(std::span<const View::Kind> facts) {
        const View::Metadata *metadata = facts.empty() ? nullptr : std::get_if<View::Metadata>(&facts.back());
        // Only a reply's time is needed: it comes first in its line's facts, or after a title.
        lineTime_ = 0;
        const auto isReply = [](const View::Kind &fact) { return std::holds_alternative<View::AssistantUsage>(fact); };
        const bool reply = !facts.empty() && (isReply(facts[0]) || (facts.size() > 1 && isReply(facts[1])));
        if (reply && metadata != nullptr && metadata->timestamp)
            lineTime_ = InternetDateTime::seconds(*metadata->timestamp).value_or(0);
        for (const View::Kind &fact : facts)
            std::visit([this](const auto &value) { apply(value); }, fact);
    }

    // A reply let go in this read (by age or by the bound), which a later line must not count again.
    static std::uint64_t idHash(std::string_view id) { return std::hash<std::string_view>{}(id); }
    void letGo(const CountedReply &reply) {
        if (letGo_.size() < maxLetGo)
            letGo_.insert(idHash(reply.messageId));
    }

    // Each reply counts once, with the usage of its latest line: Claude Code writes a line per content block of a
    // reply, every one repeating the reply's usage as it stood then (the output grows toward the last). A line
    // without a message id is a reply of its own.
    void apply(const View::AssistantUsage &usage) {
        ClaudeFileState &s = state_;
        CountedReply *reply = usage.messageId ? heldReply(*usage.messageId) : nullptr;
        if (reply == nullptr && usage.messageId && !letGo_.empty() && letGo_.contains(idHash(*usage.messageId)))
            return; // counted when it was let go
        if (reply != nullptr) {
            // Measured from the reply's own lines, and never past the newest time a reply began at: a later line of
            // a reply stamped hours ahead (a clock set forward and back) must not let go of the replies whose lines
            // are still to come.
            reply->seenAt = std::max(reply->seenAt, std::min(lineTime_ != 0 ? lineTime_ : latest_, latest_));
            count(figuresOf(*reply), -1); // taken back, to be counted again with this line's figures
        } else {
            s.executionTurns = sum(s.executionTurns, 1);
            latest_ = std::max(latest_, lineTime_);
        }
        View::AssistantUsage figures = usage;
        if (!figures.model && reply != nullptr && reply->model)
            figures.model = *reply->model; // a later line that names no model is still that model's reply
        count(figures, 1);
        if (usage.model)
            assign(s.primaryModel, *usage.model);
        if (!usage.messageId)
            return;
        if (reply == nullptr)
            reply = &newReply(*usage.messageId, usage.model);
        else if (usage.model)
            assign(reply->model, *usage.model);
        reply->input = usage.input;
        reply->output = usage.output;
        reply->cacheRead = usage.cacheRead;
        reply->cacheCreation = usage.cacheCreation;
        reply->cacheCreation1h = usage.cacheCreation1h;
    }

    // A held reply's figures in the form a line gives them.
    static View::AssistantUsage figuresOf(const CountedReply &reply) {
        std::optional<std::string_view> model;
        if (reply.model)
            model = *reply.model;
        return {model,       reply.input, reply.output, reply.cacheRead, reply.cacheCreation, reply.cacheCreation1h,
                std::nullopt};
    }

    // Adds a reply's figures to the sums (sign 1), or takes them back out (sign -1).
    void count(const View::AssistantUsage &figures, int sign) {
        const auto signed_ = [sign](std::int64_t value) {
            if (sign > 0)
                return value;
            return value == INT64_MIN ? INT64_MAX : -value;
        };
        ClaudeFileState &s = state_;
        s.inputTokens = sum(s.inputTokens, signed_(figures.input));
        s.outputTokens = sum(s.outputTokens, signed_(figures.output));
        s.cacheReadTokens = sum(s.cacheReadTokens, signed_(figures.cacheRead));
        s.cacheCreationTokens = sum(s.cacheCreationTokens, signed_(figures.cacheCreation));
        s.cacheCreation1hTokens = sum(s.cacheCreation1hTokens.value_or(0), signed_(figures.cacheCreation1h));
        if (!figures.model)
            return;
        auto found = s.modelUsage.find(*figures.model);
        if (found == s.modelUsage.end()) {
            if (sign < 0)
                return;
            found = s.modelUsage.emplace(std::string(*figures.model), ModelTokenRecord{}).first;
        }
        ModelTokenRecord &model = found->second;
        model.inputTokens = sum(model.inputTokens, signed_(figures.input));
        model.outputTokens = sum(model.outputTokens, signed_(figures.output));
        model.cacheReadTokens = sum(model.cacheReadTokens, signed_(figures.cacheRead));
        model.cacheCreationTokens = sum(model.cacheCreationTokens, signed_(figures.cacheCreation));
        model.cacheCreation1hTokens = sum(model.cacheCreation1hTokens.value_or(0), signed_(figures.cacheCreation1h));
        model.messageCount = sum(model.messageCount, sign);
        if (model.messageCount == 0)
            s.modelUsage.erase(found); // its only reply, taken back: counted again under its model right after
    }

    // The held reply with this id, made the newest; nothing when none is held.
    CountedReply *heldReply(std::string_view messageId) {
        auto &replies = state_.recentReplies;
        for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
            if (!sameId(it->messageId, messageId))
                continue;
            std::rotate(it.base() - 1, it.base(), replies.end());
            return &replies.back();
        }
        return nullptr;
    }

    // Whether two ids are the same. Message ids all have one length and differ toward their end (random
    // characters after a fixed "msg_01"), so a new reply, which is compared with every held one, is told apart by
    // its last eight bytes in one load each, rather than by a call to memcmp for each held reply.
    static bool sameId(std::string_view held, std::string_view id) {
        if (held.size() != id.size())
            return false;
        if (id.size() >= 8) {
            std::uint64_t a = 0, b = 0;
            std::memcpy(&a, held.data() + held.size() - 8, 8);
            std::memcpy(&b, id.data() + id.size() - 8, 8);
            if (a != b)
                return false;
        }
        return held == id;
    }

    // A new reply, the newest, with no figures yet. Once as many are held as are kept, it takes the place of the
    // oldest, whose texts' memory it writes over: most lines of a busy log begin a reply, and freeing the oldest's
    // id and model to allocate the new one's was two allocations and two frees for each.
    CountedReply &newReply(std::string_view messageId, const std::optional<std::string_view> &model) {
        auto &replies = state_.recentReplies;
        dropFinishedReplies(true);
        constexpr std::size_t most = ClaudeFileState::maxRecentReplies;
        if (replies.size() > most)
            replies.erase(replies.begin(), replies.end() - std::ptrdiff_t(most));
        if (replies.size() == most) {
            letGo(replies.front());
            ++evicted_;
            CountedReply oldest = std::move(replies.front());
            std::move(replies.begin() + 1, replies.end(), replies.begin());
            replies.back() = std::move(oldest);
        } else {
            replies.emplace_back();
        }
        CountedReply &reply = replies.back();
        reply.messageId.assign(messageId);
        assignOrReset(reply.model, model);
        reply.input = reply.output = reply.cacheRead = reply.cacheCreation = reply.cacheCreation1h = 0;
        reply.seenAt = lineTime_ != 0 ? lineTime_ : latest_;
        return reply;
    }

    // Lets go of the held replies whose latest line lies more than the window before the newest line read: none of
    // their lines can come any more. The oldest are in front (each line moves its reply to the back). While reading
    // (`batched`) they go only once the oldest is twice the window old, so that most new replies move nothing.
    void dropFinishedReplies(bool batched) {
        auto &replies = state_.recentReplies;
        constexpr std::int64_t window = ClaudeFileState::replyWindowSeconds;
        if (replies.empty() || latest_ == 0)
            return;
        const auto finished = [this](std::int64_t span) {
            return
                [this, span](const CountedReply &reply) { return reply.seenAt != 0 && latest_ - reply.seenAt > span; };
        };
        if (batched && !finished(2 * window)(replies.front()))
            return;
        const auto kept = std::find_if_not(replies.begin(), replies.end(), finished(window));
        std::for_each(replies.begin(), kept, [this](const CountedReply &reply) { letGo(reply); });
        replies.erase(replies.begin(), kept);
    }

    // Whether a line is a copy from another session's log: it names that session as the one whose request it
    // answers.
    bool isCopied(const View::Metadata &metadata) const {
        if (!metadata.requestSessionId)
            return false;
        if (metadata.sessionId)
            return *metadata.requestSessionId != *metadata.sessionId;
        if (filter_)
            return *metadata.requestSessionId != *filter_;
        return state_.sessionId && *metadata.requestSessionId != *state_.sessionId;
    }

    // The calls are a ring of the newest 500: call number n (counted from the first call the state holds) lies
    // at n % 500, so a long log's calls take the places, and the memory, of the calls they push out.
    void apply(const View::ToolUse &use) {
        ClaudeFileState &s = state_;
        auto &calls = s.toolCalls;
        if (calls.size() < ClaudeFileState::maxToolCalls)
            calls.emplace_back();
        ToolCallRecord &record = calls[total_ % ClaudeFileState::maxToolCalls];
        record.toolName.assign(use.name);
        record.isError = false;
        assignOrReset(record.filePath, use.filePath);
        assignOrReset(record.timestamp, use.timestamp);
        if (use.id) {
            // A repeated id points to the newer call.
            const auto found = index_.find(*use.id);
            if (found != index_.end())
                found->second = total_;
            else
                index_.emplace(keep(*use.id), total_);
        }
        ++total_;
        s.toolCallCount = sum(s.toolCallCount, 1);
        if (use.filePath && (use.name == "Write" || use.name == "Edit")) {
            // One walk of the tree: where the path is, or where it goes.
            const auto at = s.filesModified.lower_bound(*use.filePath);
            if (at == s.filesModified.end() || *at != *use.filePath)
                s.filesModified.emplace_hint(at, *use.filePath);
        }
    }

    // A copy of a tool-call id that lives as long as the index.
    std::string_view keep(std::string_view id) {
        if (id.empty())
            return {};
        auto *bytes = static_cast<char *>(arena_.allocate(id.size(), 1));
        std::memcpy(bytes, id.data(), id.size());
        return {bytes, id.size()};
    }

    static void assignOrReset(std::optional<std::string> &target, const std::optional<std::string_view> &value) {
        if (value)
            assign(target, *value);
        else
            target.reset();
    }

    void apply(const View::ToolResult &result) {
        if (!result.isError)
            return;
        ClaudeFileState &s = state_;
        s.toolErrorCount = sum(s.toolErrorCount, 1);
        const auto found = index_.find(result.toolUseId);
        if (found != index_.end()) {
            // A call already pushed out by newer ones has nothing left to mark.
            if (total_ - found->second <= ClaudeFileState::maxToolCalls)
                s.toolCalls[found->second % ClaudeFileState::maxToolCalls].isError = true;
        } else if (total_ > 0) {
            s.toolCalls[(total_ - 1) % ClaudeFileState::maxToolCalls].isError = true; // the newest call
        }
    }

    void apply(const View::HumanPrompt &prompt) {
        if (!state_.firstPrompt)
            state_.firstPrompt =
                ClaudeFileState::firstCharacters(prompt.text, ClaudeFileState::maxFirstPromptCharacters);
    }

    void apply(const View::Metadata &metadata) {
        ClaudeFileState &s = state_;
        if (!s.sessionId && metadata.sessionId)
            s.sessionId.emplace(*metadata.sessionId);
        if (!s.startedAt && metadata.timestamp)
            s.startedAt.emplace(*metadata.timestamp);
        if (metadata.gitBranch && (!s.gitBranch || *s.gitBranch != *metadata.gitBranch))
            assign(s.gitBranch, *metadata.gitBranch);
        if (metadata.permissionMode == std::string_view("plan"))
            s.planModeTurns = sum(s.planModeTurns, 1);
    }

    void apply(const View::SessionTitle &title) { assign(state_.sessionTitle, title.title); }

    void apply(const View::Entrypoint &entrypoint) {
        if (!state_.entrypoint)
            state_.entrypoint.emplace(entrypoint.value);
    }

    ClaudeFileState &state_;
    const std::optional<std::string> &filter_;
    // The index's ids and nodes come from one arena, given back at once when the read ends (not one allocation
    // per call, each freed on its own).
    std::pmr::monotonic_buffer_resource arena_{std::size_t(16) << 10};
    // Tool-call ids are random toward their end ("toolu_01" and 24 random characters): a hash of their last
    // sixteen bytes and their length spreads them as well as one of every byte, at a fraction of the cost.
    struct IdHash {
        std::size_t operator()(std::string_view id) const noexcept {
            std::uint64_t a = 0, b = 0;
            if (id.size() >= 16) {
                std::memcpy(&a, id.data() + id.size() - 16, 8);
                std::memcpy(&b, id.data() + id.size() - 8, 8);
            } else if (!id.empty()) {
                std::memcpy(&a, id.data(), std::min<std::size_t>(id.size(), 8));
                if (id.size() > 8)
                    std::memcpy(&b, id.data() + 8, id.size() - 8);
            }
            std::uint64_t h = (a ^ (std::uint64_t(id.size()) << 56)) * 0x9E3779B97F4A7C15ULL;
            h = (h ^ (h >> 29) ^ b) * 0xBF58476D1CE4E5B9ULL;
            return std::size_t(h ^ (h >> 32));
        }
    };
    std::pmr::unordered_map<std::string_view, std::size_t, IdHash> index_{&arena_}; // tool-call id -> its call number

    std::size_t total_;                  // calls so far, counted from the first one the state held
    std::int64_t lineTime_ = 0;          // the time of the reply line being folded, seconds since 1970; 0 for none
    std::int64_t latest_ = 0;            // the newest time a reply began at, or a held reply was seen at
    bool copying_ = false;               // among a fork's copies of its parent's lines
    std::unique_ptr<PartFacts> earlier_; // lines from before the log's first one, not yet told copies or own
    // At most this many lines from before the log's first one are held, waiting for a copied reply.
    static constexpr std::size_t maxHeldEarlier = 4096;
    std::size_t heldEarlier_ = 0;
    // The ids (hashed) of the replies let go in this read, at most maxLetGo of them.
    static constexpr std::size_t maxLetGo = std::size_t(1) << 16;
    std::unordered_set<std::uint64_t> letGo_;
    std::int64_t evicted_ = 0; // replies let go because the bound was reached
};

void PartFacts::foldInto(Fold &fold) const {
    forEachLine([&fold](std::span<const View::Kind> line) { fold.line(line); });
}

} // namespace

struct ClaudeSessionFileReader::Context::Impl {
    Impl(std::size_t chunk, std::size_t maxLine)
        : chunkSize(chunk < 64 ? 64 : chunk)
        , maxLineSize(maxLine) {}

    std::size_t chunkSize;
    std::size_t maxLineSize;
    std::vector<char> buffer; // the read buffer, with the parser's padding after its usable part
    ClaudeJSONLParser::Context parser;
    std::int64_t bytesRead = 0;
    std::int64_t repliesLetGo = 0; // replies let go because a log held as many as are kept
    Helpers *helpers = nullptr;    // the workers that may parse parts of a large log
    std::size_t partSize = defaultPartSize;

    std::size_t usable() const { return buffer.size() - ClaudeJSONLParser::padding; }
};

namespace {

using Impl = ClaudeSessionFileReader::Context::Impl;

// What one read of lines got through.
struct Lines {
    std::int64_t end = 0;  // the file offset just past the last line feed read
    std::int64_t read = 0; // bytes read
};

// Reads the lines of an open log from `start`, a line's first byte, and hands each complete one to
// `line(data, size, readable)` (`readable`: the bytes readable from `data`, the parser's padding included).
// With `stop` (also a line's first byte) the read ends there; without it at the end of the file, taking in what
// was appended while it read.
//
// Reads of one chunk each, so that what was just read is still in the core's cache when it is parsed. The buffer
// holds a few chunks: lines are parsed where they lie, and the unfinished rest moves to the front only when the next
// chunk no longer fits behind it. A line longer than the buffer grows it.
template <typename Line>
Lines readLines(int fd, Impl &ctx, std::int64_t start, std::optional<std::int64_t> stop, Line &&line) {
    const std::size_t chunk = ctx.chunkSize;
    const std::size_t baseline = 4 * chunk;
    const std::size_t kept = std::max(baseline, std::size_t(1) << 20); // the most a worker keeps between logs
    if (ctx.buffer.size() < baseline + ClaudeJSONLParser::padding)
        ctx.buffer.assign(baseline + ClaudeJSONLParser::padding, '\0');

    std::int64_t offset = start;
    std::int64_t bufferOffset = start; // the file offset of the buffer's first byte
    std::int64_t lineOffset = start;   // the file offset of the first line not yet parsed
    std::int64_t readTotal = 0;        // bytes read in this call
    std::size_t begin = 0;             // that line's start in the buffer
    std::size_t filled = 0;            // bytes in the buffer
    std::size_t searched = 0;          // [begin, searched) holds no line feed
    bool skipping = false;             // inside a line too long to hold, looking for its end
    int endChecks = 0;

    for (;;) {
        if (ctx.usable() - filled < chunk) {
            char *const data = ctx.buffer.data();
            std::memmove(data, data + begin, filled - begin);
            filled -= begin;
            searched -= begin;
            bufferOffset += std::int64_t(begin);
            begin = 0;
            if (ctx.usable() - filled < chunk) {
                if (filled > ctx.maxLineSize) {
                    // Not held any longer: the line is passed over as one that cannot be read.
                    skipping = true;
                    bufferOffset += std::int64_t(filled);
                    filled = searched = 0;
                } else {
                    // Never more than the longest line held and one chunk behind it.
                    const std::size_t grown = std::min(ctx.usable() * 2, ctx.maxLineSize + chunk);
                    std::vector<char> larger(std::max(grown, filled + chunk) + ClaudeJSONLParser::padding, '\0');
                    std::memcpy(larger.data(), ctx.buffer.data(), filled);
                    ctx.buffer.swap(larger);
                }
            }
        }
        std::size_t wanted = chunk;
        if (stop) {
            if (offset >= *stop)
                break;
            wanted = static_cast<std::size_t>(std::min<std::int64_t>(std::int64_t(chunk), *stop - offset));
        }
        const ssize_t got = ::pread(fd, ctx.buffer.data() + filled, wanted, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break; // a read error: what was read so far counts
        if (got == 0) {
            // The end. Bytes appended since the last read would be hidden from the next change test by the
            // size taken afterwards, so they are read now.
            struct stat now {};
            if (!stop && ++endChecks <= 4 && ::fstat(fd, &now) == 0 && now.st_size > offset)
                continue;
            break;
        }
        offset += got;
        readTotal += got;
        filled += static_cast<std::size_t>(got);

        char *const data = ctx.buffer.data();
        std::size_t at = searched;
        while (at < filled) {
            const void *found = std::memchr(data + at, '\n', filled - at);
            if (found == nullptr)
                break;
            const std::size_t end = static_cast<std::size_t>(static_cast<const char *>(found) - data);
            if (end > begin && !skipping && end - begin <= ctx.maxLineSize)
                line(data + begin, end - begin, ctx.buffer.size() - begin);
            skipping = false;
            begin = end + 1;
            at = begin;
            lineOffset = bufferOffset + std::int64_t(begin);
        }
        searched = filled;
        if (!skipping && filled - begin > ctx.maxLineSize)
            skipping = true; // the unfinished line is already longer than any line held
        if (skipping) {
            bufferOffset += std::int64_t(filled); // the long line's bytes are dropped as they come
            filled = begin = searched = 0;
        }
    }

    if (ctx.buffer.size() > kept + ClaudeJSONLParser::padding)
        ctx.buffer = std::vector<char>(); // a long line grew it: give the memory back
    ctx.bytesRead += readTotal;
    return {lineOffset, readTotal};
}

// One part of a log, [from, to) between two line starts. Claimed once: by the reading worker, which parses it
// straight into the state, or by another worker, which keeps its facts for the reading one.
class LogPart final : public ClaudeSessionFileReader::Part {
public:
    LogPart(int fd, std::int64_t from, std::int64_t to)
        : fd_(fd)
        , from_(from)
        , to_(to) {}

    std::int64_t from() const { return from_; }
    std::int64_t to() const { return to_; }

    // True for the one caller that takes the part: the reading worker (`own`) or another.
    bool claim(bool own = false) {
        Stage expected = Stage::open;
        return stage_.compare_exchange_strong(expected, own ? Stage::own : Stage::claimed, std::memory_order_acq_rel);
    }
    // Whether another worker took the part (it may still be parsing it).
    bool takenByOther() const {
        const Stage stage = stage_.load(std::memory_order_acquire);
        return stage == Stage::claimed || stage == Stage::done;
    }
    // Whether the worker that took it has finished it.
    bool done() const { return stage_.load(std::memory_order_acquire) == Stage::done; }

    void run(ClaudeSessionFileReader::Context &context) override {
        if (!claim())
            return;
        Impl &ctx = context.impl();
        bool parsed = false;
        try {
            auto facts = std::make_unique<PartFacts>();
            lines_ = readLines(fd_, ctx, from_, to_, [&](const char *data, std::size_t size, std::size_t readable) {
                facts->add(ctx.parser.parseView(data, size, readable));
            });
            facts_ = std::move(facts);
            parsed = true;
        } catch (...) {
            // Out of memory, say: the reading worker parses the part again itself.
        }
        {
            const std::lock_guard<std::mutex> hold(lock_);
            parsed_ = parsed;
            stage_.store(Stage::done, std::memory_order_release);
        }
        done_.notify_all();
    }

    // For the reading worker, after a failed claim: waits until the worker that took the part has finished it.
    // False when it could not parse it.
    bool awaitOther() {
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [this] { return stage_.load(std::memory_order_acquire) == Stage::done; });
        return parsed_;
    }

    // After awaitOther(): what the other worker read, and its facts, handed over once (they go with the fold).
    const Lines &lines() const { return lines_; }
    std::unique_ptr<PartFacts> takeFacts() { return std::move(facts_); }

private:
    enum class Stage { open, own, claimed, done };

    const int fd_;
    const std::int64_t from_;
    const std::int64_t to_;
    std::atomic<Stage> stage_{Stage::open};
    std::mutex lock_;
    std::condition_variable done_;
    bool parsed_ = false;
    Lines lines_;
    std::unique_ptr<PartFacts> facts_;
};

// The first byte of the line after the first line feed in [from, limit), or nothing.
std::optional<std::int64_t> lineStartAfter(int fd, std::int64_t from, std::int64_t limit) {
    char bytes[8192];
    while (from < limit) {
        const ssize_t got = ::pread(fd, bytes, std::size_t(std::min<std::int64_t>(sizeof bytes, limit - from)), from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        if (const void *found = std::memchr(bytes, '\n', std::size_t(got)))
            return from + (static_cast<const char *>(found) - bytes) + 1;
        from += got;
    }
    return std::nullopt;
}

// The first byte after the last line feed in [from, limit), or nothing.
std::optional<std::int64_t> lastLineStart(int fd, std::int64_t from, std::int64_t limit) {
    char bytes[8192];
    const std::int64_t begin = std::max(from, limit - std::int64_t(sizeof bytes));
    ssize_t got = -1;
    do
        got = ::pread(fd, bytes, std::size_t(limit - begin), begin);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return std::nullopt;
    if (const void *found = ::memrchr(bytes, '\n', std::size_t(got)))
        return begin + (static_cast<const char *>(found) - bytes) + 1;
    return std::nullopt;
}

// Where a read of [start, size) is cut into parts of about `partSize` bytes: line starts, increasing, the first
// `start` and the last the line start after the last line feed (the rest is read on its own, with whatever is
// appended meanwhile). Fewer than three cuts: not worth parting.
std::vector<std::int64_t> cutsOf(int fd, std::int64_t start, std::int64_t size, std::size_t partSize) {
    std::vector<std::int64_t> cuts;
    const std::int64_t length = size - start;
    const std::int64_t count = partSize == 0 ? 0 : length / std::int64_t(partSize);
    if (count < 2)
        return cuts;
    cuts.push_back(start);
    for (std::int64_t i = 1; i < count; ++i) {
        const std::int64_t target = start + std::int64_t(__int128(length) * i / count);
        const std::int64_t limit = start + std::int64_t(__int128(length) * (i + 1) / count);
        if (target <= cuts.back())
            continue;
        if (const std::optional<std::int64_t> cut = lineStartAfter(fd, target, limit))
            cuts.push_back(*cut);
    }
    if (const std::optional<std::int64_t> last = lastLineStart(fd, cuts.back(), size); last && *last > cuts.back())
        cuts.push_back(*last);
    if (cuts.size() < 3)
        cuts.clear();
    return cuts;
}

// While another worker parses `part`, the reader that needs it next parses parts nobody has taken yet (of its own
// log or of another), each into facts of its own: nothing of the reader's fold lies in the buffer or parser they
// reuse.
void helpWhileOthersParse(const LogPart &part, ClaudeSessionFileReader::Helpers &helpers,
                          ClaudeSessionFileReader::Context &context) {
    while (!part.done() && helpers.runWaiting(context)) {
    }
}

// Claims every part nobody took and waits for those others took: they read through the log's descriptor, which
// must outlive them.
class PartsGuard {
public:
    explicit PartsGuard(std::vector<std::shared_ptr<LogPart>> &parts)
        : parts_(parts) {}
    ~PartsGuard() {
        for (const std::shared_ptr<LogPart> &part : parts_) {
            if (!part->claim(true) && part->takenByOther())
                part->awaitOther();
        }
    }
    PartsGuard(const PartsGuard &) = delete;
    PartsGuard &operator=(const PartsGuard &) = delete;

private:
    std::vector<std::shared_ptr<LogPart>> &parts_;
};

} // namespace

ClaudeSessionFileReader::Context::Context(std::size_t chunkSize, std::size_t maxLineSize)
    : impl_(std::make_unique<Impl>(chunkSize, maxLineSize)) {}

ClaudeSessionFileReader::Context::~Context() = default;

std::int64_t ClaudeSessionFileReader::Context::bytesRead() const {
    return impl_->bytesRead;
}

std::int64_t ClaudeSessionFileReader::Context::repliesLetGo() const {
    return impl_->repliesLetGo;
}

void ClaudeSessionFileReader::Context::setHelpers(Helpers *helpers, std::size_t partSize) {
    impl_->helpers = helpers;
    impl_->partSize = partSize;
}

std::optional<ClaudeSessionFileReader::Attributes> ClaudeSessionFileReader::attributes(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return attributesOf(info);
}

bool ClaudeSessionFileReader::isUnchanged(const std::optional<Attributes> &attributes, const ClaudeFileState &state) {
    if (!attributes)
        return true; // gone or unreadable: nothing to read now
    return attributes->mtimeUnixMs == state.mtimeUnixMs && attributes->size == state.size;
}

bool ClaudeSessionFileReader::isUnchanged(const QString &path, const ClaudeFileState &state) {
    return isUnchanged(attributes(path), state);
}

void ClaudeSessionFileReader::parseNewLines(const QString &path, ClaudeFileState &state,
                                            const std::optional<std::string> &sessionFilter, Context &context) {
    // Non-blocking so that a FIFO in a log's place cannot hold the scan; it is then refused as not a file.
    const platform::FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        return;
    struct stat info {};
    const bool known = ::fstat(file.get(), &info) == 0;
    if (known && !S_ISREG(info.st_mode))
        return;
    if (known && info.st_size < state.parsedBytes) {
        state = ClaudeFileState{}; // cut or replaced by a shorter file: start over
    } else if (state.countingRules < ClaudeFileState::currentCountingRules) {
        // Counted by older rules: read again from the start, so that the session's next record holds what these
        // rules count. Its last upload and how its lines are filtered stay.
        ClaudeFileState fresh;
        fresh.lastUploadedTokens = state.lastUploadedTokens;
        fresh.countsEveryLine = state.countsEveryLine;
        state = std::move(fresh);
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    Impl &ctx = context.impl();
    const std::int64_t start = state.parsedBytes < 1 ? 0 : state.parsedBytes;
    Fold fold(state, sessionFilter);
    const auto foldLine = [&](const char *data, std::size_t size, std::size_t readable) {
        fold.line(ctx.parser.parseView(data, size, readable));
    };

    // A large read is cut into parts at line starts that free workers parse beside this one; they are folded in
    // order, so the state is the one a single pass gives. The last bit, and whatever is appended meanwhile, is read
    // on its own.
    std::int64_t lineOffset = start; // the file offset past the last line folded
    std::int64_t readTotal = 0;      // bytes read in this call
    bool whole = true;               // every part was read to its end
    std::vector<std::shared_ptr<LogPart>> parts;
    const PartsGuard finishParts(parts);
    if (ctx.helpers != nullptr && known) {
        const std::vector<std::int64_t> cuts = cutsOf(file.get(), start, info.st_size, ctx.partSize);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
            parts.push_back(std::make_shared<LogPart>(file.get(), cuts[i], cuts[i + 1]));
        if (parts.size() > 1)
            ctx.helpers->offer(std::vector<std::shared_ptr<Part>>(parts.begin() + 1, parts.end()));
    }
    for (const std::shared_ptr<LogPart> &part : parts) {
        Lines lines;
        bool folded = false;
        if (!part->claim(true)) {
            helpWhileOthersParse(*part, *ctx.helpers, context);
            if (part->awaitOther()) {
                part->takeFacts()->foldInto(fold);
                lines = part->lines();
                folded = true;
            }
        }
        if (!folded)
            lines = readLines(file.get(), ctx, part->from(), part->to(), foldLine);
        readTotal += lines.read;
        lineOffset = lines.end;
        if (lines.end != part->to()) {
            whole = false; // cut short (the file shrank meanwhile): what came after it is not counted
            break;
        }
    }
    if (whole) {
        const Lines rest = readLines(file.get(), ctx, lineOffset, std::nullopt, foldLine);
        readTotal += rest.read;
        lineOffset = rest.end;
    }
    const std::int64_t folded = lineOffset - start; // up to and past the last line feed

    if (readTotal == 0)
        return;

    fold.finish();
    ctx.repliesLetGo += fold.evicted();
    struct stat after {};
    if (::fstat(file.get(), &after) == 0) {
        const Attributes now = attributesOf(after);
        state.mtimeUnixMs = now.mtimeUnixMs;
        state.size = now.size;
    }
    state.parsedBytes = start + folded;
}

void ClaudeSessionFileReader::parseNewLines(const QString &path, ClaudeFileState &state,
                                            const std::optional<std::string> &sessionFilter) {
    Context context;
    parseNewLines(path, state, sessionFilter, context);
}

ClaudeFileState ClaudeSessionFileReader::readNewLines(const QString &path, ClaudeFileState previous,
                                                      const std::optional<std::string> &sessionFilter,
                                                      Context &context) {
    parseNewLines(path, previous, sessionFilter, context);
    return previous;
}

} // namespace tarnwick
