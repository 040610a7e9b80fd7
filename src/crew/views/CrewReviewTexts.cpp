#include "crew/views/CrewReviewTexts.h"

#include "crew/team/RelativeAge.h"

#include <QLocale>

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tarnwick::CrewReviewTexts {

namespace {

icu::UnicodeString toICU(const QString &text) {
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromICU(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString icuLocaleName(const QString &localeName) {
    if (localeName.isEmpty() || localeName == u"C" || localeName == u"POSIX" || localeName.startsWith(u"C.")) {
        return QStringLiteral("en_GB");
    }
    return localeName;
}

// The plain English form, for a locale ICU cannot give a list pattern for.
QString englishList(const QStringList &names) {
    if (names.size() < 2) {
        return names.join(QString());
    }
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace

QString joinedNames(const QStringList &names, const QString &localeName) {
    if (names.size() < 2) {
        return names.join(QString());
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(icuLocaleName(localeName).toUtf8().constData());
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(locale, status));
    if (U_FAILURE(status) || !formatter) {
        return englishList(names);
    }
    std::vector<icu::UnicodeString> items;
    items.reserve(static_cast<size_t>(names.size()));
    for (const QString &name : names) {
        items.push_back(toICU(name));
    }
    icu::UnicodeString joined;
    formatter->format(items.data(), static_cast<int32_t>(items.size()), joined, status);
    return U_FAILURE(status) ? englishList(names) : fromICU(joined);
}

QString joinedNames(const QStringList &names) {
    return joinedNames(names, QLocale().name());
}

QString changesSubtitle(const QList<CrewKeeper::Change> &changes, const QDateTime &now, const QTimeZone &zone) {
    if (changes.isEmpty()) {
        return QStringLiteral("Charter and notebook");
    }
    const auto earliest = std::min_element(changes.begin(), changes.end(),
                                           [](const auto &a, const auto &b) { return a.since < b.since; });
    // "Since yesterday", "Since 24 Feb", but "From 3h ago": "since" takes a point in time, not an age.
    const QString age = relativeAge(earliest->since, now, zone);
    const bool anAge = age.endsWith(QLatin1String(" ago")) || age == QLatin1String("just now");
    return (anAge ? QStringLiteral("From ") : QStringLiteral("Since ")) + age;
}

std::optional<ChangesWarning> changesWarning(std::optional<CrewAttention::Kind> attention, const QString &name) {
    if (attention == CrewAttention::Kind::guardMissing) {
        return ChangesWarning{QStringLiteral("The rule that kept ") + name +
                                  QStringLiteral(" to the notebook is no longer in this charter. Until it is back, "
                                                 "nothing stops writes elsewhere."),
                              true};
    }
    if (attention == CrewAttention::Kind::charterEdited) {
        return ChangesWarning{
            QStringLiteral("This charter was edited outside Tarnwick. Keep the edit, or put the old charter back."),
            false};
    }
    return std::nullopt;
}

bool offersRestore(std::optional<CrewAttention::Kind> attention) {
    return changesWarning(attention, QString()).has_value();
}

bool primaryKeeps(std::optional<CrewAttention::Kind> attention) {
    return attention == CrewAttention::Kind::charterEdited;
}

QString changeTitle(CrewHistory::Kind kind) {
    return kind == CrewHistory::Kind::charter ? QStringLiteral("Charter") : QStringLiteral("Notebook");
}

QString changeLabel(CrewHistory::Kind kind, qsizetype added, qsizetype removed) {
    return changeTitle(kind) + QStringLiteral(": ") + QString::number(added) + QStringLiteral(" lines added, ") +
           QString::number(removed) + QStringLiteral(" removed");
}

QStringList crewNames(const std::optional<TeamSnapshot> &snapshot) {
    QStringList names;
    if (!snapshot) {
        return names;
    }
    for (const TeamMember &member : snapshot->members) {
        names.append(member.displayName());
    }
    return names;
}

QString digestSubtitle(const std::optional<CrewDigest> &digest, const QStringList &covered, const QDateTime &now,
                       const QTimeZone &zone, const QString &localeName) {
    if (!digest) {
        return QStringLiteral("Written by Aurelia, chief of staff, when you ask");
    }
    QStringList parts{QStringLiteral("By Aurelia"), QStringLiteral("written ") + relativeAge(digest->date, now, zone)};
    if (!covered.isEmpty()) {
        parts.append(QStringLiteral("covers ") + joinedNames(covered, localeName));
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString staleNote(const std::optional<CrewDigest> &digest, const QStringList &crew, const QDateTime &now,
                  const QString &localeName) {
    if (!digest) {
        return {};
    }
    const QStringList covered = digest->covered(crew);
    QStringList missing;
    for (const QString &name : crew) {
        if (!covered.contains(name)) {
            missing.append(name);
        }
    }
    if (!missing.isEmpty()) {
        return QStringLiteral("It doesn\u2019t cover ") + joinedNames(missing, localeName) +
               QStringLiteral(" yet. Write a new one to include ") +
               (missing.size() == 1 ? QStringLiteral("them") : QStringLiteral("everyone")) + QStringLiteral(".");
    }
    if (digest->date.isValid() && digest->date.secsTo(now) > 604800) {
        return QStringLiteral("It\u2019s over a week old. Write a new one for this week.");
    }
    return {};
}

QString decisionsHeading(qsizetype open) {
    if (open == 0) {
        return QStringLiteral("Decisions, all made");
    }
    if (open == 1) {
        return QStringLiteral("1 decision for you");
    }
    return QString::number(open) + QStringLiteral(" decisions for you");
}

QString askTitle(bool hasDigest, bool preparing) {
    if (preparing) {
        return QStringLiteral("Writing\u2026");
    }
    return hasDigest ? QStringLiteral("Write a new one") : QStringLiteral("Ask for a digest");
}

} // namespace tarnwick::CrewReviewTexts
