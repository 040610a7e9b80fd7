#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QClipboard;

namespace tarnwick {

class DebugLog;

// What posts the keys of typed text: one piece of text, or deletions of whole characters.
class TextStreamTypist {
public:
    virtual ~TextStreamTypist() = default;
    // Types one piece (KeyEventTypist::chunks); true when its events were posted.
    virtual QCoro::Task<bool> type(QString text) = 0;
    // Deletes `count` characters with BackSpace; true when posted.
    virtual QCoro::Task<bool> deleteCharacters(int count) = 0;
};

// The clipboard a paste goes through, with a change count that grows with every change by anyone
// (the app's own writes included). Saved clipboards are lists of items, each a map of MIME type to
// data; X11's clipboard holds one item.
class Pasteboard : public QObject {
    Q_OBJECT
public:
    using Item = QMap<QString, QByteArray>;

    // Counts the changes of `clipboard`'s Clipboard mode from now on.
    explicit Pasteboard(QClipboard *clipboard, QObject *parent = nullptr);

    qint64 changeCount() const { return changeCount_; }
    // How many times a client (another window, through the X selection, or this process) took data of the
    // contents this pasteboard wrote last; counted from that write on.
    qint64 servedCount() const { return servedCount_; }
    // The current items: one map of every format that gave data (an owner that does not answer within
    // Qt's clipboard wait gives none for that format), none when the clipboard is empty.
    QList<Item> items() const;
    // Replaces the contents with these items (X11 keeps the first); an empty list clears it.
    void write(const QList<Item> &items);
    // Replaces the contents with plain text only.
    void writeText(const QString &text);

private:
    QClipboard *clipboard_;
    qint64 changeCount_ = 0;
    qint64 written_ = 0; // the writes so far: data taken of an older one is not counted
    qint64 servedCount_ = 0;
};

// How a paste through the clipboard ended: pasted (the focused window asked for the text), sent (Ctrl+V went
// out but no window asked for the text in time, so it stays on the clipboard), or left on the clipboard as plain
// text without a keystroke, and why.
class PasteOutcome {
public:
    enum class CopiedReason { noAccessibility, secureInput, postFailed };

    static PasteOutcome pasted() { return PasteOutcome(Kind::pasted, std::nullopt); }
    static PasteOutcome sent() { return PasteOutcome(Kind::sent, std::nullopt); }
    static PasteOutcome copied(CopiedReason reason) { return PasteOutcome(Kind::copied, reason); }

    bool isPasted() const { return kind_ == Kind::pasted; }
    bool isSent() const { return kind_ == Kind::sent; }
    // Why the text was only copied; empty when it was pasted or sent.
    std::optional<CopiedReason> copiedReason() const { return reason_; }
    bool operator==(const PasteOutcome &) const = default;

private:
    enum class Kind { pasted, sent, copied };
    PasteOutcome(Kind kind, std::optional<CopiedReason> reason)
        : kind_(kind)
        , reason_(reason) {}
    Kind kind_;
    std::optional<CopiedReason> reason_;
};

// Types dictated text into the front application while the user speaks, and pastes a whole text
// through the clipboard. The streamer keeps what it typed and, for each new partial text, deletes the
// characters that no longer match and types the rest. Before every piece it checks that the same
// application is in front, that keys may be posted and that no password prompt holds the keyboard;
// only pieces that were sent count as typed. Characters are grapheme clusters, equal when canonically
// equivalent. Main thread only.
class TextStreamer : public QObject {
    Q_OBJECT
public:
    enum class StopReason { focusMoved, noAccessibility, secureInput, postFailed, notStarted };
    static QString name(StopReason reason);

    struct Checks {
        std::function<std::optional<qint64>()> frontmostPID; // the front application, none without one
        std::function<bool()> accessibility;                 // keys may be posted
        std::function<bool()> secureInput;                   // a password prompt holds the keyboard
    };

    struct Edit {
        int deleteCount = 0;
        QString insert;
        bool operator==(const Edit &) const = default;
    };

    using Stopped = std::pair<QString, StopReason>;

    TextStreamer(TextStreamTypist &typist, Checks checks, DebugLog *log = nullptr, QObject *parent = nullptr);
    ~TextStreamer() override;

    void begin();
    void update(const QString &text);
    // None when everything was typed, else what was typed and why typing stopped.
    QCoro::Task<std::optional<Stopped>> finish(QString text);
    QCoro::Task<void> undo();

    // The common-prefix edit from `typed` to `target`.
    static Edit edit(const QString &typed, const QString &target);
    static QStringList characters(const QString &text);
    static int characterCount(const QString &text);

    // What a paste needs of the system; KeyEventTypist::pasteSystem() gives the live steps, tests their
    // own (the waits among them, so no test waits on the wall clock).
    struct PasteSystem {
        std::function<bool()> accessibility;
        std::function<bool()> secureInput;
        std::function<bool()> modifiersHeld; // Shift, Ctrl, Alt or Super down (Caps Lock does not count)
        std::function<QCoro::Task<bool>()> postPasteKeystroke;
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep;
        std::function<double()> monotonicSeconds;
    };
    static constexpr std::chrono::milliseconds restoreDelay{900};
    static constexpr std::chrono::milliseconds modifierWait{600};
    static constexpr std::chrono::milliseconds serveWait{2000};

    // Puts `text` on the clipboard as one marked item (so clipboard managers keep nothing), waits up to
    // 0.6 s for the modifiers to be let go, posts Ctrl+V and waits up to 2 s for a window to ask for the text.
    // Asked: pasted, and 0.9 s later the earlier clipboard comes back unless someone changed it meanwhile.
    // Not asked (the keystroke went to a menu, or to a window where Ctrl+V is no paste): sent, and the text stays
    // on the clipboard, so the words are not lost. Pastes in quick succession keep the clipboard from before the
    // first. Without keys to post the text stays on the clipboard as plain text.
    static QCoro::Task<PasteOutcome> paste(QString text, Pasteboard *pasteboard, PasteSystem system,
                                           DebugLog *log = nullptr);
    static PasteOutcome leaveOnClipboard(const QString &text, Pasteboard &pasteboard,
                                         PasteOutcome::CopiedReason reason);
    static qint64 copyToClipboard(const QString &text, Pasteboard &pasteboard);
    static QList<Pasteboard::Item> snapshot(const Pasteboard &pasteboard);
    static void restore(const QList<Pasteboard::Item> &saved, Pasteboard &pasteboard);
    static bool hasPendingRestore();

signals:
    void workerIdle();

private:
    struct Session;

    void schedule(const std::shared_ptr<Session> &session);
    QCoro::Task<void> drain();
    QCoro::Task<void> run(std::shared_ptr<Session> session);
    StopReason whyNotPosted(const std::shared_ptr<Session> &session) const;
    void log(const QString &line);

    TextStreamTypist &typist_;
    const Checks checks_;
    DebugLog *log_;
    std::shared_ptr<Session> session_;
    std::deque<std::shared_ptr<Session>> queue_;
    bool draining_ = false;
};

} // namespace tarnwick
