#pragma once

#include "crew/engine/CrewDigest.h"
#include "crew/engine/CrewKeeper.h"

#include "crew/team/TeamSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace tarnwick {

// The digest files in the Digests folder of the crew support folder: "digest-" and the save time as a UTC
// stamp ("yyyyMMdd'T'HHmmss'Z'"), perhaps followed by letters for later saves in the same second, and ".md".
// Nothing is cached: every call reads the folder afresh.
struct CrewDigestWriter {
    CrewKeeper keeper;

    QString folder() const;
    // The digest whose name is the last, in name order, of the names that carry a stamp; nothing when there is
    // none or that file cannot be read as UTF-8 (older digests are not tried then).
    std::optional<CrewDigest> latest() const;
    // Writes `text` as the digest of `date`, beside any digest of the same second (never over it). Throws
    // platform::AtomicFile::Error.
    CrewDigest save(const QString &text, const QDateTime &date) const;

    // The brief of a digest run: the facts the app holds on `members` (in the snapshot's order) and `report`, the
    // files to read, the changes since the last digest and the findings counts, dated `now` in `zone`.
    QString brief(const QList<TeamMember> &members, const CrewReport &report, const QDateTime &now,
                  const QTimeZone &zone = QTimeZone::systemTimeZone()) const;
    // The chief of staff's agent definition for `claude --agents`; "{}" when it cannot be written.
    static QString agentsJSON();
    // Its prompt, 29 lines joined by line feeds.
    static QString chiefOfStaffPrompt();
    // The `claude` arguments of a digest run with `model`.
    static QStringList arguments(const QString &model);
    // The label of a member in the brief: persona name (", " and the title in lower case when it differs), or
    // the display name, then " (agent `name`)".
    static QString briefLabel(const TeamMember &member);

    // The date of a digest file name, or nothing when the name is not "digest-", a stamp, letters a to z and ".md".
    static std::optional<QDateTime> dateOfName(const QString &fileName);
};

} // namespace tarnwick
