// The Sounds tab, About and a member's profile where a screen reader meets them: the real delegate with its shell
// window (offscreen), the bridge to the screen reader on. A tool's switch pressed from the keyboard says its new
// state and keeps the focus; the strip of packs stays inside the page's margins at a small and a large window;
// About's rows to Diagnostics and Logs say their words once; the profile's texts are read-only, not editable.
#include "AccessibleTree.h"
#include "DelegateTestSupport.h"
#include "FeatureParts.h"
#include "RunTask.h"

#include "crew/team/CrewWiring.h"
#include "crew/team/TeamMonitor.h"
#include "crew/views/CrewPlace.h"
#include "service/KeychainService.h"
#include "settings/SettingsPlace.h"
#include "sounds/SoundsPane.h"
#include "sounds/SoundsSettingsTab.h"
#include "ui/shell/AppShellWindow.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

const QString apiKey = QStringLiteral("tw_soundskey0123456789abcdef");

// Every shown item named `name` at or below `item`, hidden subtrees left out.
void collectShown(QQuickItem *item, const QString &name, QList<QQuickItem *> &found) {
    // A null item yields nothing, so a search may start from a lookup that itself found nothing.
    // An invisible item ends the walk there, together with all it holds.
    if (item == nullptr || !item->isVisible()) {
        return;
    }
    // A match is still searched below, so nested items of the same name are both found, the outer
    // one first.
    if (item->objectName() == name) {
        found << item;
    }
    for (QQuickItem *child : item->childItems()) {
        collectShown(child, name, found);
    }
}

QList<QQuickItem *> allShown(QQuickItem *item, const char *name) {
    QList<QQuickItem *> found;
    collectShown(item, QString::fromLatin1(name), found);
    return found;
}

QQuickItem *shownNamed(QQuickItem *item, const char *name) {
    // The first match in tree order, parents before children. On an empty list value(0) gives a
    // null pointer, where first() would be invalid, so callers can poll this until the item
    // appears.
    return allShown(item, name).value(0);
}

QQuickItem *shownNamed(QQuickWindow *window, const char *name) {
    return shownNamed(window->contentItem(), name);
}

// What Qt 6.4 does to a TextEdit made while a screen reader's bridge is on (offscreen there is none to be on): it
// gives the text its accessible role, its own (an editable text) unless one was set, and its read-only state.
void setUpAsWithAReader(QQuickItem *text) {
    // The Accessible attached object is a plain QObject child, so it is found through children(),
    // not childItems(), and by class name because its type is private to Qt. A text whose QML
    // never uses Accessible has no such object and is left as it is.
    for (QObject *child : text->children()) {
        if (child->inherits("QQuickAccessibleAttached")) {
            // A role the QML chose is kept; only an unset one falls back to editable text.
            if (child->property("role").toInt() == QAccessible::NoRole) {
                child->setProperty("role", static_cast<int>(QAccessible::EditableText));
            }
            child->setProperty("readOnly", text->property("readOnly"));
        }
    }
}

// The class name check also takes in QML types built on TextEdit, but not a single-line TextInput.
// Parents come before children, and a null item adds nothing.
void collectTextEdits(QQuickItem *item, QList<QQuickItem *> &found) {
    if (item == nullptr || !item->isVisible()) {
        return;
    }
    if (item->inherits("QQuickTextEdit")) {
        found << item;
    }
    for (QQuickItem *child : item->childItems()) {
        collectTextEdits(child, found);
    }
}

// Words for a failure message: the object name, or the class name when the focused item has none.
QString focusName(QQuickWindow *window) {
    QQuickItem *focused = window->activeFocusItem();
    return focused == nullptr
               ? QStringLiteral("nothing")
               : (focused->objectName().isEmpty() ? QString::fromLatin1(focused->metaObject()->className())
                                                  : focused->objectName());
}

// A crew member's charter as the hire page writes it, with a list and a paragraph under the lead.
QByteArray charter() {
    return "---\nname: wren\ndescription: Looks after the release notes.\nmodel: sonnet\nmemory: user\n"
           "tarnwick-crew: 1\ntarnwick-name: Wren\ntarnwick-title: release notes\n---\n"
           "You look after the release notes of this computer's projects.\n\n- One: a\n- Two: b\n\n"
           "Keep them short.\n";
}

class AppSoundsAboutTest : public DelegateFixture {
protected:
    // Switched on before the delegate launches, so that the items are created with accessibility
    // already active.
    AppSoundsAboutTest() { QAccessible::setActive(true); }

    ~AppSoundsAboutTest() override {
        // The delegate is stopped while accessibility is still on. The switch is process-wide, so
        // it has to be turned off again or it would carry over into later tests.
        stopDelegateAndEmptyKeyring(KeychainService());
        QAccessible::setActive(false);
    }

    // Launches signed in and shows the place. The key is saved first so that the launch finds it.
    // A missing window comes back as null, which each test must check; a window that fails to
    // become active is recorded as a failure but still returned.
    QQuickWindow *open(const ShellPlace &place) {
        runTask(KeychainService().save(apiKey, KeychainService::Account::apiKey));
        launchDelegate(baseEnvironment());
        shellWindow.show(place);
        QQuickWindow *window = shellWindow.window();
        if (window == nullptr) {
            return nullptr;
        }
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    // Both limits move to the new size because an earlier call leaves them pinned at the old one.
    // The wait is on the content item, which takes the new size after the window does and is what
    // the page is laid out in.
    static void resize(QQuickWindow *window, QSize size) {
        window->setMinimumSize(size);
        window->setMaximumSize(size);
        window->resize(size);
        EXPECT_TRUE(waitUntil([&] { return window->contentItem()->size() == QSizeF(size); }, 10s));
    }

    // The Sounds page's model, to wait for its writers before the home goes.
    static void waitForTheWriters(QQuickItem *soundsPage) {
        // A null page, or one without a pane, gives a null pointer here and the wait is skipped.
        auto *pane = soundsPage != nullptr ? soundsPage->property("pane").value<SoundsPane *>() : nullptr;
        if (pane != nullptr) {
            EXPECT_TRUE(waitUntil([&] { return !pane->applying(); }, 20s));
        }
    }
};

} // namespace

TEST_F(AppSoundsAboutTest, AToolSwitchPressedByTheKeysSaysItsStateAndKeepsTheFocus) {
    QQuickWindow *window = open(SettingsPlace::of(SoundsSettingsTab::key));
    ASSERT_NE(window, nullptr);
    QQuickItem *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = shownNamed(window, "settingsSoundsPage")) != nullptr; }, 20s));
    // Looked up anew at each call, since the item standing for the tool after a press need not be
    // the one before it. The tools' switches share one object name, so the accessible name tells
    // them apart.
    const auto claude = [&]() -> QQuickItem * {
        for (QQuickItem *toolSwitch : allShown(page, "soundToolSwitch")) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(toolSwitch);
            if (face != nullptr && face->text(QAccessible::Name) == QStringLiteral("Play sounds in Claude Code")) {
                return toolSwitch;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return claude() != nullptr; }, 10s));
    // Each press is compared with the state read just before it, so the starting state does not
    // matter. Starting from off, the three presses go to on, off and on, which takes the switch
    // both ways.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
        QQuickItem *before = claude();
        ASSERT_NE(before, nullptr);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(before);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::CheckBox);
        EXPECT_TRUE(face->state().checkable);
        const bool wasOn = face->state().checked;
        before->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, key);
        settle(50ms);
        QQuickItem *after = claude();
        ASSERT_NE(after, nullptr);
        // Compared with the item found after the press: had the switch been rebuilt, the focus
        // would have to be on the new one.
        EXPECT_EQ(window->activeFocusItem(), after) << "the focus is on " << focusName(window).toStdString();
        QAccessibleInterface *now = QAccessible::queryAccessibleInterface(after);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->state().checked, !wasOn);
        EXPECT_TRUE(now->state().focused);
        QQuickItem *ring = shownNamed(after, "lanternFocusRing");
        EXPECT_NE(ring, nullptr) << "its focus ring shows";
        // Waited for after each press, so the next one does not land while the last change is
        // still being applied, and the test does not end in the middle of one.
        waitForTheWriters(page);
    }
}

TEST_F(AppSoundsAboutTest, TheStripOfPacksStaysInsideThePageMargins) {
    QQuickWindow *window = open(SettingsPlace::of(SoundsSettingsTab::key));
    ASSERT_NE(window, nullptr);
    QQuickItem *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = shownNamed(window, "settingsSoundsPage")) != nullptr; }, 20s));
    QQuickItem *strip = shownNamed(page, "soundsPackStrip");
    ASSERT_NE(strip, nullptr);
    for (const QSize size : {QSize(1024, 600), QSize(1600, 1000)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        resize(window, size);
        // The page follows the window, and the strip the page.
        ASSERT_TRUE(waitUntil(
            [&] {
                // Without this wait the strip could be measured against the previous size's
                // layout. The check for a positive width keeps two zeros from passing as a match
                // before the first layout.
                return page->width() > 0 && page->property("pane").value<SoundsPane *>()->pageWidth() == page->width();
            },
            10s));
        const QRectF frame = strip->mapRectToItem(page, QRectF(0, 0, strip->width(), strip->height()));
        EXPECT_GE(frame.left(), SoundsPane::pageMargin);
        EXPECT_LE(frame.right(), page->width() - SoundsPane::pageMargin) << "page " << page->width();
        // Measured in the window as well, because a page wider than the window could hold the
        // strip within its margins and still run off the edge.
        const QRectF inWindow = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
        EXPECT_LE(inWindow.right(), window->width());
        for (QQuickItem *tile : allShown(page, "soundPackTile")) {
            const QRectF box = tile->mapRectToItem(strip, QRectF(0, 0, tile->width(), tile->height()));
            // A tile must lie wholly in view or wholly scrolled out, with half a pixel allowed for
            // rounding. In a strip 800 wide, a tile from 790 to 930 is neither: its left is below
            // 799.5 and its right is above 800.5, so it counts as cut. One starting at 800 is
            // outside and passes.
            const bool outside = box.right() <= 0.5 || box.left() >= strip->width() - 0.5;
            const bool inside = box.left() >= -0.5 && box.right() <= strip->width() + 0.5;
            EXPECT_TRUE(outside || inside) << "a tile cut by the strip's edge at " << box.left();
            QQuickItem *name = shownNamed(tile, "soundPackTileName");
            ASSERT_NE(name, nullptr);
            EXPECT_FALSE(name->property("truncated").toBool()) << name->property("text").toString().toStdString();
        }
    }
}

TEST_F(AppSoundsAboutTest, AboutsRowsToDiagnosticsAndLogsSayTheirWordsOnce) {
    QQuickWindow *window = open(SettingsPlace::of(SettingsTab::about));
    ASSERT_NE(window, nullptr);
    QQuickItem *diagnostics = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (diagnostics = shownNamed(window, "diagnosticsLinkRow")) != nullptr; }, 20s));
    for (const char *row : {"diagnosticsLinkRow", "logsLinkRow"}) {
        SCOPED_TRACE(row);
        QQuickItem *item = shownNamed(window, row);
        ASSERT_NE(item, nullptr);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
        ASSERT_NE(face, nullptr);
        const QString name = face->text(QAccessible::Name);
        const QString description = face->text(QAccessible::Description);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_NE(name, description);
        // A label inside the row with the same words would be read a second time after the row
        // itself.
        for (QAccessibleInterface *inside : accessibleTree(face)) {
            EXPECT_NE(inside->text(QAccessible::Name), name);
            EXPECT_NE(inside->text(QAccessible::Name), description);
        }
        // Counted over the whole window, names and descriptions separately. The row's own
        // description gives the one expected hit; a label elsewhere with the same text makes it
        // two.
        int said = 0;
        for (QAccessibleInterface *each : showingAccessibles(window)) {
            said += each->text(QAccessible::Name) == description ? 1 : 0;
            said += each->text(QAccessible::Description) == description ? 1 : 0;
        }
        EXPECT_EQ(said, 1) << description.toStdString();
    }
}

TEST_F(AppSoundsAboutTest, TheProfilesTextsAreReadOnlyNotEditable) {
    // Written before the launch, so the member's charter is already in the home when the page
    // opens on it.
    home.write(QStringLiteral(".claude/agents/wren.md"), charter());
    QQuickWindow *window = open(CrewPlace::of(CrewPage::file(QStringLiteral("wren"), CrewFileKind::charter)));
    ASSERT_NE(window, nullptr);
    partsOf(*delegate).crew().refresh(0);
    QQuickItem *page = nullptr;
    QList<QQuickItem *> texts;
    ASSERT_TRUE(waitUntil(
        [&] {
            page = shownNamed(window, "crewCharterPage");
            // Cleared at each poll, or items from an earlier try would be counted twice and might
            // since have been deleted. Asking for at least two texts also keeps the loops below
            // from passing over an empty list.
            texts.clear();
            collectTextEdits(page, texts);
            return texts.size() >= 2;
        },
        20s));
    for (QQuickItem *text : texts) {
        setUpAsWithAReader(text);
    }
    for (QQuickItem *text : texts) {
        SCOPED_TRACE(text->property("text").toString().left(40).toStdString());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(text);
        ASSERT_NE(face, nullptr);
        // Editable and read-only are separate flags, so a text could carry both; each is checked.
        EXPECT_FALSE(face->state().editable);
        EXPECT_TRUE(face->state().readOnly);
    }
}
