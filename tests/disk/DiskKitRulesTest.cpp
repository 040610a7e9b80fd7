// The rules behind the clean-up pages' controls, the confirmation dialog and the illustrations: the pill's
// fills and opacity, the chip's colours, the dialog's one answer per question and its action after the
// dismissal, the kinds, the picture cache and the tinting, and a glyph for every symbol name the pages use.
#include "RunTask.h"

#include "disk/BackupsPageModel.h"
#include "disk/DiskArt.h"
#include "disk/DiskAutomationPageModel.h"
#include "disk/DiskDialogModel.h"
#include "disk/DiskQuestion.h"
#include "disk/DiskStyle.h"
#include "disk/SpotlightPageModel.h"
#include "disk/SpotlightWalkthroughModel.h"
#include "service/DebugLog.h"
#include "ui/kit/GlyphCatalog.h"
#include "ui/kit/SVGPath.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

using tarnwick::DiskArt;
using tarnwick::DiskArtImageProvider;
using tarnwick::DiskDialogModel;
using tarnwick::DiskQuestion;
using tarnwick::DiskQuestionHost;
using tarnwick::DiskStyle;
using tarnwick::GlyphCatalog;
using tarnwick::test::waitUntil;

namespace {

const QColor fill(0x1A1614);
const QColor tray(0xEAE2D7);
const QColor page(0xF4EFE8);

TEST(DiskStyle, PillFillOpacityAndClicks) {
    const struct {
        bool filled;
        bool hovering;
        QColor colour;
        double fillOpacity;
    } fills[] = {
        {false, false, page, 1.0},
        {false, true, tray, 1.0},
        {true, false, fill, 1.0},
        {true, true, fill, 0.85},
    };
    for (const auto &test : fills) {
        SCOPED_TRACE(testing::Message() << "filled " << test.filled << " hovering " << test.hovering);
        EXPECT_EQ(DiskStyle::pillFill(test.filled, test.hovering, fill, tray, page), test.colour);
        EXPECT_DOUBLE_EQ(DiskStyle::pillFillOpacity(test.filled, test.hovering), test.fillOpacity);
    }
    const struct {
        bool busy;
        bool enabledOutside;
        double opacity;
        bool clicks;
    } states[] = {
        {false, true, 1.0, true},
        {true, true, 1.0, false},
        {false, false, 0.55, false},
        {true, false, 0.55, false},
    };
    for (const auto &test : states) {
        SCOPED_TRACE(testing::Message() << "busy " << test.busy << " enabled " << test.enabledOutside);
        EXPECT_DOUBLE_EQ(DiskStyle::pillOpacity(test.enabledOutside), test.opacity);
        EXPECT_EQ(DiskStyle::pillTakesClicks(test.busy, test.enabledOutside), test.clicks);
    }
    EXPECT_EQ(DiskStyle::workingName(), QStringLiteral("Working"));
}

TEST(DiskStyle, ChipColoursByTone) {
    const struct {
        int tone;
        const char *text;
        const char *fill;
    } cases[] = {
        {DiskStyle::Good, "good", "goodTint"},
        {DiskStyle::Busy, "accentText", "accentTint"},
        {DiskStyle::Warn, "warn", "warnTint"},
        {DiskStyle::Plain, "secondaryText", "rowHover"},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(DiskStyle::chipTextColour(test.tone), QLatin1String(test.text)) << test.tone;
        EXPECT_EQ(DiskStyle::chipFillColour(test.tone), QLatin1String(test.fill)) << test.tone;
    }
}

// A question whose action counts its runs and notes whether the dialog was already dismissed then.
struct Counted {
    int runs = 0;
    bool dismissedFirst = true;
    DiskQuestion make(const QString &title, const QSignalSpy *dismissals = nullptr) {
        return DiskQuestion(QStringLiteral("trash"), title, QStringLiteral("What happens."), QStringLiteral("Clear"),
                            [this, dismissals]() -> QCoro::Task<void> {
                                ++runs;
                                if (dismissals != nullptr && dismissals->isEmpty()) {
                                    dismissedFirst = false;
                                }
                                co_return;
                            });
    }
};

TEST(DiskDialogModel, CancelDismissesAndRunsNothing) {
    Counted counted;
    DiskDialogModel model;
    QSignalSpy dismissals(&model, &DiskDialogModel::dismissRequested);
    model.setQuestion(counted.make(QStringLiteral("Clear everything safe?")));
    EXPECT_EQ(model.title(), QStringLiteral("Clear everything safe?"));
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Clear"));
    EXPECT_EQ(model.cancelTitle(), QStringLiteral("Cancel"));
    model.cancel();
    model.cancel();
    model.confirm();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(dismissals.count(), 1);
    EXPECT_EQ(counted.runs, 0);
}

TEST(DiskDialogModel, ConfirmDismissesFirstAndRunsOnceAfterwards) {
    Counted counted;
    DiskDialogModel model;
    QSignalSpy dismissals(&model, &DiskDialogModel::dismissRequested);
    model.setQuestion(counted.make(QStringLiteral("Remove the worktree?"), &dismissals));
    model.confirm();
    model.confirm();
    EXPECT_EQ(dismissals.count(), 1);
    EXPECT_EQ(counted.runs, 0) << "the action starts after the dialog is gone";
    ASSERT_TRUE(waitUntil([&] { return counted.runs > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(counted.runs, 1);
    EXPECT_TRUE(counted.dismissedFirst);
}

TEST(DiskDialogModel, ConfirmRunsEvenWhenTheDialogIsGoneAtOnce) {
    Counted counted;
    auto *model = new DiskDialogModel;
    QObject::connect(model, &DiskDialogModel::dismissRequested, model, [model] { delete model; });
    model->setQuestion(counted.make(QStringLiteral("Clear the caches?")));
    model->confirm();
    ASSERT_TRUE(waitUntil([&] { return counted.runs > 0; }));
    EXPECT_EQ(counted.runs, 1);
}

TEST(DiskDialogModel, AConfirmedActionThatFailsIsLoggedAndTheDialogIsGone) {
    tarnwick::DebugLog &log = tarnwick::DebugLog::shared();
    const qsizetype before = log.entries().size();
    DiskDialogModel model;
    QSignalSpy dismissals(&model, &DiskDialogModel::dismissRequested);
    bool ran = false;
    model.setQuestion(DiskQuestion(QStringLiteral("trash"), QStringLiteral("Clear?"), QString(),
                                   QStringLiteral("Clear"), [&ran]() -> QCoro::Task<void> {
                                       ran = true;
                                       throw std::runtime_error("the disk said no");
                                       co_return;
                                   }));
    model.confirm();
    EXPECT_EQ(dismissals.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return ran && log.entries().size() > before; }));
    const QString line = log.entries().constLast().message;
    EXPECT_TRUE(line.startsWith(QStringLiteral("Background task failed (DiskDialogModel.cpp:"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("): the disk said no"))) << line.toStdString();
}

TEST(DiskQuestionHost, ANewQuestionReplacesTheShownOneWhoseActionNeverRuns) {
    Counted first;
    Counted second;
    DiskQuestionHost host;
    DiskDialogModel model;
    QObject::connect(&host, &DiskQuestionHost::questionChanged, &model,
                     [&] { model.setQuestionValue(host.questionValue()); });
    QObject::connect(&model, &DiskDialogModel::dismissRequested, &host, &DiskQuestionHost::dismiss);
    EXPECT_FALSE(host.asking());
    host.ask(first.make(QStringLiteral("First?")));
    model.cancel(); // answers the first one
    host.ask(first.make(QStringLiteral("First again?")));
    host.ask(second.make(QStringLiteral("Second?")));
    EXPECT_EQ(model.title(), QStringLiteral("Second?"));
    model.confirm();
    EXPECT_FALSE(host.asking());
    ASSERT_TRUE(waitUntil([&] { return second.runs > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(first.runs, 0);
    EXPECT_EQ(second.runs, 1);
}

TEST(DiskArt, KindsComeOnlyFromTheirExactNames) {
    const struct {
        const char *text;
        std::optional<DiskArt::Kind> kind;
    } cases[] = {
        {"box", DiskArt::Kind::box},
        {"Box", std::nullopt},
        {"BOX", std::nullopt},
        {"", std::nullopt},
        {" box", std::nullopt},
        {"branches", DiskArt::Kind::branches},
        {"sheets", DiskArt::Kind::sheets},
        {"clock", DiskArt::Kind::clock},
        {"bubbles", DiskArt::Kind::bubbles},
        {"stack", DiskArt::Kind::stack},
        {"hammer", DiskArt::Kind::hammer},
        {"parcel", DiskArt::Kind::parcel},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(DiskArt::kind(QString::fromLatin1(test.text)), test.kind) << test.text;
    }
    EXPECT_EQ(DiskArt::baseName(DiskArt::Kind::bubbles), QStringLiteral("disk-bubbles"));
}

TEST(DiskArt, AllSixteenMasksAreEmbeddedAndEachIsReadOnce) {
    for (const DiskArt::Kind kind : DiskArt::allKinds) {
        for (const char *layer : {"-ink", "-fill"}) {
            const QString name = DiskArt::baseName(kind) + QLatin1String(layer);
            SCOPED_TRACE(name.toStdString());
            const QImage image = DiskArt::bundleImage(name);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(192, 128));
            EXPECT_TRUE(image.hasAlphaChannel());
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(DiskArt::bundleImage(name).cacheKey(), image.cacheKey());
            }
            EXPECT_EQ(DiskArt::reads(name), 1);
        }
    }
}

TEST(DiskArt, AFailedLoadIsNotKeptAndIsTriedAgain) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString saved = DiskArt::folder();
    DiskArt::setFolder(folder.path());
    const QString path = folder.filePath(QStringLiteral("test-broken.png"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    EXPECT_TRUE(DiskArt::bundleImage(QStringLiteral("test-broken")).isNull());
    EXPECT_TRUE(DiskArt::bundleImage(QStringLiteral("test-broken")).isNull());
    EXPECT_EQ(DiskArt::reads(QStringLiteral("test-broken")), 2);
    EXPECT_TRUE(DiskArt::bundleImage(QStringLiteral("test-absent")).isNull());
    QImage good(4, 2, QImage::Format_ARGB32);
    good.fill(Qt::black);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(good.save(path, "PNG"));
    EXPECT_EQ(DiskArt::bundleImage(QStringLiteral("test-broken")).size(), QSize(4, 2));
    EXPECT_EQ(DiskArt::bundleImage(QStringLiteral("test-broken")).size(), QSize(4, 2));
    EXPECT_EQ(DiskArt::reads(QStringLiteral("test-broken")), 3);
    DiskArt::setFolder(saved);
}

TEST(DiskArtImageProvider, FillsTheMaskWithTheColourAndKeepsOnePerMaskAndColour) {
    DiskArtImageProvider provider;
    QSize size;
    const QImage ink = provider.requestImage(QStringLiteral("disk-clock-ink/1a1614"), &size, {});
    ASSERT_FALSE(ink.isNull());
    EXPECT_EQ(size, QSize(192, 128));
    const QImage mask = DiskArt::bundleImage(QStringLiteral("disk-clock-ink"));
    int drawn = 0;
    for (int y = 0; y < ink.height(); ++y) {
        for (int x = 0; x < ink.width(); ++x) {
            const QColor pixel = ink.pixelColor(x, y);
            ASSERT_EQ(pixel.alpha(), mask.pixelColor(x, y).alpha());
            if (pixel.alpha() == 255) {
                ++drawn;
                ASSERT_EQ(pixel.rgb(), QColor(0x1A1614).rgb());
            }
        }
    }
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(provider.requestImage(QStringLiteral("disk-clock-ink/1a1614"), nullptr, {}).cacheKey(), ink.cacheKey());
    const QImage white = provider.requestImage(QStringLiteral("disk-clock-ink/ffffff"), nullptr, {});
    EXPECT_NE(white.cacheKey(), ink.cacheKey());
    EXPECT_EQ(DiskArt::reads(QStringLiteral("disk-clock-ink")), 1);
    EXPECT_TRUE(provider.requestImage(QStringLiteral("disk-nothing-ink/ffffff"), &size, {}).isNull());
    EXPECT_TRUE(size.isEmpty());
}

// Every symbol name the clean-up pages, the worktrees page and the Awake pages give a tile, a badge or a button
// has a glyph of ours that parses.
TEST(DiskSymbols, EveryNameThePagesUseHasAGlyph) {
    const char *names[] = {// Clean-up pages and the confirmation.
                           "trash", "xmark", "bell", "clock.arrow.circlepath", "arrow.clockwise", "link",
                           "square.on.square", "folder", "folder.fill", "icloud", "cursorarrow", "arrow.turn.left.up",
                           "shippingbox.fill", "chevron.right",
                           // Awake pages.
                           "laptopcomputer", "bolt", "checkmark.seal", "hand.raised", "moon", "terminal"};
    for (const char *name : names) {
        const QString path = GlyphCatalog::symbol(QString::fromLatin1(name));
        EXPECT_FALSE(path.isEmpty()) << name;
        const tarnwick::SVGPath::Result parsed = tarnwick::SVGPath::parse(path);
        EXPECT_TRUE(parsed.complete && !parsed.segments.empty()) << name;
    }
    EXPECT_FALSE(GlyphCatalog::checkMark().isEmpty());
}

// Every kind a page gives a tile to resolves to a glyph that parses: each group of the backups page, each
// folder kind of the indexer page, each target of the automation page.
TEST(DiskSymbols, EveryKindOfEveryPageHasAGlyph) {
    const auto expectGlyph = [](const QString &name) {
        const QString path = GlyphCatalog::symbol(name);
        EXPECT_FALSE(path.isEmpty()) << name.toStdString();
        const tarnwick::SVGPath::Result parsed = tarnwick::SVGPath::parse(path);
        EXPECT_TRUE(parsed.complete && !parsed.segments.empty()) << name.toStdString();
    };
    for (tarnwick::BackupGuard::Group group : tarnwick::BackupGuard::allGroups()) {
        SCOPED_TRACE(tarnwick::BackupGuard::rawValue(group).toStdString());
        expectGlyph(tarnwick::BackupsPageModel::groupSymbol(group));
    }
    using Kind = tarnwick::SpotlightGuard::Folder::Kind;
    for (Kind kind :
         {Kind::code, Kind::worktrees, Kind::packages, Kind::xcode, Kind::claude, Kind::codex, Kind::claudeApp}) {
        SCOPED_TRACE(int(kind));
        expectGlyph(tarnwick::SpotlightPageModel::symbol(kind));
    }
    for (tarnwick::DiskAutoClean::Target target : tarnwick::DiskAutoClean::allTargets) {
        SCOPED_TRACE(int(target));
        expectGlyph(tarnwick::DiskAutomationPageModel::symbol(target));
    }
}

} // namespace
