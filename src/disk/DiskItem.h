#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace tarnwick {

// One leftover the clean-up found on disk: a session's scratch folder, an installed Claude Code version, a build
// folder whose project is gone, an npx cache entry, or a simulator. A plain value made fresh by every scan and never
// written anywhere; only `bytes` changes after it is made (the monitor measures it). Its identity is its path.
struct DiskItem {
    // The kinds of leftovers, in declaration order; their raw values are the case names.
    enum class Kind { scratch, version, build, npx, simulator };

    static constexpr std::array<Kind, 5> allKinds{Kind::scratch, Kind::version, Kind::build, Kind::npx,
                                                  Kind::simulator};

    // Whether anything of the kind can exist on this system. Xcode's build folders and the simulators come with
    // Xcode, which Linux has not: their pages, sidebar rows and cards are left out rather than shown always empty.
    static constexpr bool foundHere(Kind kind) { return kind != Kind::build && kind != Kind::simulator; }

    static QString kindRawValue(Kind kind);
    // The kind of a raw value (exact match), or none.
    static std::optional<Kind> kindFromRawValue(const QString &raw);

    // Whether the item may be removed: clearable, or kept for a short reason shown as its tag. Two kept states
    // are equal when their reasons are.
    class State {
    public:
        // Clearable.
        State() = default;
        static State clearable() { return State(); }
        static State kept(QString reason) {
            State state;
            state.kept_ = true;
            state.reason_ = std::move(reason);
            return state;
        }

        bool isClearable() const { return !kept_; }
        bool isKept() const { return kept_; }
        // The reason of a kept state; empty for a clearable one.
        const QString &reason() const { return reason_; }

        bool operator==(const State &) const = default;

    private:
        bool kept_ = false;
        QString reason_;
    };

    // The kept reasons the scanner gives.
    static QString inUse() { return QStringLiteral("In use"); }
    static QString unknown() { return QStringLiteral("Unknown"); }
    static QString current() { return QStringLiteral("Current"); }
    static QString recent() { return QStringLiteral("Recent"); }

    // The absolute path of the folder or file the item stands for.
    QString path;
    Kind kind = Kind::scratch;
    // The main line shown for the item.
    QString title;
    // A second line; absent when there is nothing to say.
    std::optional<QString> detail;
    State state;
    // The latest use the file dates tell of; absent when unknown.
    std::optional<QDateTime> lastUsed;
    // Allocated bytes on disk; absent until measured.
    std::optional<qint64> bytes;

    const QString &id() const { return path; }
    // A simulator item whose detail says it can no longer run.
    bool cannotRun() const;

    // Every field compared, bytes included.
    bool operator==(const DiskItem &) const = default;
};

// Hashes the kind's position in declaration order.
size_t qHash(DiskItem::Kind kind, size_t seed = 0) noexcept;

} // namespace tarnwick
