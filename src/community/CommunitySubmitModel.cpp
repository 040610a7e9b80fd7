#include "community/CommunitySubmitModel.h"

#include "community/CommunityCatalog.h"
#include "community/CommunityUpdateModel.h"
#include "crew/engine/CrewRole.h"
#include "crew/team/TeamTexts.h"
#include "platform/Paths.h"
#include "service/CommunityAPIError.h"
#include "service/FireAndForget.h"

namespace tarnwick {

namespace {

using Field = CommunityDraft::Field;

QCoro::Task<void> submitDraft(QPointer<CommunitySubmitModel> model, CommunitySubmissions *submissions,
                              CommunityDraft draft, QString agent, std::optional<QString> updating,
                              std::function<void(CommunitySubmitModel *, bool, CommunitySubmitModel::Outcome)> done) {
    try {
        co_await submissions->submit(std::move(draft), std::move(agent), std::move(updating));
    } catch (...) {
        // The submission may outlive the form: the service records it all the same.
        if (model)
            done(model, false, CommunitySubmitModel::outcomeOf(std::current_exception()));
        co_return;
    }
    if (model)
        done(model, true, {});
}

} // namespace

CommunitySubmitModel::CommunitySubmitModel(QString agent, QString charterPath, CommunitySubmissions &submissions,
                                           CommunityCatalog *library, QObject *parent)
    : QObject(parent)
    , agent_(std::move(agent))
    , charterPath_(std::move(charterPath))
    , submissions_(submissions)
    , library_(library) {
    const std::optional<QString> charter = CommunityUpdateModel::readText(charterPath_);
    readable_ = charter.has_value();
    draft_ = CommunityDraft(agent_, charter.value_or(QString()));
    // Shown and sent from "~", as the public library would otherwise carry the user's home path.
    draft_.instructions = CommunityDraft::homeAsTilde(draft_.instructions, platform::Paths::home());
    connect(this, &CommunitySubmitModel::draftChanged, this, &CommunitySubmitModel::changed);
    connect(&submissions_, &CommunitySubmissions::submissionsChanged, this, &CommunitySubmitModel::changed);
    connect(&submissions_, &CommunitySubmissions::linksChanged, this, &CommunitySubmitModel::changed);
    if (library != nullptr) {
        connect(library, &CommunityCatalog::heldChanged, this, &CommunitySubmitModel::changed);
        connect(library, &CommunityCatalog::servedStaleChanged, this, &CommunitySubmitModel::changed);
    }
}

CommunitySubmitModel::~CommunitySubmitModel() = default;

QString CommunitySubmitModel::charterPathOf(const QString &agent) {
    return platform::Paths::home() + QStringLiteral("/.claude/agents/") + agent + QStringLiteral(".md");
}

void CommunitySubmitModel::edit(const std::function<void(CommunityDraft &)> &change) {
    CommunityDraft changedDraft = draft_;
    change(changedDraft);
    if (changedDraft == draft_)
        return;
    draft_ = std::move(changedDraft);
    refused_.reset();
    failure_.reset();
    emit draftChanged();
}

void CommunitySubmitModel::setName(const QString &text) {
    edit([&](CommunityDraft &draft) { draft.name = text; });
}

void CommunitySubmitModel::setJob(const QString &text) {
    edit([&](CommunityDraft &draft) { draft.job = text; });
}

void CommunitySubmitModel::setInstructions(const QString &text) {
    edit([&](CommunityDraft &draft) { draft.instructions = text; });
}

void CommunitySubmitModel::setCredit(const QString &text) {
    edit([&](CommunityDraft &draft) { draft.credit = text; });
}

void CommunitySubmitModel::setLicence(bool on) {
    edit([&](CommunityDraft &draft) { draft.licence = on; });
}

QVariantList CommunitySubmitModel::toolChips() const {
    QVariantList chips;
    for (const QString &tool : CommunityDraft::allowedTools())
        chips.append(QVariantMap{{QStringLiteral("name"), tool}, {QStringLiteral("on"), draft_.tools.contains(tool)}});
    return chips;
}

void CommunitySubmitModel::toggleTool(const QString &name) {
    const QString tool = name; // `name` may be an entry of the list this replaces
    const bool on = draft_.tools.contains(tool);
    edit([&](CommunityDraft &draft) {
        if (on) {
            draft.tools.removeAll(tool);
            return;
        }
        QStringList tools;
        for (const QString &allowed : CommunityDraft::allowedTools()) {
            if (allowed == tool || draft.tools.contains(allowed))
                tools.append(allowed);
        }
        draft.tools = tools;
    });
}

std::optional<AgentSubmission> CommunitySubmitModel::submission() const {
    return submissions_.submission(agent_);
}

std::optional<QString> CommunitySubmitModel::changesRequestedID() const {
    const auto own = submission();
    if (own && own->status == QLatin1String("changes_requested"))
        return own->id;
    return std::nullopt;
}

std::optional<QString> CommunitySubmitModel::listedMemberID() const {
    const auto own = submission();
    if (own && own->status == QLatin1String("accepted"))
        return own->memberId;
    return std::nullopt;
}

QSet<QString> CommunitySubmitModel::libraryNames() const {
    QSet<QString> names;
    if (library_ == nullptr || library_->isStale() || !library_->held())
        return names;
    const std::optional<QString> listed = listedMemberID();
    for (const auto &member : library_->held()->members) {
        if (listed && member.id == *listed)
            continue;
        names.insert(member.id);
        names.insert(CrewRole::slug(member.name));
    }
    return names;
}

CommunityDraft CommunitySubmitModel::outgoing() const {
    CommunityDraft draft = draft_;
    draft.replaces = listedMemberID();
    return draft;
}

QMap<Field, QString> CommunitySubmitModel::problems() const {
    return outgoing().problems(libraryNames());
}

std::optional<QString> CommunitySubmitModel::problem(Field field) const {
    if (refused_ && refused_->first == field)
        return refused_->second;
    const QMap<Field, QString> found = problems();
    const auto entry = found.constFind(field);
    if (entry == found.constEnd())
        return std::nullopt;
    if (field == Field::licence && found.size() > 1)
        return std::nullopt;
    return *entry;
}

QString CommunitySubmitModel::title() const {
    const QString trimmed = CommunityDraft::trimmingSpaces(draft_.name);
    if (listedMemberID())
        return QStringLiteral("Update ") + trimmed;
    return QStringLiteral("Share ") + (trimmed.isEmpty() ? QStringLiteral("your agent") : trimmed);
}

QString CommunitySubmitModel::standingNote() const {
    const auto own = submission();
    if (!own)
        return {};
    if (own->reviewerNote && changesRequestedID())
        return QStringLiteral("The reviewer asked: ") + *own->reviewerNote;
    if (own->status == QLatin1String("pending"))
        return own->name + QStringLiteral(" is already waiting for review. You'll hear back on its row.");
    return {};
}

QString CommunitySubmitModel::unreadableNote() const {
    if (readable_)
        return {};
    return QStringLiteral("Tarnwick couldn't read ") + abbreviatingHome(charterPath_) + u'.';
}

QVariantMap CommunitySubmitModel::fieldProblems() const {
    QVariantMap lines;
    for (const Field field : CommunityDraft::allFields()) {
        if (const auto text = problem(field))
            lines.insert(CommunityDraft::fieldText(field), *text);
    }
    return lines;
}

QString CommunitySubmitModel::counterText() const {
    const qsizetype n =
        CommunityDraft::length(CommunityDraft::trimmingWhiteSpace(CommunityDraft::normalized(draft_.instructions)));
    return QString::number(n) + QStringLiteral(" / 8000");
}

bool CommunitySubmitModel::counterDanger() const {
    return problems().contains(Field::instructions);
}

bool CommunitySubmitModel::canSubmit() const {
    return submitOpacity() == 1.0 && !sending_;
}

qreal CommunitySubmitModel::submitOpacity() const {
    const auto own = submission();
    const bool pending = own && own->status == QLatin1String("pending");
    return problems().isEmpty() && !pending && readable_ ? 1.0 : 0.45;
}

QString CommunitySubmitModel::submitTitle() const {
    return sending_ ? QStringLiteral("Sending") : QStringLiteral("Submit");
}

QString CommunitySubmitModel::confirmation() const {
    const QString trimmed = CommunityDraft::trimmingWhiteSpace(draft_.name);
    return QStringLiteral("Someone reads ") + trimmed + QStringLiteral(" and answers. You'll see it on ") + trimmed +
           QStringLiteral("’s row in Crew and in your notifications.");
}

QVariantMap CommunitySubmitModel::texts() {
    return {
        {QStringLiteral("about"), QStringLiteral("Goes to the Tarnwick library. Someone reads it before anyone can "
                                                 "hire it. Nothing is sent until you press Submit.")},
        {QStringLiteral("nameLabel"), QStringLiteral("Name")},
        {QStringLiteral("namePlaceholder"), QStringLiteral("Their name")},
        {QStringLiteral("jobLabel"), QStringLiteral("Job")},
        {QStringLiteral("jobPlaceholder"), QStringLiteral("For example: checks database migrations before they run.")},
        {QStringLiteral("jobHint"), QStringLiteral("One line. Shown as what they do.")},
        {QStringLiteral("instructionsLabel"), QStringLiteral("Instructions")},
        {QStringLiteral("instructionsHint"), QStringLiteral("Tarnwick adds the guard and the house rules to every "
                                                            "charter, so they're left out here.")},
        {QStringLiteral("toolsLabel"), QStringLiteral("Tools")},
        {QStringLiteral("toolsHint"),
         QStringLiteral("Read, Grep and Glob read files. Bash runs only read-only git and ls, under the guard.")},
        {QStringLiteral("creditLabel"), QStringLiteral("Credit")},
        {QStringLiteral("creditPlaceholder"), QStringLiteral("Your name, as it should appear")},
        {QStringLiteral("creditHint"), QStringLiteral("Leave it blank to stay anonymous: “by a Tarnwick user”.")},
        {QStringLiteral("licenceLabel"), QStringLiteral("I wrote this and share it under the Apache 2.0 licence.")},
        {QStringLiteral("cancel"), QStringLiteral("Cancel")},
        {QStringLiteral("done"), QStringLiteral("Done")},
        {QStringLiteral("sentTop"), QStringLiteral("Sent.")},
        {QStringLiteral("sentAccent"), QStringLiteral("Over to the library.")},
    };
}

void CommunitySubmitModel::send() {
    if (!problems().isEmpty() || sending_)
        return;
    sending_ = true;
    failure_.reset();
    emit changed();
    fireAndForget(submitDraft(
        this, &submissions_, outgoing(), agent_, changesRequestedID(),
        [](CommunitySubmitModel *model, bool sent, Outcome outcome) { model->finish(sent, std::move(outcome)); }));
}

void CommunitySubmitModel::finish(bool sent, Outcome outcome) {
    if (sent) {
        sent_ = true;
    } else {
        if (outcome.refused)
            refused_ = outcome.refused;
        failure_ = outcome.failure;
    }
    sending_ = false;
    emit changed();
}

CommunitySubmitModel::Outcome CommunitySubmitModel::outcomeOf(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const CommunityAPIError &refusal) {
        if (refusal.field()) {
            if (const auto field = CommunityDraft::fieldFromText(*refusal.field()))
                return {std::pair{*field, refusal.userText()}, std::nullopt};
        }
        return {std::nullopt, refusal.userText()};
    } catch (...) {
        return {std::nullopt, QStringLiteral("Couldn’t reach Tarnwick. Check your connection and try again.")};
    }
}

void CommunitySubmitModel::close() {
    if (onClose)
        onClose();
}

} // namespace tarnwick

#include "moc_CommunitySubmitModel.cpp"
