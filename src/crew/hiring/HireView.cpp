#include "crew/hiring/HireView.h"

#include "agents/AgentFiles.h"
#include "community/CommunityCatalog.h"
#include "community/CommunityRequestModel.h"
#include "community/CommunitySubmissions.h"
#include "community/CommunitySubmitModel.h"
#include "crew/hiring/HireTiles.h"
#include "crew/team/CrewText.h"
#include "crew/team/TeamMonitor.h"
#include "crew/team/TeamScanner.h"
#include "crew/team/TeamTexts.h"
#include "platform/AtomicFile.h"
#include "platform/ForeignFileTexts.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "service/ServiceConfig.h"

#include <QUrl>

#include <algorithm>

namespace tarnwick {

namespace {

const QString someoneNewKey = QStringLiteral("someone-new");

QString agentPath(const QString &home, const QString &id) {
    return home + QStringLiteral("/.claude/agents/") + id + QStringLiteral(".md");
}

// An id that names a file inside the agents folder and nothing else.
bool plainId(const QString &id) {
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && id != QStringLiteral(".") && id != QStringLiteral("..");
}

enum class FileStanding { absent, crew, foreign };

// The text up to and including the line that closes its front matter (all of it when none does): the front
// matter reads the same from it, and a long charter is not split into lines on every keystroke.
QString frontMatterPart(const QString &text) {
    qsizetype start = text.indexOf(QLatin1Char('\n'));
    if (start < 0) {
        return text;
    }
    ++start;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            end = text.size();
        }
        if (crewtext::trimBlanks(text.mid(start, end - start)) == QLatin1String("---")) {
            return text.left(end);
        }
        start = end + 1;
    }
    return text;
}

FileStanding standing(const QString &home, const QString &id) {
    if (!plainId(id)) {
        return FileStanding::foreign;
    }
    const auto read = AgentFiles::read(agentPath(home, id));
    if (read.state == platform::RegularFile::State::missing) {
        return FileStanding::absent;
    }
    if (read.state != platform::RegularFile::State::readable) {
        return FileStanding::foreign;
    }
    const std::optional<QString> text = crewtext::decodeUtf8(read.bytes);
    if (text && TeamScanner::frontMatter(frontMatterPart(*text)).contains(QStringLiteral("tarnwick-crew"))) {
        return FileStanding::crew;
    }
    return FileStanding::foreign;
}

QString objectWord(CrewRole::Pronoun pronoun) {
    switch (pronoun) {
    case CrewRole::Pronoun::she:
        return QStringLiteral("her");
    case CrewRole::Pronoun::he:
        return QStringLiteral("him");
    case CrewRole::Pronoun::they:
        break;
    }
    return QStringLiteral("them");
}

QString possessiveWord(CrewRole::Pronoun pronoun) {
    switch (pronoun) {
    case CrewRole::Pronoun::she:
        return QStringLiteral("her");
    case CrewRole::Pronoun::he:
        return QStringLiteral("his");
    case CrewRole::Pronoun::they:
        break;
    }
    return QStringLiteral("their");
}

QString firstJobSentence(CrewRole::Pronoun pronoun) {
    switch (pronoun) {
    case CrewRole::Pronoun::she:
        return QStringLiteral("She starts with an empty notebook and fills it as she works. Say this in Claude Code:");
    case CrewRole::Pronoun::he:
        return QStringLiteral("He starts with an empty notebook and fills it as he works. Say this in Claude Code:");
    case CrewRole::Pronoun::they:
        break;
    }
    return QStringLiteral("They start with an empty notebook and fill it as they work. Say this in Claude Code:");
}

QString quotedLine(const CrewRole &role) {
    return QStringLiteral("\u201C") + role.quote + QStringLiteral("\u201D");
}

// Spaces and tabs only: a name of line breaks still counts as typed.
bool blankName(const QString &name) {
    return std::all_of(name.cbegin(), name.cend(),
                       [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
}

QString failureOf(const std::exception &error) {
    if (const auto *failure = dynamic_cast<const CrewInstaller::Failure *>(&error)) {
        return failure->text();
    }
    if (const auto *file = dynamic_cast<const CrewInstaller::FileError *>(&error)) {
        return file->text();
    }
    if (const auto *edit = dynamic_cast<const platform::ForeignFileError *>(&error)) {
        return edit->userText();
    }
    if (const auto *atomic = dynamic_cast<const platform::AtomicFile::Error *>(&error)) {
        return atomic->userText();
    }
    return QString::fromUtf8(error.what());
}

QVariantMap tileRow(const QString &key, const QString &face, const QString &name, const QString &job, bool selected,
                    bool hired, bool empty) {
    return {{QStringLiteral("key"), key},           {QStringLiteral("face"), face},
            {QStringLiteral("name"), name},         {QStringLiteral("job"), job},
            {QStringLiteral("selected"), selected}, {QStringLiteral("hired"), hired},
            {QStringLiteral("empty"), empty},       {QStringLiteral("label"), HireTiles::tileLabel(name, job, hired)}};
}

} // namespace

// ---- The role row ------------------------------------------------------------------------------------------------

int HireRowPaging::index(const QStringList &order, const std::optional<QString> &leading) {
    if (!leading) {
        return 0;
    }
    return std::max(0, static_cast<int>(order.indexOf(*leading)));
}

QString HireRowPaging::scrolled(const QStringList &order, const std::optional<QString> &leading, int pages) {
    if (order.isEmpty()) {
        return {};
    }
    const int from = index(order, leading);
    const int to = std::clamp(from + pages * pageSize, 0, static_cast<int>(order.size()) - 1);
    return order.at(to);
}

std::optional<QString> HireRowPaging::revealed(const QStringList &order, const QString &key,
                                               const std::optional<QString> &leading) {
    if (leading) {
        return std::nullopt;
    }
    const qsizetype at = order.indexOf(key);
    if (at < pageSize) {
        return std::nullopt;
    }
    return order.at(at - 2);
}

// ---- The choice --------------------------------------------------------------------------------------------------

bool HireView::Choice::operator==(const Choice &other) const {
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
    case Kind::role:
        return role == other.role;
    case Kind::community:
        return member == other.member;
    case Kind::someoneNew:
        break;
    }
    return true;
}

QString HireView::Choice::key() const {
    switch (kind) {
    case Kind::role:
        return role.id;
    case Kind::community:
        return QStringLiteral("community:") + member.id;
    case Kind::someoneNew:
        break;
    }
    return someoneNewKey;
}

HireView::Library HireView::Library::of(CommunityCatalog &catalog) {
    Library library;
    QPointer<CommunityCatalog> held(&catalog);
    library.isStale = [held] { return held && held->isStale(); };
    library.members = [held]() -> std::optional<QList<CommunityMember>> {
        if (!held || !held->held()) {
            return std::nullopt;
        }
        return held->held()->members;
    };
    library.refresh = [held](std::chrono::seconds interval) -> QCoro::Task<void> {
        if (held) {
            co_await held->refresh(interval);
        }
    };
    library.catalog = held;
    return library;
}

// ---- The page ----------------------------------------------------------------------------------------------------

HireView::HireView(CrewInstaller installer, std::function<void()> onChange, std::function<void()> close, Choice choice,
                   Library library, CommunitySubmissions *submissions, const platform::Workspace *workspace,
                   QObject *parent)
    : QObject(parent)
    , installer_(std::move(installer))
    , onChange_(std::move(onChange))
    , close_(std::move(close))
    , library_(std::move(library))
    , submissions_(submissions)
    , workspace_(workspace)
    , choice_(std::move(choice)) {
    if (workspace_ == nullptr) {
        ownWorkspace_ = std::make_unique<platform::Workspace>();
        workspace_ = ownWorkspace_.get();
    }
    if (library_.catalog) {
        connect(library_.catalog, &CommunityCatalog::heldChanged, this, &HireView::libraryChanged);
        connect(library_.catalog, &CommunityCatalog::servedStaleChanged, this, &HireView::libraryChanged);
    }
    readLibrary();
    rebuild();
}

HireView::~HireView() = default;

std::unique_ptr<HireView> HireView::forCrewSection(TeamMonitor &team, const QString &home, std::function<void()> close,
                                                   QObject *parent) {
    return std::make_unique<HireView>(CrewInstaller(home), refreshing(team), std::move(close), firstChoice(home),
                                      Library::of(CommunityCatalog::shared()), nullptr, nullptr, parent);
}

std::function<void()> HireView::refreshing(TeamMonitor &team) {
    QPointer<TeamMonitor> monitor(&team);
    return [monitor] {
        // The monitor keeps its own refresh going; nothing waits for it here.
        [](QPointer<TeamMonitor> m) -> QCoro::Task<void> {
            if (m) {
                const double now = 0;
                co_await m->refresh(now);
            }
        }(monitor);
    };
}

HireView::Choice HireView::firstChoice(const QString &home) {
    for (const CrewRole &role : CrewRole::catalog()) {
        if (!isHired(home, role.id)) {
            return Choice::ofRole(role);
        }
    }
    return Choice::someoneNew();
}

bool HireView::isHired(const QString &home, const QString &id) {
    return standing(home, id) == FileStanding::crew;
}

bool HireView::isHired(const QString &id) const {
    return isHired(installer_.homeDirectory(), id);
}

std::optional<CrewRole> HireView::chosenRole() const {
    switch (choice_.kind) {
    case Choice::Kind::role:
        return choice_.role;
    case Choice::Kind::community:
        return choice_.member.crewRole();
    case Choice::Kind::someoneNew:
        break;
    }
    return CrewRole::custom(newName_, newJob_);
}

QString HireView::stepName() const {
    switch (step_) {
    case Step::pick:
        return QStringLiteral("pick");
    case Step::charter:
        return QStringLiteral("charter");
    case Step::done:
        break;
    }
    return QStringLiteral("done");
}

QString HireView::sheetName() const {
    if (!sheet_) {
        return {};
    }
    return *sheet_ == Sheet::submit ? QStringLiteral("submit") : QStringLiteral("request");
}

void HireView::setModel(CrewInstaller::Model model) {
    if (model_ == model) {
        return;
    }
    model_ = model;
    rebuild();
}

int HireView::modelIndex() const {
    return static_cast<int>(CrewInstaller::allModels().indexOf(model_));
}

void HireView::setModelIndex(int index) {
    const QList<CrewInstaller::Model> models = CrewInstaller::allModels();
    if (index >= 0 && index < models.size()) {
        setModel(models.at(index));
    }
}

QStringList HireView::modelLabels() const {
    QStringList labels;
    for (const CrewInstaller::Model model : CrewInstaller::allModels()) {
        switch (model) {
        case CrewInstaller::Model::opus:
            labels << QStringLiteral("Opus");
            break;
        case CrewInstaller::Model::sonnet:
            labels << QStringLiteral("Sonnet");
            break;
        case CrewInstaller::Model::inherit:
            labels << crewtext::upperCaseFirst(QStringLiteral("the session's model"));
            break;
        }
    }
    return labels;
}

void HireView::setNewName(const QString &name) {
    if (newName_ == name) {
        return;
    }
    newName_ = name;
    failure_.reset();
    rebuild();
}

void HireView::setNewJob(const QString &job) {
    if (newJob_ == job) {
        return;
    }
    newJob_ = job;
    failure_.reset();
    rebuild();
}

void HireView::setNameFocused(bool focused) {
    nameFocused_ = focused;
}

void HireView::setFailure(std::optional<QString> failure) {
    failure_ = std::move(failure);
}

std::optional<QString> HireView::collision(const QString &id) const {
    if (standing(installer_.homeDirectory(), id) == FileStanding::foreign) {
        return CrewInstaller::Failure(CrewInstaller::Failure::Kind::nameTaken, id).text();
    }
    // Someone new under a hired member's id would take over that member's charter, notebook and ledger.
    if (choice_.kind == Choice::Kind::someoneNew && isHired(id)) {
        return QStringLiteral("You already have a crew member called ") + id + QStringLiteral(". Pick another name.");
    }
    return std::nullopt;
}

// ---- Actions -----------------------------------------------------------------------------------------------------

void HireView::select(const Choice &choice) {
    failure_.reset();
    choice_ = choice;
    rebuild();
}

void HireView::selectRole(int index) {
    if (index < 0 || index >= order_.size()) {
        return;
    }
    if (index == rowRoles_.size()) {
        select(Choice::someoneNew());
        nameFocused_ = true;
        emit nameFocusRequested();
        return;
    }
    if (index < rowRoles_.size()) {
        select(Choice::ofRole(rowRoles_.at(index)));
    }
}

void HireView::selectCommunity(int index) {
    if (index >= 0 && index < members_.size()) {
        select(Choice::ofMember(members_.at(index)));
    }
}

void HireView::goToCharter() {
    const std::optional<CrewRole> role = chosenRole();
    if (!role) {
        failure_ = QStringLiteral("Give them a name and a job first.");
        nameFocused_ = blankName(newName_);
        rebuild();
        if (nameFocused_) {
            emit nameFocusRequested();
        }
        return;
    }
    failure_ = collision(role->id);
    if (!failure_) {
        step_ = Step::charter;
    }
    rebuild();
}

void HireView::hire() {
    const std::optional<CrewRole> role = chosenRole();
    if (!role) {
        return;
    }
    // The file may have appeared since the pick step looked.
    if (std::optional<QString> refused = collision(role->id)) {
        failure_ = std::move(refused);
        rebuild();
        return;
    }
    try {
        installer_.install(*role, model_);
    } catch (const std::exception &error) {
        failure_ = failureOf(error);
        rebuild();
        return;
    }
    if (onChange_) {
        onChange_();
    }
    failure_.reset();
    step_ = Step::done;
    rebuild();
}

void HireView::backToPick() {
    failure_.reset();
    step_ = Step::pick;
    rebuild();
}

void HireView::hireAnother() {
    newName_.clear();
    newJob_.clear();
    choice_ = firstChoice(installer_.homeDirectory());
    leading_.reset();
    failure_.reset();
    step_ = Step::pick;
    rebuild();
}

void HireView::closePage() {
    if (close_) {
        close_();
    }
}

bool HireView::hasPrimaryAction() const {
    if (step_ != Step::pick) {
        return true;
    }
    // The badge stands where the button would be.
    return !texts_.value(QStringLiteral("stageOnCrew")).toBool();
}

void HireView::primaryAction() {
    if (!hasPrimaryAction()) {
        return;
    }
    switch (step_) {
    case Step::pick:
        goToCharter();
        return;
    case Step::charter:
        hire();
        return;
    case Step::done:
        break;
    }
    closePage();
}

void HireView::cancelAction() {
    if (hasCancelAction()) {
        backToPick();
    }
}

void HireView::show(std::optional<Sheet> sheet) {
    // The sheet's view may still read its model while it closes: the old models go once the event loop turns.
    if (submitModel_) {
        submitModel_.release()->deleteLater();
    }
    if (requestModel_) {
        requestModel_.release()->deleteLater();
    }
    sheet_ = sheet;
    if (sheet_ == Sheet::submit) {
        if (const std::optional<CrewRole> role = chosenRole()) {
            CommunitySubmissions &submissions =
                submissions_ != nullptr ? *submissions_ : CommunitySubmissions::shared();
            submitModel_ = std::make_unique<CommunitySubmitModel>(role->id, installer_.agentFile(role->id), submissions,
                                                                  library_.catalog.data());
            submitModel_->onClose = [this] { dismissLater(); };
        }
    } else if (sheet_ == Sheet::request) {
        CommunitySubmissions &submissions = submissions_ != nullptr ? *submissions_ : CommunitySubmissions::shared();
        requestModel_ = std::make_unique<CommunityRequestModel>(submissions);
        requestModel_->onClose = [this] { dismissLater(); };
    }
    emit changed();
}

void HireView::dismissLater() {
    // The form asking to close is still on the stack: it goes once its call has returned.
    QMetaObject::invokeMethod(
        this, [this] { dismissSheet(); }, Qt::QueuedConnection);
}

QObject *HireView::submitForm() const {
    return submitModel_.get();
}

QObject *HireView::requestForm() const {
    return requestModel_.get();
}

std::optional<HireView::Charter> HireView::submitCharter() const {
    const std::optional<CrewRole> role = chosenRole();
    if (!role) {
        return std::nullopt;
    }
    Charter charter;
    charter.path = installer_.agentFile(role->id);
    const auto read = AgentFiles::read(charter.path);
    if (read.state == platform::RegularFile::State::readable) {
        if (const std::optional<QString> text = crewtext::decodeUtf8(read.bytes)) {
            charter.text = *text;
            charter.readable = true;
        }
    }
    return charter;
}

int HireView::leadingIndex() const {
    return HireRowPaging::index(order_, leading_);
}

bool HireView::canGoBack() const {
    return HireRowPaging::canGoBack(leadingIndex());
}

bool HireView::canGoForward() const {
    return HireRowPaging::canGoForward(leadingIndex(), static_cast<int>(order_.size()));
}

void HireView::scrollRow(int pages) {
    leading_ = HireRowPaging::scrolled(order_, leading_, pages);
    emit changed();
}

void HireView::setLeadingIndex(int index) {
    if (index < 0 || index >= order_.size() || leading_ == order_.at(index)) {
        return;
    }
    leading_ = order_.at(index);
    emit changed();
}

void HireView::revealChoice() {
    if (const std::optional<QString> leading = HireRowPaging::revealed(order_, choice_.key(), leading_)) {
        leading_ = leading;
        emit changed();
    }
}

void HireView::pickShown() {
    if (library_.refresh) {
        // Fire and forget: the outcome comes back through the library's signals. The page may be gone by then.
        [](QPointer<HireView> self,
           std::function<QCoro::Task<void>(std::chrono::seconds)> refresh) -> QCoro::Task<void> {
            const std::chrono::seconds interval = libraryInterval;
            co_await refresh(interval);
            if (self) {
                self->libraryChanged();
            }
        }(QPointer<HireView>(this), library_.refresh);
    }
    revealChoice();
}

QString HireView::teamsURL() {
    return ServiceConfig::webBaseURL() + QStringLiteral("/for-teams");
}

void HireView::openTeams() const {
    const QUrl url(teamsURL(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return;
    }
    workspace_->open(url, platform::Workspace::OpenPolicy::Trusted);
}

void HireView::readLibrary() {
    members_.clear();
    memberRoles_.clear();
    if (library_.isStale && library_.isStale()) {
        communityState_ = QStringLiteral("unreachable");
        return;
    }
    const std::optional<QList<CommunityMember>> members = library_.members ? library_.members() : std::nullopt;
    if (!members || members->isEmpty()) {
        communityState_ = QStringLiteral("none");
        return;
    }
    communityState_ = QStringLiteral("members");
    members_ = *members;
    // The roles change only with the library; the marks are read again on every rebuild.
    for (const CommunityMember &member : std::as_const(members_)) {
        memberRoles_ << member.crewRole();
    }
}

void HireView::libraryChanged() {
    readLibrary();
    rebuild();
}

// ---- What the steps show -----------------------------------------------------------------------------------------

void HireView::rebuild() {
    const QString home = installer_.homeDirectory();

    // The marks: one read per built-in role and library member.
    QList<CrewRole> available;
    QList<CrewRole> hired;
    for (const CrewRole &role : CrewRole::catalog()) {
        (isHired(home, role.id) ? hired : available).append(role);
    }
    rowRoles_ = available + hired;
    hiredIds_.clear();
    for (const CrewRole &role : hired) {
        hiredIds_ << role.id;
    }
    order_.clear();
    roleTiles_.clear();
    for (const CrewRole &role : std::as_const(rowRoles_)) {
        order_ << role.id;
        const bool selected = choice_.kind == Choice::Kind::role && choice_.role == role;
        roleTiles_ << tileRow(role.id, role.face, role.name, role.title, selected, hiredIds_.contains(role.id), false);
    }
    order_ << someoneNewKey;
    roleTiles_ << tileRow(someoneNewKey, QString(), QStringLiteral("Someone new"), QStringLiteral("Write your own"),
                          choice_.kind == Choice::Kind::someoneNew, false, true);

    communityTiles_.clear();
    if (communityState_ == QStringLiteral("members")) {
        for (qsizetype i = 0; i < members_.size(); ++i) {
            const CommunityMember &member = members_.at(i);
            const CrewRole &role = memberRoles_.at(i);
            const bool selected =
                choice_.kind == Choice::Kind::community && choice_.member.id == member.id && choice_.member == member;
            communityTiles_ << tileRow(QStringLiteral("community:") + member.id, role.face, role.name, role.title,
                                       selected, isHired(home, role.id), false);
        }
    }

    QVariantMap t;
    // Fixed texts.
    t[QStringLiteral("communityHeader")] = QStringLiteral("From the community");
    t[QStringLiteral("unreachable")] = QStringLiteral("The community library can\u2019t be reached right now.");
    t[QStringLiteral("namePlaceholder")] = QStringLiteral("Their name");
    t[QStringLiteral("jobPlaceholder")] =
        QStringLiteral("What should they do? For example: checks database migrations before they run.");
    t[QStringLiteral("formNote")] =
        QStringLiteral("Like the rest of the crew, they read your project and write only in their own notebook.");
    t[QStringLiteral("requestLine")] = QStringLiteral("Can\u2019t find the one you need?");
    t[QStringLiteral("requestLink")] = QStringLiteral("Request it \u2192");
    // The links' names leave out the drawn arrow, which a screen reader would spell out.
    t[QStringLiteral("requestLinkName")] = QStringLiteral("Request it");
    t[QStringLiteral("requestHint")] = QStringLiteral("Opens a short form to ask for an agent");
    t[QStringLiteral("teamsLine")] =
        QStringLiteral("With Tarnwick for Teams, agents your teammates share show up here.");
    t[QStringLiteral("teamsLink")] = QStringLiteral("For Teams \u2192");
    t[QStringLiteral("teamsLinkName")] = QStringLiteral("For Teams");
    t[QStringLiteral("teamsHint")] = QStringLiteral("Opens the Tarnwick for Teams page in your browser");
    t[QStringLiteral("earlier")] = QStringLiteral("Earlier in the row");
    t[QStringLiteral("further")] = QStringLiteral("Further along the row");
    t[QStringLiteral("thinksWith")] = QStringLiteral("Thinks with");
    t[QStringLiteral("plan")] = QStringLiteral("Runs on your Claude plan.");
    t[QStringLiteral("back")] = QStringLiteral("Back");
    t[QStringLiteral("onCrewAccent")] = QStringLiteral("is on the crew.");
    t[QStringLiteral("firstJobHeader")] = QStringLiteral("First job");
    t[QStringLiteral("doneNote")] = QStringLiteral("Claude Code picks up new crew in sessions you start from now on.");
    t[QStringLiteral("shareNote")] = QStringLiteral(
        "Send them to the community library. Someone reads them first, and nothing is sent until you press Submit.");
    t[QStringLiteral("shareButton")] = QStringLiteral("Submit to the library\u2026");
    t[QStringLiteral("backToToday")] = QStringLiteral("Back to Today");
    t[QStringLiteral("hireAnother")] = QStringLiteral("Hire another");
    t[QStringLiteral("heading")] = hired.isEmpty() ? QStringLiteral("Who's first?") : QStringLiteral("Who's next?");

    const std::optional<CrewRole> role = chosenRole();
    if (choice_.kind == Choice::Kind::someoneNew) {
        const QString typed = newName_.trimmed();
        t[QStringLiteral("stageTop")] = typed.isEmpty() ? QStringLiteral("Someone new.") : typed + QStringLiteral(".");
        t[QStringLiteral("stageAccent")] = role ? QStringLiteral("New in town.") : QStringLiteral("You write the job.");
        t[QStringLiteral("stageFace")] = QStringLiteral("newcomer");
        t[QStringLiteral("stageName")] = QStringLiteral("Someone new");
        t[QStringLiteral("stageOnCrew")] = false;
        t[QStringLiteral("hireTitle")] =
            typed.isEmpty() ? QStringLiteral("Hire them") : QStringLiteral("Hire ") + typed;
    } else if (role) {
        const bool onCrew = isHired(home, role->id);
        const QString quoted = quotedLine(*role);
        const bool fits = headlineLineCount(quoted) < 3;
        t[QStringLiteral("stageTop")] = role->name + QStringLiteral(".");
        t[QStringLiteral("stageAccent")] =
            fits ? quoted : crewtext::upperCaseFirst(role->townJob) + QStringLiteral(".");
        t[QStringLiteral("stageFace")] = role->face;
        t[QStringLiteral("stageName")] = role->name;
        t[QStringLiteral("stageOnCrew")] = onCrew;
        t[QStringLiteral("hireTitle")] = QStringLiteral("Hire ") + role->name;
        t[QStringLiteral("cardQuoteFirst")] = !fits;
        t[QStringLiteral("cardFirst")] = fits ? role->townJob.toUpper() : quoted;
        t[QStringLiteral("cardDoes")] = role->does;
        t[QStringLiteral("cardWorks")] = role->works + QStringLiteral(" ") + role->touches;
        t[QStringLiteral("askLabel")] = onCrew ? QStringLiteral("Ask") : QStringLiteral("Try first");
        t[QStringLiteral("firstJob")] = role->firstJob;
        if (choice_.kind == Choice::Kind::community) {
            t[QStringLiteral("communityNote")] =
                QStringLiteral("From the community library, ") + choice_.member.byline() +
                QStringLiteral(". It runs under the same guard and house rules as the crew.");
        }
    }

    if (role) {
        const QString object = objectWord(role->pronoun);
        t[QStringLiteral("name")] = role->name;
        t[QStringLiteral("title")] = role->title;
        t[QStringLiteral("face")] = role->face;
        t[QStringLiteral("firstJob")] = role->firstJob;
        t[QStringLiteral("charterTitle")] = role->name + QStringLiteral("'s charter");
        t[QStringLiteral("charterNote")] =
            QStringLiteral("The whole of ") + object + QStringLiteral(": one file on your computer. Edit it any time.");
        t[QStringLiteral("charterHire")] = QStringLiteral("Hire ") + role->name;
        t[QStringLiteral("fileLine")] = QStringLiteral("Saved to ") + abbreviatingHome(installer_.agentFile(role->id)) +
                                        QStringLiteral(". The rule near the top stops ") + object +
                                        QStringLiteral(" writing anywhere but ") + possessiveWord(role->pronoun) +
                                        QStringLiteral(" notebook. Nothing is uploaded.");
        t[QStringLiteral("byline")] = choice_.kind == Choice::Kind::community ? choice_.member.byline() : QString();
        // Only the charter step shows it; the form is typed into on every keystroke of the pick step.
        t[QStringLiteral("preview")] = step_ == Step::charter ? installer_.agentText(*role, model_) : QString();
        t[QStringLiteral("doneSentence")] = firstJobSentence(role->pronoun);
        t[QStringLiteral("shareQuestion")] = QStringLiteral("Share ") + role->name + QStringLiteral(" with everyone?");
    }
    texts_ = t;
    emit changed();
}

} // namespace tarnwick

#include "moc_HireView.cpp"
