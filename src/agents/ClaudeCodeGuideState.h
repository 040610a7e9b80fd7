#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tarnwick {

class SetupGuide;

// The setup guide's Claude Code band step: the band's state as the band's installer reports it, read once while
// none is known (as the guide reaches the step or the screen appears), and the adding. Main thread only.
class ClaudeCodeGuideState : public QObject {
    Q_OBJECT

public:
    // The band listed by Claude Code and on or off (each with the version it lists, if any), no claude command, a
    // build without the band, or not listed.
    struct Band {
        enum class Kind { installed, switchedOff, claudeMissing, notBundled, notInstalled };
        Kind kind = Kind::notInstalled;
        std::optional<QString> version;
        bool operator==(const Band &) const = default;
    };

    // What the step reads and changes of the band.
    struct Access {
        std::function<QCoro::Task<Band>()> read;
        std::function<QCoro::Task<void>()> add; // may fail
    };

    static inline const QString addedText = QStringLiteral("Band added");
    static inline const QString claudeMissingText = QStringLiteral("The claude command was not found");
    static inline const QString unconfirmedText = QStringLiteral(
        "Claude Code didn't confirm the band was added. Try again, or skip and add it in Settings, Tools.");

    explicit ClaudeCodeGuideState(Access access, QObject *parent = nullptr);

    // The guide opens: no state is known yet.
    void open();

    const Access &access() const { return access_; }
    const std::optional<Band> &band() const { return band_; }
    void setBand(Band band);

    // Reads the band's state unless it is known (or a question is out).
    void prefetch();
    // Adds the band (or turns it back on) unless it is there already or cannot be added, and records the outcome;
    // a failure or an unconfirmed add becomes the guide's problem.
    QCoro::Task<void> apply(SetupGuide *guide);

signals:
    void changed();

private:
    QCoro::Task<void> fetch();

    Access access_;
    std::optional<Band> band_;
    bool fetching_ = false;
};

} // namespace tarnwick
