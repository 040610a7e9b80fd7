#include "inbox/TownInviteLedger.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace tarnwick {

namespace {

double secondsSince1970(const QDateTime &date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

void record(std::map<QString, double> &entries, const QString &id, double now) {
    entries[id] = now;
}

std::optional<std::map<QString, double>> decodedTimes(const nlohmann::json &value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    std::map<QString, double> times;
    for (const auto &[id, time] : value.items()) {
        if (!time.is_number()) {
            return std::nullopt;
        }
        times.emplace(QString::fromStdString(id), time.get<double>());
    }
    return times;
}

nlohmann::json encodedTimes(const std::map<QString, double> &times) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto &[id, time] : times) {
        object[id.toStdString()] = time;
    }
    return object;
}

} // namespace

TownInviteLedger::Admission TownInviteLedger::admit(const std::vector<TownInvite> &invites,
                                                    const QSet<QString> &delivered, bool enabled,
                                                    const QDateTime &now, const QTimeZone &zone) {
    rollOver(now, zone);
    const double at = secondsSince1970(now);
    const bool daytime = inDaytime(now, zone);

    Admission admission;
    QSet<QString> open;
    std::vector<const TownInvite *> openInvites;
    for (const TownInvite &invite : invites) {
        // An expired invite takes no part: neither announced nor recorded.
        if (invite.isOpen(now)) {
            open.insert(invite.inviteId);
            openInvites.push_back(&invite);
        }
    }
    for (const QString &id : delivered) {
        if (!open.contains(id)) {
            admission.stale.append(id);
        }
    }

    for (const TownInvite *invite : openInvites) {
        const QString &id = invite->inviteId;
        if (seen.contains(id)) {
            continue; // also the second copy of an invite listed twice
        }
        if (delivered.contains(id)) {
            // Already on screen (it came by push): decided, and not counted against the day.
            record(seen, id, at);
            continue;
        }
        if (!enabled) {
            // Muted as well: a later push of the same invite must not show it past the switch.
            record(seen, id, at);
            record(muted, id, at);
            continue;
        }
        if (!daytime) {
            continue; // a poll inside the window may still announce it
        }
        if (shownToday >= announcementsPerDay) {
            // Muted as well: a later push of the same invite must not show it past the cap.
            record(seen, id, at);
            record(muted, id, at);
            continue;
        }
        record(seen, id, at);
        ++shownToday;
        admission.announce.push_back(*invite);
    }
    prune(at);
    return admission;
}

bool TownInviteLedger::admitPushed(const QString &id, bool enabled, const QDateTime &now, const QTimeZone &zone) {
    rollOver(now, zone);
    if (seen.contains(id)) {
        return !muted.contains(id);
    }
    if (!inDaytime(now, zone)) {
        return false; // not recorded: judged afresh when it comes again
    }
    const double at = secondsSince1970(now);
    record(seen, id, at);
    if (enabled && shownToday < announcementsPerDay) {
        ++shownToday;
        prune(at);
        return true;
    }
    record(muted, id, at);
    return false;
}

QString TownInviteLedger::dayKey(const QDateTime &date, const QTimeZone &zone) {
    const QDate local = date.toTimeZone(zone).date();
    const int year = local.isValid() ? local.year() : 0;
    const int month = local.isValid() ? local.month() : 0;
    const int dayOfMonth = local.isValid() ? local.day() : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, dayOfMonth);
    return QString::fromLatin1(text);
}

void TownInviteLedger::rollOver(const QDateTime &now, const QTimeZone &zone) {
    const QString today = dayKey(now, zone);
    if (today != day) {
        day = today;
        shownToday = 0;
    }
}

void TownInviteLedger::prune(double now) {
    const double oldest = now - retentionSeconds;
    for (std::map<QString, double> *entries : {&seen, &muted}) {
        std::erase_if(*entries, [oldest](const auto &entry) { return entry.second < oldest; });
    }
}

bool TownInviteLedger::inDaytime(const QDateTime &now, const QTimeZone &zone) {
    const QTime local = now.toTimeZone(zone).time();
    if (!local.isValid()) {
        return false;
    }
    return local.hour() >= firstHour && local.hour() <= lastHour;
}

std::optional<TownInviteLedger> TownInviteLedger::decoded(const QByteArray &bytes) {
    const nlohmann::json json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto seenValue = json.find("seen");
    const auto mutedValue = json.find("muted");
    const auto dayValue = json.find("day");
    const auto shownValue = json.find("shownToday");
    if (seenValue == json.end() || mutedValue == json.end() || dayValue == json.end() || shownValue == json.end()) {
        return std::nullopt;
    }
    if (!dayValue->is_string() || !(shownValue->is_number_integer())) {
        return std::nullopt;
    }
    std::optional<std::map<QString, double>> seenTimes = decodedTimes(*seenValue);
    std::optional<std::map<QString, double>> mutedTimes = decodedTimes(*mutedValue);
    if (!seenTimes || !mutedTimes) {
        return std::nullopt;
    }
    TownInviteLedger ledger;
    ledger.seen = std::move(*seenTimes);
    ledger.muted = std::move(*mutedTimes);
    ledger.day = QString::fromStdString(dayValue->get<std::string>());
    ledger.shownToday = shownValue->get<qint64>();
    return ledger;
}

std::optional<QByteArray> TownInviteLedger::encoded() const {
    for (const std::map<QString, double> *entries : {&seen, &muted}) {
        for (const auto &entry : *entries) {
            if (!std::isfinite(entry.second)) {
                return std::nullopt;
            }
        }
    }
    try {
        nlohmann::json json = nlohmann::json::object();
        json["seen"] = encodedTimes(seen);
        json["muted"] = encodedTimes(muted);
        json["day"] = day.toStdString();
        json["shownToday"] = shownToday;
        return QByteArray::fromStdString(json.dump());
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

} // namespace tarnwick
