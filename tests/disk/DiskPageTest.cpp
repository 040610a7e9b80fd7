#include "disk/DiskItem.h"
#include "disk/DiskView.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSignalSpy>
#include <QStringList>

#include <vector>

using tarnwick::DiskItem;
using tarnwick::DiskView;

namespace {

std::vector<DiskView::Page> everyPage() {
    std::vector<DiskView::Page> pages;
    for (const DiskItem::Kind kind : DiskItem::allKinds) {
        pages.push_back(DiskView::Page::items(kind));
    }
    for (const auto &page : {DiskView::Page::overview(), DiskView::Page::worktrees(), DiskView::Page::automation(),
                             DiskView::Page::sharing(), DiskView::Page::history(), DiskView::Page::spotlight(),
                             DiskView::Page::backups(), DiskView::Page::icloud()}) {
        pages.push_back(page);
    }
    return pages;
}

} // namespace

TEST(DiskItemKind, KindsInOrderWithRawValues) {
    QStringList raw;
    for (const DiskItem::Kind kind : DiskItem::allKinds) {
        raw << DiskItem::kindRawValue(kind);
        EXPECT_EQ(DiskItem::kindFromRawValue(DiskItem::kindRawValue(kind)), kind);
    }
    EXPECT_EQ(raw, QStringList({"scratch", "version", "build", "npx", "simulator"}));
    EXPECT_FALSE(DiskItem::kindFromRawValue(QStringLiteral("Scratch")).has_value());
}

TEST(DiskViewPage, EqualOnlyToItselfAndHashedAlike) {
    const std::vector<DiskView::Page> pages = everyPage();
    QStringList names;
    QHash<DiskView::Page, int> keyed;
    for (size_t i = 0; i < pages.size(); ++i) {
        names << pages[i].name();
        keyed.insert(pages[i], static_cast<int>(i));
        for (size_t j = 0; j < pages.size(); ++j) {
            EXPECT_EQ(pages[i] == pages[j], i == j) << names.last().toStdString() << " against " << j;
        }
        const DiskView::Page copy = pages[i];
        EXPECT_EQ(qHash(copy, 5u), qHash(pages[i], 5u));
    }
    EXPECT_EQ(keyed.size(), 13);
    EXPECT_EQ(names.mid(0, 6), QStringList({"items(scratch)", "items(version)", "items(build)", "items(npx)",
                                            "items(simulator)", "overview"}));
    EXPECT_EQ(DiskView::Page(), DiskView::Page::overview());
    // Items without a kind is no page of its own.
    EXPECT_EQ(DiskView::Page(DiskView::Page::Case::items), DiskView::Page::overview());
    EXPECT_EQ(DiskView::Page::items(DiskItem::Kind::npx).itemKind(), DiskItem::Kind::npx);
    EXPECT_FALSE(DiskView::Page::history().itemKind().has_value());
}

