#include "crew/views/CrewPage.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTimeZone>

#include <vector>

using tarnwick::CrewFileKind;
using tarnwick::CrewPage;

namespace {

const QUuid firstID = QUuid::fromString(QStringLiteral("{6f1c2b1e-3d4a-4e5f-9a8b-7c6d5e4f3a2b}"));
const QUuid secondID = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
const QDateTime when(QDate(2025, 3, 3), QTime(10, 0), QTimeZone::utc());

// One page of every case, and beside each the pages that differ from it in one value only.
std::vector<CrewPage> everyPage() {
    return {CrewPage::changes("ada"),
            CrewPage::changes("bo"),
            CrewPage::file("ada", CrewFileKind::ledger),
            CrewPage::file("ada", CrewFileKind::charter),
            CrewPage::file("ada", CrewFileKind::notebook),
            CrewPage::file("bo", CrewFileKind::ledger),
            CrewPage::assign("ada", "bo"),
            CrewPage::assign("bo", "ada"),
            CrewPage::run(firstID, when),
            CrewPage::run(secondID, when),
            CrewPage::run(firstID, when.addSecs(1)),
            CrewPage::report("ada", firstID),
            CrewPage::report("ada", secondID),
            CrewPage::submit("ada"),
            CrewPage::update("ada"),
            CrewPage::overview(),
            CrewPage::calendar(),
            CrewPage::digest(),
            CrewPage::hire()};
}

} // namespace

TEST(CrewPage, EqualOverTheCaseAndEveryValue) {
    const std::vector<CrewPage> pages = everyPage();
    for (size_t i = 0; i < pages.size(); ++i) {
        for (size_t j = 0; j < pages.size(); ++j) {
            EXPECT_EQ(pages[i] == pages[j], i == j) << i << " against " << j;
        }
    }
    EXPECT_EQ(CrewPage(), CrewPage::overview());
    // The same member on pages of different cases, and the same moment in another zone.
    EXPECT_NE(CrewPage::submit("ada"), CrewPage::changes("ada"));
    EXPECT_EQ(CrewPage::run(firstID, when), CrewPage::run(firstID, when.toTimeZone(QTimeZone(3600))));
}

TEST(CrewPage, EqualPagesHashAlikeAndKeyAHash) {
    QHash<CrewPage, int> keyed;
    const std::vector<CrewPage> pages = everyPage();
    for (size_t i = 0; i < pages.size(); ++i) {
        keyed.insert(pages[i], static_cast<int>(i));
    }
    EXPECT_EQ(keyed.size(), static_cast<qsizetype>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
        const CrewPage copy = pages[i];
        EXPECT_EQ(qHash(copy, 11u), qHash(pages[i], 11u));
        EXPECT_EQ(keyed.value(copy, -1), static_cast<int>(i));
    }
    EXPECT_EQ(qHash(CrewPage::run(firstID, when)), qHash(CrewPage::run(firstID, when.toTimeZone(QTimeZone(3600)))));
}
