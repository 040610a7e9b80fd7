/*
 * Prints the board records as short text when a test comparison fails. GoogleTest finds the
 * overloads by argument-dependent lookup, so they sit in the records' own namespace. Larger
 * records are printed through smaller ones, from a state to its boards and on to their ranks, race
 * and personal figures, so an overload has to be declared above those that call it. All are
 * inline, which lets several test files include the header.
 */
#pragma once

// Readable failure output for the board records in the dashboard tests.
#include "QtPrinters.h"
#include "dashboard/DashboardModels.h"
#include "dashboard/DashboardService.h"

#include <QString>

#include <ostream>

namespace tarnwick {

inline void PrintTo(const DashboardRank &rank, std::ostream *out) {
    *out << "{" << rank.metric.toStdString() << " value " << rank.value << " #" << rank.rank << " of "
         << rank.totalUsers << " percentile " << rank.percentile << "}";
}

// The id and its label appear only when there is one: {#1 Ann 90} against {#2 Me 80 you id me}.
inline void PrintTo(const DashboardRace::Row &row, std::ostream *out) {
    *out << "{#" << row.rank << " " << row.name.toStdString() << " " << row.value << (row.isYou ? " you" : "")
         << (row.userId.isEmpty() ? "" : " id ") << row.userId.toStdString() << "}";
}

inline void PrintTo(const DashboardRace &race, std::ostream *out) {
    *out << "{yourRank ";
    // An absent place prints as none, which keeps it apart from a place of 0.
    if (race.yourRank) {
        *out << *race.yourRank;
    } else {
        *out << "none";
    }
    *out << ", rows";
    for (const DashboardRace::Row &row : race.rows) {
        *out << " ";
        PrintTo(row, out);
    }
    *out << "}";
}

inline void PrintTo(const DashboardPersonal &personal, std::ostream *out) {
    *out << "{streak " << personal.currentStreak << "/" << personal.longestStreak << ", bests " << personal.bestLines
         << " " << personal.bestPRs << " " << personal.bestCommits << " " << personal.bestActiveSeconds << "}";
}

inline void PrintTo(const DashboardBoards &boards, std::ostream *out) {
    *out << "{today";
    for (const DashboardRank &rank : boards.todayRanks) {
        *out << " ";
        PrintTo(rank, out);
    }
    *out << ", race ";
    if (boards.race) {
        PrintTo(*boards.race, out);
    } else {
        *out << "none";
    }
    *out << ", week";
    for (const DashboardRank &rank : boards.weekRanks) {
        *out << " ";
        PrintTo(rank, out);
    }
    *out << ", personal ";
    if (boards.personal) {
        PrintTo(*boards.personal, out);
    } else {
        *out << "none";
    }
    *out << "}";
}

inline void PrintTo(const DashboardState &state, std::ostream *out) {
    // Without a default case, a compiler that warns about unhandled enumerators can point out a
    // kind added later.
    switch (state.kind()) {
    case DashboardState::Kind::ready:
        *out << "ready ";
        // boards() is dereferenced for ready alone, since a state such as signedOut has a null
        // pointer there.
        PrintTo(*state.boards(), out);
        return;
    case DashboardState::Kind::loading:
        *out << "loading";
        return;
    case DashboardState::Kind::signedOut:
        *out << "signedOut";
        return;
    case DashboardState::Kind::unavailable:
        *out << "unavailable";
        return;
    }
}

inline void PrintTo(const DashboardService::RaceLoad &load, std::ostream *out) {
    switch (load.kind()) {
    case DashboardService::RaceLoad::Kind::ready:
        *out << "ready ";
        PrintTo(*load.race(), out);
        return;
    case DashboardService::RaceLoad::Kind::loading:
        *out << "loading";
        return;
    case DashboardService::RaceLoad::Kind::failed:
        *out << "failed";
        return;
    }
}

inline void PrintTo(const BoardReactions &reactions, std::ostream *out) {
    *out << "{counts";
    // QMap walks its keys in ascending order, so equal reactions print alike however they were
    // filled: {counts u1: 👍=2, mine u1=👍}.
    for (auto row = reactions.counts.cbegin(); row != reactions.counts.cend(); ++row) {
        *out << " " << row.key().toStdString() << ":";
        for (auto count = row->cbegin(); count != row->cend(); ++count) {
            *out << " " << count.key().toStdString() << "=" << count.value();
        }
    }
    *out << ", mine";
    for (auto given = reactions.mine.cbegin(); given != reactions.mine.cend(); ++given) {
        *out << " " << given.key().toStdString() << "=" << given.value().toStdString();
    }
    *out << "}";
}

} // namespace tarnwick
