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
};

// How a paste through the clipboard ended: pasted, or left on the clipboard as plain text and why.
class PasteOutcome {
public:
    enum class CopiedReason { noAccessibility, secureInput, postFailed };

    static PasteOutcome pasted() { return PasteOutcome(std::nullopt); }
    static PasteOutcome copied(CopiedReason reason) { return PasteOutcome(reason); }

    bool isPasted() const { return !reason_.has_value(); }
    // Why the text was only copied; empty when it was pasted.
    std::optional<CopiedReason> copiedReason() const { return reason_; }
    bool operator==(const PasteOutcome &) const = default;

private:
    explicit PasteOutcome(std::optional<CopiedReason> reason)
        : reason_(reason) {}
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

    // Puts `text` on the clipboard as one marked item (so clipboard managers keep nothing), waits up to
    // 0.6 s for the modifiers to be let go, posts Ctrl+V and, 0.9 s later, puts the earlier clipboard
    // back unless someone changed it meanwhile. Pastes in quick succession keep the clipboard from
    // before the first. Without keys to post the text stays on the clipboard as plain text.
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
    void log(const QString &line);

    TextStreamTypist &typist_;
    const Checks checks_;
    DebugLog *log_;
    std::shared_ptr<Session> session_;
    std::deque<std::shared_ptr<Session>> queue_;
    bool draining_ = false;
};

} // namespace tarnwick
