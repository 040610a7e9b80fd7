/*
 * Backs one member's file page: it reads the ledger, charter or notebook on a worker and turns the
 * parsed result into strings and maps for QML. A load runs from startRead() through readFiles() to
 * apply(), which swaps the shown content, brings the ledger desk up to date and emits changed.
 * Monitor snapshots enter through memberMaybeMoved(), which refreshes the member and starts either
 * a whole read or a check. Reads are numbered, and only the latest one may be applied. The
 * coroutines can outlive the page, so after each wait they test a QPointer and destroying_ before
 * they touch it.
 */
#include "crew/views/section/CrewFileViewModel.h"

#include "CrewLedgerDeskModel.h"

#include "agents/AgentFiles.h"
#include "crew/engine/CrewCharter.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/team/CrewText.h"
#include "crew/team/TeamMonitor.h"
#include "crew/team/TeamTexts.h"
#include "crew/views/CrewFilePages.h"
#include "crew/views/InlineMarkdown.h"
#include "service/FireAndForget.h"
#include "usage/WorkerTask.h"

#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

namespace tarnwick {

namespace {

// These names are the "kind" values charter() puts into each block's map, so the page chooses its
// drawing by them. The empty result after the switch is reached only by a value outside the
// enumerators.
QString blockKindName(CrewCharter::Block::Kind kind) {
    switch (kind) {
    case CrewCharter::Block::Kind::label:
        return QStringLiteral("label");
    case CrewCharter::Block::Kind::step:
        return QStringLiteral("step");
    case CrewCharter::Block::Kind::bullets:
        return QStringLiteral("bullets");
    case CrewCharter::Block::Kind::paragraph:
        return QStringLiteral("paragraph");
    }
    return {};
}

// An item list: numbered cards (with an empty cell after an odd last card) or bullet rows.
QVariantMap itemList(const QList<CrewCharter::Item> &items) {
    QVariantList shown;
    // Decided once for the whole list, so numbered cards and bullet rows never mix within one
    // list.
    const bool cards = CrewCharterPage::showsCards(items);
    int number = 0;
    for (const CrewCharter::Item &item : items) {
        ++number;
        QVariantMap row;
        row.insert(QStringLiteral("term"), item.term.value_or(QString()));
        if (cards) {
            row.insert(QStringLiteral("number"), CrewCharterPage::cardNumber(number));
            row.insert(QStringLiteral("markdown"), crewtext::upperCaseFirst(item.text));
        } else if (CrewCharterPage::isVerbatim(item)) {
            row.insert(QStringLiteral("verbatim"), true);
            row.insert(QStringLiteral("plain"), item.text);
        } else {
            QString styled = InlineMarkdown::styledText(item.text);
            // The term is set into rich text by hand, so it is escaped here; otherwise a less-than
            // sign in it would be taken for the start of a tag. The "plain" value below carries
            // the same words unescaped and without styling.
            if (item.term) {
                styled = QStringLiteral("<b>") + item.term->toHtmlEscaped() + QStringLiteral(": </b>") + styled;
            }
            row.insert(QStringLiteral("verbatim"), false);
            row.insert(QStringLiteral("styled"), styled);
            row.insert(QStringLiteral("plain"), item.term ? *item.term + QStringLiteral(": ") + item.text : item.text);
        }
        shown << row;
    }
    // Three cards give four entries, the last one a filler; four cards, or an empty list, get
    // none.
    if (cards && items.size() % 2 == 1) {
        QVariantMap filler;
        filler.insert(QStringLiteral("filler"), true);
        shown << filler;
    }
    return {{QStringLiteral("cards"), cards}, {QStringLiteral("items"), shown}};
}

// A read of a member's small files and the ledger. Bounded by the read's own size cap, so only a stalled disk
// holds it; the page then stays "loading" rather than showing an empty ledger.
constexpr std::chrono::milliseconds kReadLimit = std::chrono::minutes(10);

// These four fields alone decide whether a read counts as changed. The answer governs both whether
// the worker draws new desk rows and whether apply() replaces what is shown.
bool sameContent(const CrewFileView::Loaded &one, const CrewFileView::Loaded &other) {
    return one.raw == other.raw && one.missing == other.missing && one.findings == other.findings &&
           one.findingLines == other.findingLines;
}

// Shows the file; the workspace stays alive until the file manager answered.
QCoro::Task<void> revealFile(std::shared_ptr<platform::Workspace> workspace, QString path) {
    co_await workspace->reveal(path);
}

} // namespace

// A null team is accepted and can be supplied later through setTeam(). A null workspace is
// replaced by one made here, so workspace_ is set until the destructor resets it.
CrewFileViewModel::CrewFileViewModel(TeamMonitor *team, QString agent, CrewSection::File file, CrewFileKind kind,
                                     Hooks hooks, QString supportDirectory,
                                     std::shared_ptr<platform::Workspace> workspace, QObject *parent)
    : QObject(parent)
    , team_(team)
    , agent_(std::move(agent))
    , file_(std::move(file))
    , kind_(kind)
    , hooks_(std::move(hooks))
    , support_(std::move(supportDirectory))
    , workspace_(workspace ? std::move(workspace) : std::make_shared<platform::Workspace>()) {
    if (team_) {
        // Kept so that setTeam() can cut exactly this connection when the page moves to another
        // monitor.
        teamConnection_ =
            connect(team_.data(), &TeamMonitor::snapshotChanged, this, &CrewFileViewModel::memberMaybeMoved);
    }
    reload();
    if (kind_ != CrewFileKind::ledger) {
        fireAndForget(askForEditor());
    } else {
        // The ledger page never has an edit title, so no editor is looked up for it. The flag is
        // set at once, or askedForEditor() would stay false for good.
        askedForEditor_ = true;
    }
}

CrewFileViewModel::~CrewFileViewModel() {
    // A question still running resumes, cancelled, when the workspace goes; it must find the view gone.
    destroying_ = true;
    // Dropping the workspace can resume askForEditor() right here. Its QPointer is still set at
    // this point, because QObject clears those only in its own destructor, so destroying_ has to
    // be true before this line.
    workspace_.reset();
}

void CrewFileViewModel::setTeam(TeamMonitor *team) {
    if (team == team_) {
        return;
    }
    // On a page built without a team this is a default connection, for which disconnect does
    // nothing and returns false.
    disconnect(teamConnection_);
    team_ = team;
    if (team_) {
        teamConnection_ =
            connect(team_.data(), &TeamMonitor::snapshotChanged, this, &CrewFileViewModel::memberMaybeMoved);
        // The new monitor may have published its snapshot before the connection was made, so the
        // member is taken from it now instead of at the next signal.
        memberMaybeMoved();
    }
}

void CrewFileViewModel::memberMaybeMoved() {
    // Without a team the look-up gets no snapshot. When no member comes back, file_.member is
    // emptied, while the name and face below keep their last values.
    file_.member = CrewSection::member(team_ ? team_->snapshot() : std::nullopt, agent_);
    if (file_.member && file_.member->persona) {
        file_.name = file_.member->persona->name;
        file_.face = file_.member->persona->face;
    }
    // A new load when the shown file moved; the tabs and second line follow the member at once.
    if (CrewFileView::shownFile(file_.member, kind_) != loadedFile_) {
        emit changed();
        // loadedFile_ is written only by apply(). A second snapshot that comes before this read is
        // in therefore finds the same difference and starts another whole read, which overtakes
        // this one.
        reload();
        return;
    }
    // The same files may have changed outside the app (a ledger linked from a project, edited there): the monitor
    // read them again, and the page shows what they hold now. Unchanged, the desk keeps its selection untouched.
    emit changed();
    startRead(Read::check);
}

// The desk also calls this, through its reload hook, once a ruling has been written. Starting a
// new read makes one still under way stale, so content from before the write cannot be applied
// afterwards.
void CrewFileViewModel::reload() {
    startRead(Read::whole);
}

void CrewFileViewModel::startRead(Read read) {
    reading_ = true;
    // The number is raised before the read begins. If read 4 is still running when this starts 5,
    // read 4 finds reads_ at 5 when it ends and is dropped.
    fireAndForget(readFiles(++reads_, read));
}

QCoro::Task<void> CrewFileViewModel::readFiles(std::uint64_t number, Read read) {
    const QPointer<CrewFileViewModel> self(this);
    // Worked out before the wait, together with the member the worker gets. A snapshot may change
    // file_.member in the meantime, and the path must belong to the content that was read.
    std::optional<QString> file = CrewFileView::shownFile(file_.member, kind_);
    // Plain values only: the worker never reaches back into the page, which may be gone when it ends. The shown
    // findings are shared, not copied, and compared on the worker too.
    auto work = [member = file_.member, kind = kind_, shown = loaded_] {
        Fresh fresh;
        fresh.loaded = CrewFileView::load(member, kind);
        fresh.same = sameContent(fresh.loaded, shown);
        // Rows are drawn only for a ledger that was read and differs from the shown one, so a
        // check that finds nothing new costs no drawing. The page's thread then only has to swap
        // the finished rows in.
        if (kind == CrewFileKind::ledger && member && fresh.loaded.raw && !fresh.same) {
            fresh.drawn = CrewLedgerDeskModel::draw(fresh.loaded.findings, fresh.loaded.findingLines);
        }
        return fresh;
    };
    QFuture<Fresh> future = QtConcurrent::run(std::move(work));
    std::optional<Fresh> result = co_await awaitWorker(std::move(future), kReadLimit);
    // The order of these tests matters: self comes first, so the members are read only while the
    // page exists. An empty result also ends here and leaves the shown content as it was.
    if (!self || destroying_ || number != reads_ || !result) {
        // Overtaken or gone: a large ledger is freed off this thread too.
        if (result) {
            releaseOnWorker(std::move(*result));
        }
        co_return;
    }
    if (desk_ && desk_->busy()) {
        // A ruling is being written; what was read may predate it. The desk reads the ledger again when its write
        // is done.
        releaseOnWorker(std::move(*result));
        co_return;
    }
    apply(std::move(*result), std::move(file), read);
}

// Puts a finished read on the page. A changed or first result replaces the content and updates the
// desk; an unchanged check is discarded; an unchanged whole read still takes over the path and the
// member. Both signals at the end are emitted in each of these cases.
void CrewFileViewModel::apply(Fresh fresh, std::optional<QString> file, Read read) {
    reading_ = false;
    // A read that began before the first one was shown compared against nothing.
    if (!fresh.same || !loadedOnce_) {
        // The old content is moved out rather than overwritten, so that its findings are freed on
        // the worker and not here.
        CrewFileView::Loaded replaced = std::exchange(loaded_, std::move(fresh.loaded));
        releaseOnWorker(std::move(replaced));
        // Path and content change together, so the footer's path, reveal() and edit() refer to the
        // file whose text is shown.
        loadedFile_ = std::move(file);
        loadedOnce_ = true;
        updateDesk(std::move(fresh.drawn));
    } else {
        releaseOnWorker(std::move(fresh.loaded));
        if (read == Read::whole) {
            // The same findings: the desk only follows the member.
            loadedFile_ = std::move(file);
            if (desk_ && file_.member) {
                desk_->setMember(*file_.member);
            } else {
                // Reached when there is no desk yet or no member. updateDesk() builds a desk if
                // the ledger and its member are both there by now, and otherwise returns without
                // doing anything.
                updateDesk();
            }
        }
    }
    emit changed();
    emit filesRead();
}

// The first ledger that has a member creates the desk; later ones are fed to the same object.
// Reusing it keeps its filter, its selection and a half-typed reason across reloads.
void CrewFileViewModel::updateDesk(std::optional<CrewLedgerDeskModel::Drawn> drawn) {
    if (kind_ != CrewFileKind::ledger || !file_.member || !loaded_.raw) {
        return;
    }
    if (desk_) {
        desk_->setMember(*file_.member);
        // QList shares its data between copies, so passing the lists costs little. The desk
        // detaches its own copy when a ruling writes to it.
        desk_->setFindings(loaded_.findings, loaded_.findingLines, std::move(drawn));
        return;
    }
    // The hooks made here hold this guarded pointer instead of a plain one and test it on each
    // call, so a call that comes after the page is gone yields nothing.
    const QPointer<CrewFileViewModel> self(this);
    CrewLedgerDeskModel::Inputs inputs;
    inputs.team = team_;
    inputs.member = *file_.member;
    inputs.name = file_.name;
    inputs.supportDirectory = support_;
    inputs.locate = [self](const CrewFinding &finding) { return self ? self->locate(finding) : std::nullopt; };
    inputs.project = [self](const CrewFinding &finding) { return self ? self->project(finding) : std::nullopt; };
    // With no hook the desk reports canAsk as false, and its askRecheckCurrent() returns at once.
    if (hooks_.recheck) {
        inputs.recheck = hooks_.recheck;
    }
    inputs.reload = [self] {
        if (self) {
            self->reload();
        }
    };
    inputs.findingsChanged = [self](const QList<CrewFinding> &findings) {
        if (self) {
            // The desk has already changed its own copy when it calls this. Taking the findings
            // over here makes openCount(), and with it the ledger tab's count, follow a ruling
            // before the file is read again.
            self->loaded_.findings = findings;
            emit self->changed();
        }
    };
    // The page is the parent and so deletes the desk; desk_ only watches it. With rows from the
    // worker the first constructor uses them as they are, while the second draws them on this
    // thread.
    desk_ = drawn ? new CrewLedgerDeskModel(std::move(inputs), loaded_.findings, loaded_.findingLines,
                                            std::move(*drawn), this)
                  : new CrewLedgerDeskModel(std::move(inputs), loaded_.findings, loaded_.findingLines, this);
}

QCoro::Task<void> CrewFileViewModel::askForEditor() {
    const QPointer<CrewFileViewModel> self(this);
    // Not shared: the frame must not keep the workspace (and its runner) alive while it waits on it.
    platform::Workspace *workspace = workspace_.get();
    const QString type = QStringLiteral("text/plain");
    std::optional<platform::Workspace::Application> editor = co_await workspace->defaultApplication(type);
    if (!self || destroying_) {
        co_return;
    }
    // No editor found leaves editor_ empty, and editTitle() then stays empty. The question counts
    // as answered either way.
    editor_ = std::move(editor);
    askedForEditor_ = true;
    emit changed();
    emit editorAnswered();
}

QString CrewFileViewModel::secondLine() const {
    return CrewFileView::secondLine(file_.member, file_.name).value_or(QString());
}

QList<CrewFileKind> CrewFileViewModel::offeredKinds() const {
    return CrewFileView::offeredKinds(file_.member, kind_);
}

QVariantList CrewFileViewModel::tabs() const {
    const QList<CrewFileKind> kinds = offeredKinds();
    if (kinds.size() < 2) {
        return {};
    }
    QVariantList tabs;
    for (const CrewFileKind kind : kinds) {
        const int count = kind == CrewFileKind::ledger ? openCount() : 0;
        tabs << QVariantMap{{QStringLiteral("kind"), crewFileKindName(kind)},
                            {QStringLiteral("title"), crewFileKindTitle(kind)},
                            {QStringLiteral("count"), count},
                            {QStringLiteral("label"), CrewFileView::tabLabel(kind, count)},
                            {QStringLiteral("selected"), kind == kind_}};
    }
    return tabs;
}

QString CrewFileViewModel::pageKind() const {
    // Tested first because loaded_ holds only default values before the first read and says
    // nothing yet about whether the file exists.
    if (!loadedOnce_) {
        return QStringLiteral("loading");
    }
    // A member who leaves the crew turns the page to "missing" even though content was loaded
    // before.
    if (loaded_.missing || !file_.member) {
        return QStringLiteral("missing");
    }
    return crewFileKindName(kind_);
}

// This guards the dereferences of loadedFile_ in this class: directly in filePath() and reveal(),
// and by way of editTitle() in edit().
bool CrewFileViewModel::showsFile() const {
    return loadedOnce_ && !loaded_.missing && loadedFile_.has_value();
}

// A non-empty title is also what edit() goes by. It implies that both editor_ and loadedFile_ hold
// values, so a condition removed here would let edit() dereference an empty one.
QString CrewFileViewModel::editTitle() const {
    if (kind_ == CrewFileKind::ledger || !editor_ || !showsFile()) {
        return {};
    }
    return QStringLiteral("Edit in ") + editor_->name;
}

QString CrewFileViewModel::filePath() const {
    // Shortened for display only; reveal() and edit() use the full path.
    return showsFile() ? abbreviatingHome(*loadedFile_) : QString();
}

// Parsed anew on each call, so the result matches loaded_.raw without any cache to invalidate.
// Which keys a block's map holds depends on its kind, so a reader must look at "kind" first.
QVariantMap CrewFileViewModel::charter() const {
    if (kind_ != CrewFileKind::charter || !loaded_.raw || !file_.member) {
        return {};
    }
    const CrewCharter charter = CrewCharter::parse(*loaded_.raw);
    const bool hasNotebook = file_.member->notebook.has_value();
    QVariantList blocks;
    for (const CrewCharter::Block &block : charter.blocks) {
        QVariantMap shown{{QStringLiteral("kind"), blockKindName(block.kind)}};
        switch (block.kind) {
        case CrewCharter::Block::Kind::label:
            shown.insert(QStringLiteral("text"), block.label.toUpper());
            break;
        case CrewCharter::Block::Kind::step:
            shown.insert(QStringLiteral("number"), QString::number(block.number));
            shown.insert(QStringLiteral("title"), block.title.value_or(QString()));
            shown.insert(QStringLiteral("markdown"), block.text);
            // A step without items gets an empty map, not one with an empty "items" list, which
            // lets the page tell that there is no list to draw.
            shown.insert(QStringLiteral("list"), block.items.isEmpty() ? QVariantMap() : itemList(block.items));
            break;
        case CrewCharter::Block::Kind::bullets:
            shown.insert(QStringLiteral("list"), itemList(block.items));
            break;
        case CrewCharter::Block::Kind::paragraph: {
            const auto &term = block.paragraph.term;
            shown.insert(QStringLiteral("term"), term ? term->toUpper() : QString());
            const auto link = term ? CrewCharterPage::linkTitle(*term, hasNotebook) : std::nullopt;
            shown.insert(QStringLiteral("link"), link.value_or(QString()));
            const auto linkKind = term ? CrewCharterPage::fileKind(*term) : std::nullopt;
            // The target is filled only along with a link title, so the page never gets a target
            // without words to show for it. A paragraph without a term has neither.
            shown.insert(QStringLiteral("linkKind"), link && linkKind ? crewFileKindName(*linkKind) : QString());
            shown.insert(QStringLiteral("markdown"), block.paragraph.text);
            break;
        }
        }
        blocks << shown;
    }
    QVariantMap page;
    page.insert(QStringLiteral("lead"), charter.lead.value_or(QString()));
    page.insert(QStringLiteral("blocks"), blocks);
    page.insert(QStringLiteral("model"), CrewCharterPage::modelText(charter));
    page.insert(QStringLiteral("tools"), charter.tools());
    page.insert(QStringLiteral("everyTool"), CrewCharterPage::everyTool());
    page.insert(QStringLiteral("titles"), QVariantMap{{QStringLiteral("model"), QStringLiteral("MODEL")},
                                                      {QStringLiteral("tools"), QStringLiteral("TOOLS")},
                                                      {QStringLiteral("guard"), QStringLiteral("GUARD")},
                                                      {QStringLiteral("memory"), QStringLiteral("MEMORY")},
                                                      {QStringLiteral("summary"), QStringLiteral("SUMMARY")}});
    // Searched instead of read with a default, so that scopeText() can tell a missing field from
    // one that is present but empty.
    const auto memory = charter.fields.constFind(QStringLiteral("memory"));
    page.insert(QStringLiteral("memory"),
                CrewCharterPage::scopeText(memory == charter.fields.constEnd() ? std::nullopt
                                                                               : std::optional<QString>(*memory)));
    // The guard is looked up under the member's own name, while the text about it uses the shown
    // name. When guard() returns nothing, the "guard" key is left out of the page altogether.
    const bool guarded = CrewInstaller::hasGuard(*loaded_.raw, file_.member->name);
    if (const auto guard = CrewCharterPage::guard(guarded, file_.member->persona.has_value(), file_.name)) {
        page.insert(QStringLiteral("guard"), QVariantMap{{QStringLiteral("good"), guard->good},
                                                         {QStringLiteral("lead"), guard->lead.toHtmlEscaped()},
                                                         {QStringLiteral("rest"), guard->rest.toHtmlEscaped()}});
    }
    const auto summary = charter.fields.constFind(QStringLiteral("description"));
    // Separates a missing description from one that is there but empty, since "summary" is an
    // empty string in both cases.
    page.insert(QStringLiteral("hasSummary"), summary != charter.fields.constEnd());
    page.insert(QStringLiteral("summary"), summary != charter.fields.constEnd() ? *summary : QString());
    return page;
}

// Unlike the charter, the notebook comes already parsed with the load, so this only lays it out as
// cards.
QVariantMap CrewFileViewModel::notebook() const {
    if (kind_ != CrewFileKind::notebook || !loaded_.raw || !file_.member) {
        return {};
    }
    const CrewNotebook &notebook = loaded_.notebook;
    QVariantList cards;
    for (const CrewNotebook::Page &page : notebook.pages) {
        // A page with no body is shown with the outside text in its place; for such a page "body"
        // stays empty, and for the others "outside" does.
        const bool outside = page.body.isEmpty();
        cards << QVariantMap{
            {QStringLiteral("title"), page.title},
            {QStringLiteral("tag"), page.type ? CrewNotebookPage::typeTag(*page.type) : QString()},
            {QStringLiteral("date"), page.modified ? CrewNotebookPage::dateText(*page.modified) : QString()},
            {QStringLiteral("summary"), CrewNotebookPage::summary(page).value_or(QString())},
            {QStringLiteral("body"), outside ? QString() : CrewNotebookPage::displayText(page.body)},
            {QStringLiteral("outside"), outside ? CrewNotebookPage::outsideText() : QString()}};
    }
    // The loose lines are gathered into one last card. It carries the same keys as the page cards,
    // with tag and date empty, so one delegate can draw them all.
    if (!notebook.loose.isEmpty()) {
        cards << QVariantMap{{QStringLiteral("title"), CrewNotebookPage::indexTitle()},
                             {QStringLiteral("tag"), QString()},
                             {QStringLiteral("date"), QString()},
                             {QStringLiteral("summary"), CrewNotebookPage::indexSummary()},
                             {QStringLiteral("body"), CrewNotebookPage::indexText(notebook.loose)},
                             {QStringLiteral("outside"), QString()}};
    }
    // Checked each time the page is built: a ledger written by a run shows at once.
    const bool hasLedger = AgentFiles::itemExists(CrewFileView::ledgerPath(*file_.member));
    return {{QStringLiteral("empty"), notebook.pages.isEmpty() && notebook.loose.isEmpty()
                                          ? CrewNotebookPage::emptyText(file_.name)
                                          : QString()},
            {QStringLiteral("cards"), cards},
            {QStringLiteral("acceptedRisks"), CrewNotebookPage::showsAcceptedRisks(notebook, hasLedger)},
            {QStringLiteral("risksLead"), CrewNotebookPage::acceptedRisksLead()},
            {QStringLiteral("risksRest"), CrewNotebookPage::acceptedRisksRest(file_.name)}};
}

// The desk gets here through its locate hook each time it builds its detail map, so the cost of
// the look-up is paid on each of those builds.
std::optional<QString> CrewFileViewModel::locate(const CrewFinding &finding) const {
    return CrewFileView::locate(finding, file_.folders, CrewFileView::places(support_));
}

std::optional<QString> CrewFileViewModel::project(const CrewFinding &finding) const {
    return CrewFileView::project(finding, file_.folders, CrewFileView::places(support_));
}

// An unknown name, the shown kind and a kind without a tab are all ignored. The kind of this page
// never changes after construction; the hook is left to open the chosen one.
void CrewFileViewModel::selectTab(const QString &kind) {
    const auto chosen = crewFileKindNamed(kind);
    if (!chosen || *chosen == kind_ || !offeredKinds().contains(*chosen)) {
        return;
    }
    if (hooks_.open) {
        hooks_.open(*chosen);
    }
}

void CrewFileViewModel::openKind(const QString &kind) {
    const auto chosen = crewFileKindNamed(kind);
    if (!chosen || *chosen == kind_ || !file_.member) {
        return;
    }
    if (hooks_.open) {
        hooks_.open(*chosen);
    }
}

void CrewFileViewModel::done() {
    if (hooks_.close) {
        hooks_.close();
    }
}

void CrewFileViewModel::reveal() {
    if (showsFile()) {
        // Workspace and path are both copied into the coroutine, so the page may close, or
        // loadedFile_ be replaced, while the file manager is still answering.
        fireAndForget(revealFile(workspace_, *loadedFile_));
    }
}

void CrewFileViewModel::edit() {
    if (!editTitle().isEmpty()) {
        workspace_->openWith(*editor_, *loadedFile_);
    }
}

} // namespace tarnwick

#include "moc_CrewFileViewModel.cpp"
