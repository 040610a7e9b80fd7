// The whole app as a user first meets it: the real delegate over a home that has everything (a signed-in key in
// the keyring, a working Claude Code session, crew members with a digest and a report, a repository with agent
// worktrees, a Paseo app), its real shell window (offscreen, under the software renderer), and every page the
// sidebar offers, the crew's review pages and every settings tab visited in turn. Each page must draw what it holds:
// a page with content, and every shown list whose model has rows with at least one row of a real size inside the
// window. Any QML warning on the way fails the test (the test main's guard).
#include "AccessibleTree.h"
#include "DelegateTestSupport.h"
#include "FeatureParts.h"
#include "RunTask.h"
#include "StrayPixels.h"

#include "agents/ToolPlugin.h"
#include "app/AppQmlModules.h"
#include "app/SetupWindow.h"
#include "awake/AwakeEngine.h"
#include "awake/AwakeModel.h"
#include "awake/AwakePlace.h"
#include "costs/CostsSettingsTab.h"
#include "crew/engine/CrewCalendarStore.h"
#include "crew/engine/CrewRun.h"
#include "crew/engine/CrewSupportFolder.h"
#include "crew/team/CrewWiring.h"
#include "crew/team/TeamMonitor.h"
#include "crew/views/CrewPlace.h"
#include "dashboard/DashboardPlace.h"
#include "disk/DiskPlace.h"
#include "platform/Paths.h"
#include "saver-app/LiveScreensaver.h"
#include "saver-app/ScreensaverGalleryModel.h"
#include "saver-app/ScreensaverSettingsTab.h"
#include "service/KeychainService.h"
#include "settings/SettingsPlace.h"
#include "sounds/SoundsSettingsTab.h"
#include "ui/shell/AppShellModel.h"
#include "ui/shell/AppShellWindow.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;
using nlohmann::json;
using Account = KeychainService::Account;

namespace {

const QString apiKey = QStringLiteral("tw_walkkey0123456789abcdef");

QString idTokenWith(const QByteArray &payload) {
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".c2lnbmF0dXJl");
}

const QString idToken = idTokenWith(R"({"sub":"u-1","email":"ada@example.com","exp":4102444800})");

QByteArray statusJson() {
    return R"({"realtime": {"tokens": {"input": 10, "output": 20, "cacheRead": 30, "cacheCreation": 40, "total": 1234},
        "cost_usd": 1.25, "sessions": 3, "lines": {"added": 5, "removed": 2, "net": 3}, "prs": 1, "commits": 4,
        "active_seconds": {"user": 60, "cli": 30.5, "total": 90.5},
        "seven_day": [{"date": "2024-05-01", "input_tokens": 100, "output_tokens": 50, "cost_usd": 0.5}]},
        "quota": {"plan_tier": "max5", "plan_tier_source": "oauth", "window_hours": 5, "limit_requests": 900,
        "used_requests": 12, "used_tokens": 999999, "percent_used": 42.5,
        "burn_rate": {"requests_per_minute": 0.5, "tokens_per_minute": 120}}})";
}

// A crew member's charter as the hire page writes it.
QByteArray charter(const char *name, const char *shown, const char *title) {
    return QByteArray("---\nname: ") + name + "\ndescription: Looks after the " + title +
           ".\nmodel: sonnet\nmemory: user\ntarnwick-crew: 1\ntarnwick-name: " + shown + "\ntarnwick-title: " + title +
           "\n---\nYou look after the " + title + " of this machine's projects.\n";
}

// Runs git in `folder` with a fixed author, and fails the test when it does not end well.
void git(const QString &folder, const QStringList &arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Ada"),
                                                     QStringLiteral("-c"), QStringLiteral("user.email=ada@example.com"),
                                                     QStringLiteral("-c"), QStringLiteral("init.defaultBranch=main")} +
                                             arguments);
    ASSERT_TRUE(process.waitForFinished(30'000)) << arguments.join(' ').toStdString();
    ASSERT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
}

// Every item under `item` that shows (itself visible and not faded out), hidden subtrees left out.
void collectShown(QQuickItem *item, QList<QQuickItem *> &out) {
    if (!item->isVisible() || item->opacity() <= 0) {
        return;
    }
    out << item;
    for (QQuickItem *child : item->childItems()) {
        collectShown(child, out);
    }
}

// The name of an item for a failure: its own name or its type, and the first named item above it.
QString describe(const QQuickItem *item) {
    QString text =
        item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : item->objectName();
    for (const QQuickItem *above = item->parentItem(); above != nullptr; above = above->parentItem()) {
        if (!above->objectName().isEmpty()) {
            return text + QStringLiteral(" in ") + above->objectName();
        }
    }
    return text;
}

// The delegates of a model-driven view (a Repeater, a ListView or GridView, a PathView); none for anything else,
// and none when the view is not one of these.
std::optional<QList<QQuickItem *>> delegatesOf(QQuickItem *item) {
    const char *method = nullptr;
    if (item->inherits("QQuickRepeater")) {
        method = "itemAt";
    } else if (item->inherits("QQuickItemView") || item->inherits("QQuickPathView")) {
        method = "itemAtIndex";
    } else {
        return std::nullopt;
    }
    const int count = item->property("count").toInt();
    QList<QQuickItem *> delegates;
    for (int index = 0; index < count; ++index) {
        QQuickItem *delegate = nullptr;
        QMetaObject::invokeMethod(item, method, Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, index));
        delegates << delegate;
    }
    return delegates;
}

// Whether anything at or below `item` is shown with a size of its own: a row whose parts are all hidden (a
// note without text) means to draw nothing.
bool meansToShow(QQuickItem *item) {
    if (!item->isVisible() || item->opacity() <= 0) {
        return false;
    }
    if ((item->implicitWidth() > 0 || item->width() > 0) && (item->implicitHeight() > 0 || item->height() > 0)) {
        return true;
    }
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(), meansToShow);
}

// The nearest scrolling area above `item`, whose whole content counts as reachable; none for a fixed page.
QQuickItem *scrollingAreaAbove(QQuickItem *item) {
    for (QQuickItem *above = item->parentItem(); above != nullptr; above = above->parentItem()) {
        if (above->inherits("QQuickFlickable")) {
            return above;
        }
    }
    return nullptr;
}

// Whether the delegate is drawn with a size of its own where the user can see it: inside the window, or inside
// the content of the scrolling area that holds its view (reached by scrolling).
bool drawnWithin(QQuickItem *delegate, QQuickItem *view, QQuickWindow *window) {
    if (delegate == nullptr || !delegate->isVisible() || delegate->width() <= 0 || delegate->height() <= 0) {
        return false;
    }
    const QRectF own(0, 0, delegate->width(), delegate->height());
    if (QQuickItem *area = scrollingAreaAbove(view)) {
        auto *content = area->property("contentItem").value<QQuickItem *>();
        if (content != nullptr) {
            const QRectF reachable(0, 0, std::max(area->property("contentWidth").toReal(), area->width()),
                                   std::max(area->property("contentHeight").toReal(), area->height()));
            return delegate->mapRectToItem(content, own).intersects(reachable);
        }
    }
    return delegate->mapRectToScene(own).intersects(QRectF(0, 0, window->width(), window->height()));
}

// What is wrong with the page as drawn now: empty, or a shown view with rows that mean to draw something (a row
// the view has not made counts as one) none of which is drawn. Nothing when it is laid out.
QStringList layoutFaults(QQuickItem *page, QQuickWindow *window) {
    if (page == nullptr) {
        return {QStringLiteral("no page")};
    }
    QStringList faults;
    const QRectF childrenRect = page->childrenRect();
    if (childrenRect.width() <= 0 || childrenRect.height() <= 0) {
        faults << QStringLiteral("the page is empty");
    }
    QList<QQuickItem *> shown;
    collectShown(page, shown);
    for (QQuickItem *view : shown) {
        const std::optional<QList<QQuickItem *>> delegates = delegatesOf(view);
        if (!delegates || delegates->isEmpty()) {
            continue;
        }
        const bool meant = std::any_of(delegates->begin(), delegates->end(), [](QQuickItem *delegate) {
            return delegate == nullptr || meansToShow(delegate);
        });
        const bool drawn = std::any_of(delegates->begin(), delegates->end(),
                                       [&](QQuickItem *delegate) { return drawnWithin(delegate, view, window); });
        if (meant && !drawn) {
            faults << QStringLiteral("%1 has %2 rows and draws none").arg(describe(view)).arg(delegates->size());
        }
    }
    return faults;
}

// The menus and combo-box lists a user can open on the page as it shows now: each shown, enabled combo box's
// list, and every menu held by a shown item.
QList<QPointer<QObject>> openablePopups(QQuickItem *page) {
    QList<QPointer<QObject>> popups;
    QList<QQuickItem *> shown;
    collectShown(page, shown);
    for (QQuickItem *item : shown) {
        if (item->inherits("QQuickComboBox") && item->isEnabled()) {
            if (auto *list = item->property("popup").value<QObject *>()) {
                popups << list;
            }
        }
        for (QObject *child : item->children()) {
            if (child->inherits("QQuickMenu") && !popups.contains(child)) {
                popups << child;
            }
        }
    }
    return popups;
}

// The entry of an open popup a user would pick to change something: an enabled entry that is not the one
// shown or checked and does not open a further window ("Choose…"); none when there is no such entry.
QQuickItem *entryToPick(QObject *popup) {
    QList<QQuickItem *> entries;
    int current = -1;
    if (popup->inherits("QQuickMenu")) {
        const int count = popup->property("count").toInt();
        for (int index = 0; index < count; ++index) {
            QQuickItem *entry = nullptr;
            QMetaObject::invokeMethod(popup, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index));
            entries << entry;
        }
    } else if (auto *list = popup->property("contentItem").value<QQuickItem *>()) {
        entries = delegatesOf(list).value_or(QList<QQuickItem *>());
        if (auto *box = qobject_cast<QQuickItem *>(popup->parent())) {
            current = box->property("currentIndex").toInt();
        }
    }
    for (int index = 0; index < entries.size(); ++index) {
        QQuickItem *entry = entries.at(index);
        if (entry == nullptr || index == current || !entry->isEnabled() || !entry->isVisible() ||
            entry->height() <= 0 || entry->property("checked").toBool()) {
            continue;
        }
        const QString text = entry->property("text").toString();
        if (text.endsWith(QChar(0x2026)) || text.endsWith(QStringLiteral("..."))) {
            continue;
        }
        return entry;
    }
    return nullptr;
}

// Reads the window's accessible tree as a screen reader does on each change, so that every item has its
// interface while the walk goes on.
void readAsScreenReader(QQuickWindow *window) {
    for (QAccessibleInterface *face : accessibleTree(window)) {
        (void)face->text(QAccessible::Name);
        (void)face->state();
    }
}

// The live previews showing in the window now.
QList<LiveScreensaver *> livePreviewsIn(QQuickWindow *window) {
    QList<LiveScreensaver *> previews;
    QList<QQuickItem *> shown;
    collectShown(window->contentItem(), shown);
    for (QQuickItem *item : shown) {
        if (auto *preview = qobject_cast<LiveScreensaver *>(item)) {
            previews << preview;
        }
    }
    return previews;
}

// Pictures of the window over `frames` frames of its live previews, each stepped on as its timer would (15 a
// second): the first one that differs from the picture before them outside the previews' rectangles, and where;
// nothing when all stays as it was.
StrayPixels straysOverFrames(QQuickWindow *window, const QList<LiveScreensaver *> &previews, int frames) {
    const QImage first = window->grabWindow();
    QList<QRectF> live;
    for (LiveScreensaver *preview : previews) {
        live << preview->mapRectToScene(QRectF(0, 0, preview->width(), preview->height()));
    }
    QDateTime now = QDateTime::currentDateTimeUtc();
    for (int frame = 0; frame < frames; ++frame) {
        now = now.addMSecs(67);
        for (LiveScreensaver *preview : previews) {
            preview->step(now);
        }
        const StrayPixels strays = strayPixels(first, window->grabWindow(), live, window->devicePixelRatio());
        if (strays.count != 0) {
            return strays;
        }
    }
    return {};
}

// Shows the stage's live design while it lives, as where the den's sprites are installed.
class LiveStageScope {
public:
    LiveStageScope() { ScreensaverGalleryModel::setSpritesAvailable(true); }
    ~LiveStageScope() { ScreensaverGalleryModel::setSpritesAvailable(std::nullopt); }
    LiveStageScope(const LiveStageScope &) = delete;
    LiveStageScope &operator=(const LiveStageScope &) = delete;
};

// The scene rectangles of the sidebar's feature rows, but the one titled `selected` (its pill moves).
QList<QRectF> sidebarRowsBut(QQuickWindow *window, const QString &selected) {
    QList<QRectF> rows;
    QList<QQuickItem *> shown;
    collectShown(window->contentItem(), shown);
    for (QQuickItem *item : shown) {
        if (item->objectName() == QLatin1String("shellFeatureRow") && item->property("title").toString() != selected) {
            rows << item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        }
    }
    return rows;
}

class AppDelegateWalkTest : public DelegateFixture {
protected:
    AppDelegateWalkTest()
        : keychain(serviceName) {
        server.route("GET", QStringLiteral("/v1/usage/status"), FakeResponse::json(200, statusJson()));
        server.route("GET", QStringLiteral("/v1/notifications/count"), FakeResponse::json(200, R"({"unread": 0})"));
        server.route("POST", QStringLiteral("/v1/import/sessions"),
                     FakeResponse::json(200, R"({"imported_sessions": 1})"));
        server.route("GET", QStringLiteral("/v1/instance/status"),
                     FakeResponse::json(200, R"({"instance_id": "inst-1", "last_seen_at": "2025-03-07T10:00:00.000Z",
                         "today": {"metric_count": 3, "total_tokens": 77}, "status": "active", "has_otel_data": true})"));
        server.route("GET", QStringLiteral("/v1/leaderboard/personal"),
                     FakeResponse::json(200, R"({"streak": {"current": 3, "longest": 9}})"));
        server.route("GET", QStringLiteral("/v1/api-keys"),
                     FakeResponse::json(200, R"([{"id": "key-1", "key_prefix": "tw_walkkey0", "label": "Tarnwick",
                         "created_at": "2026-12-01T10:00:00Z"}])"));
        server.route("POST", QStringLiteral("/oauth2/token"),
                     FakeResponse::json(200, QByteArray(R"({"id_token": ")") + idToken.toUtf8() +
                                                 R"(", "access_token": "a", "expires_in": 3600,
                         "token_type": "Bearer", "refresh_token": "rotated-refresh-token"})"));
        server.setFallback([](const RecordedRequest &) { return FakeResponse::json(404, "{}"); });
    }

    ~AppDelegateWalkTest() override { stopDelegateAndEmptyKeyring(keychain); }

    // Everything a busy user's home holds.
    void populateHome() {
        // Signed in: the key and the sign-in's tokens in the keyring, the key in Claude Code's settings.
        runTask(keychain.save(apiKey, Account::apiKey));
        runTask(keychain.save(QStringLiteral("key-1"), Account::apiKeyID));
        runTask(keychain.save(idToken, Account::idToken));
        runTask(keychain.save(QStringLiteral("stored-refresh-token"), Account::refreshToken));
        const json settings = {{"env",
                                {{"CLAUDE_CODE_ENABLE_TELEMETRY", "1"},
                                 {"OTEL_EXPORTER_OTLP_HEADERS", ("x-api-key=" + apiKey).toStdString()}}}};
        home.write(QStringLiteral(".claude/settings.json"), QByteArray::fromStdString(settings.dump(2)));

        // A repository with an agent worktree of Claude Code's.
        const QString repository = home.mkdir(QStringLiteral("code/harbour"));
        home.write(QStringLiteral("code/harbour/README.md"), "# Harbour\n");
        home.mkdir(QStringLiteral("code/harbour/node_modules/left-pad"));
        home.write(QStringLiteral("code/harbour/node_modules/left-pad/index.js"), "module.exports = 1;\n");
        home.write(QStringLiteral("code/harbour/.gitignore"), "node_modules\n");
        git(repository, {QStringLiteral("init"), QStringLiteral("-q")});
        git(repository, {QStringLiteral("add"), QStringLiteral(".")});
        git(repository,
            {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("First")});
        home.mkdir(QStringLiteral("code/harbour/.claude/worktrees"));
        worktree = repository + QStringLiteral("/.claude/worktrees/tidy-docs");
        git(repository, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
                         QStringLiteral("tidy-docs"), worktree});

        // A Claude Code session working in that worktree now: its log, written as the tool writes it.
        QFile fixture(QStringLiteral(TARNWICK_AGENT_LOGS "/claude-tools/projects/-home-user-project/"
                                                         "11111111-1111-4111-8111-111111111111.jsonl"));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        QByteArray sessionLog = fixture.readAll();
        sessionLog.replace("/home/user/project", worktree.toUtf8());
        // ... and a new prompt just now: a turn in progress.
        const json turn = {
            {"type", "user"},
            {"message", {{"role", "user"}, {"content", "Tidy the docs folder."}}},
            {"timestamp", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
            {"cwd", worktree.toStdString()},
            {"sessionId", "11111111-1111-4111-8111-111111111111"},
        };
        sessionLog += QByteArray::fromStdString(turn.dump()) + '\n';
        QString project = worktree;
        project.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
        home.write(QStringLiteral(".claude/projects/") + project +
                       QStringLiteral("/11111111-1111-4111-8111-111111111111.jsonl"),
                   sessionLog);

        // A repository in a folder Syncthing keeps in sync, that a past session ran in.
        const QString syncthing = platform::Paths::configHome() + QStringLiteral("/syncthing/config.xml");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(syncthing).path()));
        QFile syncthingConfig(syncthing);
        ASSERT_TRUE(syncthingConfig.open(QIODevice::WriteOnly));
        syncthingConfig.write("<configuration><folder id=\"sync\" path=\"~/Sync\"/></configuration>\n");
        syncthingConfig.close();
        const QString synced = home.mkdir(QStringLiteral("Sync/notes"));
        home.mkdir(QStringLiteral("Sync/notes/.git"));
        QString syncedProject = synced;
        syncedProject.replace(QLatin1Char('/'), QLatin1Char('-'));
        home.write(QStringLiteral(".claude/projects/") + syncedProject +
                       QStringLiteral("/22222222-2222-4222-8222-222222222222.jsonl"),
                   QByteArray::fromStdString(json{{"cwd", synced.toStdString()}}.dump()) + '\n');

        // The crew: two members with their notebooks.
        home.write(QStringLiteral(".claude/agents/wren.md"), charter("wren", "Wren", "release notes"));
        home.write(QStringLiteral(".claude/agents/otto.md"), charter("otto", "Otto", "test suite"));
        home.write(QStringLiteral(".claude/agent-memory/wren/MEMORY.md"), "# Wren\n\n- Releases go out on Fridays.\n");
        home.write(QStringLiteral(".claude/agent-memory/otto/MEMORY.md"), "# Otto\n\n- The slow tests live in e2e/.\n");
        // The crew's digest of this morning, with decisions open, and the report of a run Wren was given by hand.
        CrewSupportFolder::write(
            CrewSupportFolder::path() + QStringLiteral("/Digests/digest-") +
                QDateTime::currentDateTimeUtc().addSecs(-3600).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")) +
                QStringLiteral(".md"),
            "# Crew digest\n\n## Decisions\n- [ ] **Wren**: Ship the notes on Friday?\n- [ ] Split the e2e suite?\n\n"
            "## Wren\n- Drafted the release notes.\n");
        CrewDirectRun run;
        run.id = reportRun;
        run.agent = QStringLiteral("wren");
        run.task = QStringLiteral("Draft the release notes");
        run.folder = repository;
        run.started = static_cast<double>(QDateTime::currentSecsSinceEpoch() - 600);
        run.finished = run.started + 300;
        run.state = CrewRun::State::done;
        const CrewCalendarStore store(CrewCalendarStore::defaultDirectory());
        store.saveDirect({run});
        store.saveReport(run, QStringLiteral("Read the changes since the last tag.\nThe notes are in docs/NEWS.md.\n"));

        // Paseo, found through its desktop entry, carrying this app's plug-in from its staging folder. (A row
        // shows for a host with the plug-in or for a build that carries it; the test's build carries none.)
        const QString paseo = home.write(QStringLiteral("opt/paseo/Paseo"), "#!/bin/sh\nexit 0\n", 0755);
        home.write(QStringLiteral("opt/paseo/resources/bin/paseo"),
                   "#!/bin/sh\necho '[{\"id\":\"tarnwick\",\"path\":\"" +
                       ToolPlugin::stagingFolder(ToolPlugin::Tool::paseo).toUtf8() + "\"}]'\n",
                   0755);
        // Desktop entries are looked up where the app's paths say (the fixture's keyring may have moved them),
        // named "<bundle id>.desktop".
        const QString entry = platform::Paths::dataHome() + QStringLiteral("/applications/") +
                              ToolPlugin::bundleIdentifier(ToolPlugin::Tool::paseo) + QStringLiteral(".desktop");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).path()));
        QFile entryFile(entry);
        ASSERT_TRUE(entryFile.open(QIODevice::WriteOnly));
        entryFile.write("[Desktop Entry]\nType=Application\nName=Paseo\nExec=" + paseo.toUtf8() + " %U\n");
    }

    // The setup guide stays shut unless `withGuide`, when "Open guide" opens it as in the app.
    AppDelegate &launch(bool withGuide = false) {
        AppDelegate::Environment env = baseEnvironment();
        env.showSetup = withGuide ? std::function<void(bool)>() : [](bool) {};
        delegate = std::make_unique<AppDelegate>(std::move(env));
        QSignalSpy finished(delegate.get(), &AppDelegate::launchFinished);
        delegate->applicationDidFinishLaunching();
        EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }, 20s));
        return *delegate;
    }

    // The page the window's detail shows now: the open feature's page, or the current settings tab's.
    QQuickItem *shownPage() {
        QQuickItem *content = shellWindow.content();
        if (content == nullptr) {
            return nullptr;
        }
        const ShellPlace place = shellWindow.router().place();
        QList<QQuickItem *> shown;
        collectShown(content, shown);
        for (QQuickItem *item : shown) {
            if (const std::optional<SettingsTab> tab = SettingsPlace::tab(place)) {
                if (item->objectName() == QStringLiteral("settingsLayer_") + tab->rawValue()) {
                    return item->property("item").value<QQuickItem *>();
                }
            } else if (item->objectName() == QLatin1String("shellPageHost")) {
                return item->property("item").value<QQuickItem *>();
            }
        }
        return nullptr;
    }

    // The places of the walk: every listed feature's own, then its page list; then every settings tab
    // (Diagnostics and Logs are reached from About).
    QList<ShellPlace> walkedPlaces(AppDelegate &) {
        QList<ShellPlace> places;
        const auto add = [&places](const ShellPlace &place) {
            if (!places.contains(place)) {
                places << place;
            }
        };
        for (const ShellRegistry::Feature &feature : shellWindow.model()->listedFeatures()) {
            add(feature.place);
            for (const ShellPageEntry &entry : shellWindow.model()->pageList(feature.key)) {
                add(entry.place);
            }
        }
        // The crew's review pages, which the sidebar does not list: the digest, a member's outside edits, a report.
        add(CrewPlace::of(CrewPage::digest()));
        add(CrewPlace::of(CrewPage::changes(QStringLiteral("wren"))));
        add(CrewPlace::of(CrewPage::report(QStringLiteral("wren"), reportRun)));
        for (const SettingsTab &tab :
             {SettingsTab::preferences, SettingsTab::notifications, SoundsSettingsTab::key, SettingsTab::tools,
              ScreensaverSettingsTab::key, SettingsTab::account, CostsSettingsTab::key, SettingsTab::diagnostics,
              SettingsTab::logs, SettingsTab::about}) {
            add(SettingsPlace::of(tab));
        }
        return places;
    }

    // Scans the crew before a walk (as an opening of the popover has it), so that its pages have their members.
    void scanCrew(AppDelegate &app) {
        partsOf(app).crew().refresh(0);
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<TeamSnapshot> &snapshot = partsOf(app).crew().monitor().snapshot();
                return snapshot && snapshot->members.size() >= 2;
            },
            20s));
    }

    KeychainService keychain;
    QString worktree;
    const QUuid reportRun = QUuid::fromString(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));
};

} // namespace

TEST_F(AppDelegateWalkTest, EveryPageTheSidebarOffersAndEverySettingsTabDrawsWhatItHolds) {
    ASSERT_EQ(qgetenv("QT_QUICK_BACKEND"), QByteArray("software"));
    const LiveStageScope liveStage;
    populateHome();
    // A saver installed earlier: the Screensaver tab shows its gallery, with the live stage.
    ASSERT_TRUE(QDir().mkpath(platform::Paths::installedSaver()));
    AppDelegate &app = launch();
    // Every feature on: the crew (on unless turned off) and keep-awake's model.
    ASSERT_TRUE(shellWindow.parts);
    ASSERT_FALSE(shellWindow.parts()->switchedOff.contains("crew"));
    ASSERT_NE(shellWindow.parts()->object("awake"), nullptr);

    shellWindow.show(DashboardPlace::dashboard());
    ASSERT_NE(shellWindow.window(), nullptr);
    ASSERT_NE(shellWindow.model(), nullptr);
    QQuickWindow *window = shellWindow.window();

    scanCrew(app);
    if (HasFatalFailure()) {
        return;
    }

    const QList<ShellPlace> places = walkedPlaces(app);

    // What the home holds shows where it belongs: the pages are checked once it has arrived.
    const QHash<ShellPlace, const char *> holds{
        {CrewPlace::of(CrewPage::overview()), "crewPortraits"},
        {AwakePlace::of(AwakeView::Page::sessions), "awakeSessionRow"},
        {DiskPlace::of(DiskView::Page::worktrees()), "worktreeRow"},
        {DiskPlace::of(DiskView::Page::icloud()), "icloudRow"},
        {SettingsPlace::of(SettingsTab::tools), "toolPluginRow"},
        {CrewPlace::of(CrewPage::digest()), "crewDigestDecision"},
        {CrewPlace::of(CrewPage::changes(QStringLiteral("wren"))), "crewChangesView"},
        {CrewPlace::of(CrewPage::report(QStringLiteral("wren"), reportRun)), "crewReportText"},
    };
    // A clean-up page the sidebar lists reads, as its header, the title of its row.
    QHash<ShellPlace, QString> titles;
    for (const ShellPageEntry &entry : shellWindow.model()->pageList(QStringLiteral("cleanUp"))) {
        titles.insert(entry.place, entry.title);
    }
    const auto headerTitle = [&]() -> QString {
        QList<QQuickItem *> shown;
        if (QQuickItem *page = shownPage()) {
            collectShown(page, shown);
        }
        for (QQuickItem *item : shown) {
            if (item->objectName() == QLatin1String("diskPaneHeader")) {
                return item->property("title").toString();
            }
        }
        return {};
    };
    const auto showsItsContent = [&](const ShellPlace &place) {
        const char *name = holds.value(place, nullptr);
        if (name == nullptr) {
            return true;
        }
        QList<QQuickItem *> shown;
        if (QQuickItem *page = shownPage()) {
            collectShown(page, shown);
        }
        return std::any_of(shown.begin(), shown.end(),
                           [name](QQuickItem *item) { return item->objectName() == QLatin1String(name); });
    };
    for (const ShellPlace &place : places) {
        SCOPED_TRACE(place.name().toStdString());
        shellWindow.show(place);
        ASSERT_EQ(shellWindow.router().place(), place);
        EXPECT_TRUE(waitUntil([&] { return showsItsContent(place); }, 20s)) << "the home's content never shows";
        const bool laidOut = waitUntil([&] { return layoutFaults(shownPage(), window).isEmpty(); }, 10s);
        EXPECT_TRUE(laidOut) << layoutFaults(shownPage(), window).join(QStringLiteral("; ")).toStdString();
        if (const std::optional<DiskView::Page> page = DiskPlace::page(place);
            page && (page->kind() == DiskView::Page::Case::spotlight || page->kind() == DiskView::Page::Case::backups ||
                     page->kind() == DiskView::Page::Case::icloud)) {
            EXPECT_EQ(headerTitle(), titles.value(place));
        }
        // Under the software renderer a live preview draws inside its own rectangle only, and nothing else on the
        // page changes by itself meanwhile.
        const StrayPixels strays = straysOverFrames(window, livePreviewsIn(window), 5);
        EXPECT_EQ(strays.count, 0) << "changed outside the live previews: " << strays.describe();
    }
}

// Ordinary use, as a screen reader follows it: a few rounds over every page and settings tab, on each page every
// menu and combo box opened and a value picked, then away and back; signed out at the end, which lets the
// window go. Pages and windows torn down on the way (a page left, a menu's list closed, the window after
// sign-out) must go cleanly: under the address sanitizer any use of a freed item ends the run.
TEST_F(AppDelegateWalkTest, RoundsOfPagesMenusAndPicksThenSignOutTearDownCleanly) {
    populateHome();
    AppDelegate &app = launch();
    shellWindow.show(DashboardPlace::dashboard());
    ASSERT_NE(shellWindow.window(), nullptr);
    scanCrew(app);
    if (HasFatalFailure()) {
        return;
    }
    const QList<ShellPlace> places = walkedPlaces(app);
    ASSERT_GE(places.size(), 2);
    int picked = 0;
    for (int round = 0; round < 2; ++round) {
        for (qsizetype at = 0; at < places.size(); ++at) {
            const ShellPlace &place = places.at(at);
            SCOPED_TRACE(place.name().toStdString());
            shellWindow.show(place);
            QQuickWindow *window = shellWindow.window();
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(waitUntil([&] { return shownPage() != nullptr; }, 10s));
            readAsScreenReader(window);
            for (const QPointer<QObject> &popup : openablePopups(shownPage())) {
                if (!popup) {
                    continue;
                }
                QMetaObject::invokeMethod(popup, "open");
                if (!waitUntil([&] { return !popup || popup->property("opened").toBool(); }, 5s)) {
                    ADD_FAILURE() << "a popup never opened: " << popup->objectName().toStdString();
                    continue;
                }
                readAsScreenReader(window);
                if (QQuickItem *entry = entryToPick(popup)) {
                    const QPointF centre = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2));
                    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
                    ++picked;
                } else {
                    QMetaObject::invokeMethod(popup, "close");
                }
                EXPECT_TRUE(waitUntil([&] { return !popup || !popup->property("visible").toBool(); }, 5s))
                    << "a popup stays open: " << popup->objectName().toStdString();
                readAsScreenReader(window);
            }
            // Away to the neighbour and back.
            shellWindow.show(places.at((at + 1) % places.size()));
            readAsScreenReader(window);
            shellWindow.show(place);
            readAsScreenReader(window);
        }
    }
    EXPECT_GT(picked, 0) << "the walk picked nothing";

    const QPointer<QQuickWindow> window = shellWindow.window();
    runTask(app.signOut());
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }, 10s)) << "the window stays after sign-out";
    settle();
}

// The hire flow where a user meets it, inside the crew's page of the window: to the charter and Back, a few pages
// along the row, then to the charter again and a hire. No step leaves a warning behind (the test main's guard).
TEST_F(AppDelegateWalkTest, HiringInTheWindowStepsThroughCleanly) {
    populateHome();
    AppDelegate &app = launch();
    shellWindow.show(CrewPlace::of(CrewPage::overview()));
    scanCrew(app);
    if (HasFatalFailure()) {
        return;
    }
    // The sidebar's rows as drawn before the hire page: no tile of its row may ever be drawn over them.
    QQuickWindow *window = shellWindow.window();
    ASSERT_NE(window, nullptr);
    settle();
    const QList<QRectF> rows = sidebarRowsBut(window, QStringLiteral("Crew"));
    ASSERT_FALSE(rows.isEmpty());
    const QImage before = window->grabWindow();
    const auto sidebarAsBefore = [&](const char *when) {
        const QImage now = window->grabWindow();
        for (const QRectF &row : rows) {
            const QRect pixels =
                QRectF(row.topLeft() * window->devicePixelRatio(), row.size() * window->devicePixelRatio())
                    .toAlignedRect();
            EXPECT_EQ(now.copy(pixels), before.copy(pixels))
                << when << ": the sidebar row at " << row.y() << " is drawn over";
        }
    };

    shellWindow.show(CrewPlace::of(CrewPage::hire()));
    QPointer<QObject> hire;
    ASSERT_TRUE(waitUntil(
        [&] {
            QList<QQuickItem *> shown;
            if (QQuickItem *page = shownPage()) {
                collectShown(page, shown);
            }
            for (QQuickItem *item : shown) {
                if (item->objectName() == QLatin1String("hirePage")) {
                    hire = item->property("model").value<QObject *>();
                    return hire != nullptr;
                }
            }
            return false;
        },
        20s));
    const auto step = [&] { return hire->property("stepName").toString(); };
    const auto act = [&](const char *action, const char *next) {
        QMetaObject::invokeMethod(hire, action);
        EXPECT_TRUE(waitUntil([&] { return step() == QLatin1String(next); }, 10s))
            << action << " went to " << step().toStdString() << ", not " << next << ": "
            << hire->property("failure").toString().toStdString();
        settle();
    };
    act("primaryAction", "charter");
    act("cancelAction", "pick");
    for (int page = 0; page < 3; ++page) {
        QMetaObject::invokeMethod(hire, "scrollRow", Q_ARG(int, 1));
        settle(500ms);
        sidebarAsBefore("along the row");
    }
    act("primaryAction", "charter");
    sidebarAsBefore("on the charter");
    act("primaryAction", "done");
    // Done: the page closes into the crew's overview, and its model goes with it.
    QMetaObject::invokeMethod(hire, "primaryAction");
    EXPECT_TRUE(waitUntil([&] { return hire.isNull(); }, 10s));
    EXPECT_EQ(shellWindow.router().place(), CrewPlace::of(CrewPage::overview()));
    settle(500ms);
    sidebarAsBefore("back on the overview");
}

// Under the software renderer (the app's choice wherever OpenGL is a software rasteriser), the live previews
// move only inside their own rectangle: a few frames of each page with one, and nothing outside it changes.
TEST_F(AppDelegateWalkTest, LivePreviewsPaintOnlyInsideTheirOwnRectangle) {
    ASSERT_EQ(qgetenv("QT_QUICK_BACKEND"), QByteArray("software"));
    const LiveStageScope liveStage;
    populateHome();
    // A saver installed earlier, so that the Screensaver tab shows its gallery.
    ASSERT_TRUE(QDir().mkpath(platform::Paths::installedSaver()));
    AppDelegate &app = launch();
    shellWindow.show(SettingsPlace::of(ScreensaverSettingsTab::key));
    QQuickWindow *window = shellWindow.window();
    ASSERT_NE(window, nullptr);
    (void)app;
    QList<LiveScreensaver *> previews;
    ASSERT_TRUE(waitUntil(
        [&] {
            previews = livePreviewsIn(window);
            return !previews.isEmpty();
        },
        20s));
    settle();
    const StrayPixels strays = straysOverFrames(window, previews, 30);
    EXPECT_EQ(strays.count, 0) << "changed outside the preview: " << strays.describe();
}

// A member's profile opened right after launch, before the crew's first scan is in (as from the popover's title
// link): it reads the member's file once the scan arrives.
TEST_F(AppDelegateWalkTest, AProfileOpenedBeforeTheFirstScanFillsWhenItArrives) {
    populateHome();
    AppDelegate &app = launch();
    ASSERT_FALSE(partsOf(app).crew().monitor().snapshot().has_value());
    shellWindow.show(CrewPlace::of(CrewPage::file(QStringLiteral("wren"), CrewFileKind::charter)));
    const auto pageKind = [&]() -> QString {
        QList<QQuickItem *> shown;
        if (QQuickItem *page = shownPage()) {
            collectShown(page, shown);
        }
        for (QQuickItem *item : shown) {
            if (auto *model = item->property("model").value<QObject *>();
                model != nullptr && model->metaObject()->indexOfProperty("pageKind") >= 0) {
                return model->property("pageKind").toString();
            }
        }
        return {};
    };
    scanCrew(app);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_TRUE(waitUntil([&] { return pageKind() == QLatin1String("charter"); }, 20s)) << pageKind().toStdString();
}

namespace {

// How the shell window goes: the guide opened from Settings (which closes it), the window closed as Alt+F4 asks
// and opened again (the next one takes its place), or a sign-out.
enum class Teardown { openGuide, closedAndOpenedAgain, signOut };

std::string teardownName(const ::testing::TestParamInfo<Teardown> &info) {
    switch (info.param) {
    case Teardown::openGuide:
        return "OpenGuide";
    case Teardown::closedAndOpenedAgain:
        return "ClosedAndOpenedAgain";
    case Teardown::signOut:
        return "SignOut";
    }
    return {};
}

class AppWindowTeardownTest : public AppDelegateWalkTest, public ::testing::WithParamInterface<Teardown> {
protected:
    // The first shown item named `name` on the page showing now.
    QQuickItem *shownOnPage(const char *name) {
        QList<QQuickItem *> shown;
        if (QQuickItem *page = shownPage()) {
            collectShown(page, shown);
        }
        for (QQuickItem *item : shown) {
            if (item->objectName() == QLatin1String(name)) {
                return item;
            }
        }
        return nullptr;
    }

    // Presses `item` from the keyboard, as a user who tabbed to it does.
    static void press(QQuickItem *item) {
        item->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(item->window(), Qt::Key_Space);
    }
};

} // namespace

// Every settings tab and sub-page shown once, and kept while the others show; the Add-tool sheet opened and
// closed; a screen reader reading along. Then the window goes, and whatever it showed goes with it cleanly:
// under the address sanitizer a use of what the window took down ends the run.
TEST_P(AppWindowTeardownTest, TheWindowGoesCleanlyWhateverItShowed) {
    // The run on an X server of its own meets the real platform.
    if (qgetenv("TARNWICK_TEST_PLATFORM") == "xcb") {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }
    populateHome();
    AppDelegate &app = launch(GetParam() == Teardown::openGuide);
    shellWindow.show(DashboardPlace::dashboard());
    const QPointer<QQuickWindow> window = shellWindow.window();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    for (const SettingsTab &tab :
         {SettingsTab::preferences, SettingsTab::notifications, SoundsSettingsTab::key, SettingsTab::tools,
          ScreensaverSettingsTab::key, SettingsTab::account, CostsSettingsTab::key, SettingsTab::about,
          SettingsTab::diagnostics, SettingsTab::logs}) {
        SCOPED_TRACE(tab.rawValue().toStdString());
        shellWindow.show(SettingsPlace::of(tab));
        ASSERT_TRUE(waitUntil([&] { return shownPage() != nullptr; }, 10s));
        readAsScreenReader(window);
        if (tab == SettingsTab::tools) {
            QQuickItem *add = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (add = shownOnPage("addToolButton")) != nullptr; }, 10s));
            auto *addPress = add->findChild<QQuickItem *>(QStringLiteral("settingsRowButtonPress"));
            ASSERT_NE(addPress, nullptr);
            press(addPress);
            auto *sheet = shellWindow.content()->findChild<QObject *>(QStringLiteral("addToolSheetPopup"));
            ASSERT_NE(sheet, nullptr);
            // The sheet shows what can be added; with nothing left it closes by itself, with a line saying so.
            ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }, 10s));
            readAsScreenReader(window);
            auto *cancel = shellWindow.content()->findChild<QQuickItem *>(QStringLiteral("addToolSheetCancel"));
            if (cancel != nullptr && cancel->isVisible()) {
                press(cancel);
            }
            EXPECT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }, 10s));
            readAsScreenReader(window);
        }
    }
    // Back on General, where "Open guide" is: every other tab is kept, hidden.
    shellWindow.show(SettingsPlace::of(SettingsTab::preferences));
    ASSERT_TRUE(waitUntil([&] { return shownOnPage("setupGuideButton") != nullptr; }, 10s));
    readAsScreenReader(window);

    switch (GetParam()) {
    case Teardown::openGuide:
        press(shownOnPage("setupGuideButton")->findChild<QQuickItem *>(QStringLiteral("pillButtonPress")));
        ASSERT_TRUE(waitUntil([&] { return app.setupWindow() != nullptr; }, 10s)) << "the guide never opened";
        break;
    case Teardown::closedAndOpenedAgain:
        window->close();
        shellWindow.show(DashboardPlace::dashboard());
        break;
    case Teardown::signOut:
        runTask(app.signOut());
        break;
    }
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }, 10s)) << "the window stays";
    settle();

    // The app lives on: its window opens again and shows a page.
    shellWindow.show(DashboardPlace::dashboard());
    ASSERT_NE(shellWindow.window(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return shownPage() != nullptr; }, 10s));
    readAsScreenReader(shellWindow.window());
}

INSTANTIATE_TEST_SUITE_P(ThreeWays, AppWindowTeardownTest,
                         ::testing::Values(Teardown::openGuide, Teardown::closedAndOpenedAgain, Teardown::signOut),
                         teardownName);
