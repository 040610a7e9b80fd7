// An organization card laid out offscreen at the popover's width: the repository rows keep short names whole,
// whether the card opens with them or they arrive after it is made.
#include "../../ui/kit/LanternTestSupport.h"

#include "costs/views/ActionsUsageCard.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTimeZone>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

const QDateTime march = QDateTime(QDate(2026, 3, 14), QTime(10, 0), QTimeZone::utc());
const QLocale english(QLocale::English, QLocale::UnitedStates);

ActionsRepoUsage repo(const char *name, std::optional<QString> runner, bool isPublic) {
    ActionsRepoUsage row;
    row.name = QString::fromLatin1(name);
    row.runner = std::move(runner);
    row.isPublic = isPublic;
    row.minutes = 120;
    row.gross = 0.96;
    row.net = isPublic ? 0 : 0.96;
    row.discount = isPublic ? 0.96 : 0;
    return row;
}

QVariantMap cardRow(const std::vector<ActionsRepoUsage> &repos) {
    ActionsOrgUsage usage;
    usage.org = QStringLiteral("acme");
    usage.plan = QStringLiteral("free");
    usage.repos = repos;
    return ActionsUsageCard::row(usage, QStringLiteral("GitHub Actions"), QStringLiteral("2026-03"), march, true,
                                 english);
}

} // namespace

TEST(ActionsCardLayout, ShortRepositoryNamesAreDrawnWhole) {
    const std::vector<ActionsRepoUsage> repos = {repo("docs", QStringLiteral("Linux"), true),
                                                 repo("web", QStringLiteral("macOS"), false),
                                                 repo("api", std::nullopt, false), repo("x", std::nullopt, true)};
    // The list drawn open, not halfway through its opening.
    ReduceMotionScope still(true);
    // Made open with its rows, and made empty then given them, as the section does when a reading arrives.
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "rows given later" : "rows at once");
        QmlTestEngine qml;
        QObject *root = qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Costs/ActionsUsageCard.qml")),
                                   {{"row", later ? QVariantMap{} : cardRow(repos)}, {"width", 344}});
        ASSERT_NE(root, nullptr);
        auto *card = qobject_cast<QQuickItem *>(root);
        qml.render(card, QSize(344, 500));
        if (later) {
            card->setProperty("row", cardRow(repos));
            qml.render(card, QSize(344, 500));
        }
        const QList<QQuickItem *> names = visibleItemsNamed(card, "actionsRepoName");
        ASSERT_EQ(int(names.size()), int(repos.size()));
        for (int i = 0; i < int(names.size()); ++i) {
            QQuickItem *name = names[i];
            EXPECT_EQ(name->property("text").toString(), repos[std::size_t(i)].name);
            EXPECT_FALSE(name->property("truncated").toBool()) << repos[std::size_t(i)].name.toStdString();
            EXPECT_GE(name->width(), name->implicitWidth()) << repos[std::size_t(i)].name.toStdString();
        }
        QQuickItem *month = part(card, "actionsCardMonth");
        ASSERT_NE(month, nullptr);
        EXPECT_FALSE(month->property("truncated").toBool()) << month->property("text").toString().toStdString();
    }
}
