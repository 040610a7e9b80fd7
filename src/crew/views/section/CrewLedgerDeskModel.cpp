/*
 * Drives the ledger desk: a filtered list of findings with one current row, that row's details,
 * and the actions on it, such as ruling or handing off. draw() turns findings into rows, counts
 * and list entries, adopt() installs them, refilter() works out which are shown, and refresh()
 * hands those to the list and emits changed. The steps must run in that order, because the current
 * row is found through the tables refilter() builds. A ruling is shown at once and written
 * afterwards, and the reload hook then brings in what the ledger really holds.
 */
#include "CrewLedgerDeskModel.h"

#include "crew/engine/CrewHandoff.h"
#include "crew/team/TeamMonitor.h"
#include "platform/AtomicFile.h"
#include "platform/FolderChooser.h"
#include "platform/Paths.h"
#include "quota/FindClaudeCLI.h"
#include "service/FireAndForget.h"
#include "usage/WorkerTask.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarnwick {

namespace {

using Row = CrewLedgerDesk::Row;

// A name that matches no status gives an empty result, and ruleCurrent() then does nothing.
std::optional<CrewFinding::Status> statusNamed(const QString &name) {
    return CrewFinding::statusNamed(name);
}

} // namespace

// The lists are passed on as copies, not moved, because draw() reads the same parameters within
// the same argument list and the order in which arguments are evaluated is not fixed. The copies
// share their data, so this is cheap.
CrewLedgerDeskModel::CrewLedgerDeskModel(Inputs inputs, QList<CrewFinding> findings, QList<int> ledgerLines,
                                         QObject *parent)
    : CrewLedgerDeskModel(std::move(inputs), findings, ledgerLines, draw(findings, ledgerLines), parent) {}

CrewLedgerDeskModel::CrewLedgerDeskModel(Inputs inputs, QList<CrewFinding> findings, QList<int> ledgerLines,
                                         Drawn drawn, QObject *parent)
    : QObject(parent)
    , inputs_(std::move(inputs))
    , findings_(std::move(findings))
    , ledgerLines_(std::move(ledgerLines))
    , rowsModel_(this) {
    handoffs_ = CrewHandoffs{supportFile(QStringLiteral("handoffs.json"))}.all();
    if (inputs_.team) {
        // Connected signal to signal: a new snapshot makes the bindings read the desk again,
        // without the rows being drawn anew.
        connect(inputs_.team.data(), &TeamMonitor::snapshotChanged, this, &CrewLedgerDeskModel::changed);
    }
    // Each step needs the one before: the filter is picked from the rows, the position tables need
    // rows and filter, and the refresh needs the tables.
    adopt(std::move(drawn));
    pickFilter();
    refilter();
    refresh();
}

CrewLedgerDeskModel::~CrewLedgerDeskModel() = default;

QString CrewLedgerDeskModel::supportFile(const QString &name) const {
    return inputs_.supportDirectory + u'/' + name;
}

void CrewLedgerDeskModel::setFindings(QList<CrewFinding> findings, QList<int> ledgerLines, std::optional<Drawn> drawn) {
    // The ledger read again after a ruling mostly holds what the desk already shows.
    // Rows drawn already come with findings known to differ.
    if (drawn || findings != findings_ || ledgerLines != ledgerLines_) {
        findings_ = std::move(findings);
        ledgerLines_ = std::move(ledgerLines);
        adopt(drawn ? std::move(*drawn) : draw(findings_, ledgerLines_));
        // shownAt_ still has the size of the old rows until this runs, so it must come before the
        // refresh. The selection is a line number and survives the change; if that line is gone or
        // filtered out, currentPosition() falls back to the first shown row.
        refilter();
    }
    refresh();
}

// Rows and list entries are made from the findings alone, so a changed member needs no new
// drawing, only a fresh reading of the details.
void CrewLedgerDeskModel::setMember(const TeamMember &member) {
    inputs_.member = member;
    refresh();
}

void CrewLedgerDeskModel::pickFilter() {
    // The filter is picked once, from the first set of rows. Findings that come in later leave it
    // alone, so the list does not switch filters under the reader.
    if (chosen_) {
        return;
    }
    chosen_ = true;
    filter_ = CrewLedgerDesk::firstFilter(rows_);
}

// Works on its arguments alone and touches no desk state, which is what lets the file page run it
// on a worker. The entries run parallel to the rows, entry i describing row i, and the other
// methods index both with one position.
CrewLedgerDeskModel::Drawn CrewLedgerDeskModel::draw(const QList<CrewFinding> &findings,
                                                     const QList<int> &ledgerLines) {
    Drawn drawn;
    drawn.rows = CrewLedgerDesk::rows(findings, ledgerLines);
    drawn.counts = CrewLedgerDesk::counts(drawn.rows);
    drawn.entries.reserve(drawn.rows.size());
    for (const Row &row : std::as_const(drawn.rows)) {
        drawn.entries.append(entryFor(row, drawn.dateTexts));
    }
    return drawn;
}

void CrewLedgerDeskModel::adopt(Drawn drawn) {
    // Rows, entries and date texts are replaced in one go because they belong to the same drawing.
    // The counts are copied and not moved out, so they can still be taken from the argument
    // afterwards.
    Drawn replaced{std::exchange(rows_, std::move(drawn.rows)), counts_,
                   std::exchange(entries_, std::move(drawn.entries)),
                   std::exchange(dateTexts_, std::move(drawn.dateTexts))};
    counts_ = drawn.counts;
    // The rows of a large ledger take a while to free.
    releaseOnWorker(std::move(replaced));
}

CrewLedgerRowsModel::Entry CrewLedgerDeskModel::entryFor(const Row &row, QHash<QString, QString> &dateTexts) {
    // Findings often share a date, so each distinct one is formatted once: 300 findings from three
    // days need three calls. The cache stays with the desk, and rule() uses it again when it
    // redraws a single row.
    auto date = dateTexts.constFind(row.finding.date);
    if (date == dateTexts.constEnd()) {
        date = dateTexts.insert(row.finding.date, CrewLedgerDesk::dateText(row.finding.date, false));
    }
    // The constant false is the current mark. refresh() sets it on the copy it hands to the list,
    // so the stored entries never carry it and need no resetting when the selection moves.
    return {row.line,
            row.finding.project,
            CrewLedgerDesk::fileName(row.finding),
            *date,
            row.remark.text,
            CrewFinding::statusName(row.finding.status),
            row.remark.labels.contains(QStringLiteral("suspected")),
            false,
            CrewLedgerDesk::rowLabel(row)};
}

// Builds both directions of one mapping. If the filter passes positions 1 and 3 of four rows,
// shownOrder_ is 1, 3 and shownAt_ is -1, 0, -1, 1, where -1 marks a hidden row. It must run after
// any change to the rows or the filter that alters what is shown.
void CrewLedgerDeskModel::refilter() {
    shownOrder_ = CrewLedgerDesk::shownPositions(rows_, filter_);
    shownAt_.fill(-1, rows_.size());
    for (qsizetype place = 0; place < shownOrder_.size(); ++place) {
        shownAt_[shownOrder_.at(place)] = place;
    }
}

// Does not refresh by itself; chooseFilter() and goTo() follow it with a selection, which does.
// That way the list is updated once, with filter and current row already in agreement.
void CrewLedgerDeskModel::setFilter(CrewLedgerDesk::Filter filter) {
    if (filter_ != filter) {
        filter_ = filter;
        refilter();
    }
}

QList<Row> CrewLedgerDeskModel::shown() const {
    QList<Row> shown;
    shown.reserve(shownOrder_.size());
    for (const qsizetype position : shownOrder_) {
        shown.append(rows_.at(position));
    }
    return shown;
}

std::optional<qsizetype> CrewLedgerDeskModel::currentPosition() const {
    // The selected row while it is shown, else the first shown row (as CrewLedgerDesk::current has it).
    if (selected_ && *selected_ >= 1 && *selected_ <= shownAt_.size() && shownAt_.at(*selected_ - 1) >= 0) {
        return *selected_ - 1;
    }
    if (shownOrder_.isEmpty()) {
        return std::nullopt;
    }
    return shownOrder_.first();
}

std::optional<Row> CrewLedgerDeskModel::current() const {
    const auto position = currentPosition();
    return position ? std::optional(rows_.at(*position)) : std::nullopt;
}

int CrewLedgerDeskModel::currentLine() const {
    const auto position = currentPosition();
    // Zero stands for no current row; it cannot be mistaken for one, since lines start at 1.
    return position ? rows_.at(*position).line : 0;
}

bool CrewLedgerDeskModel::choosingFolder() const {
    return chooser_ && chooser_->isOpen();
}

void CrewLedgerDeskModel::refresh() {
    const auto now = currentPosition();
    QList<CrewLedgerRowsModel::Entry> entries;
    entries.reserve(shownOrder_.size());
    for (const qsizetype position : std::as_const(shownOrder_)) {
        entries.append(entries_.at(position));
    }
    if (now) {
        // The current position refers to all rows, while this list holds only the shown ones, so
        // shownAt_ translates. With positions 1 and 3 shown and 3 current, entry 1 is marked.
        // currentPosition() returns only shown rows, so the index is never -1.
        entries[shownAt_.at(*now)].current = true;
    }
    rowsModel_.update(std::move(entries));
    emit changed();
}

QVariantList CrewLedgerDeskModel::chips() const {
    const auto &counts = counts_;
    QVariantList chips;
    // One index serves both the filters and the counts, so the two must keep the same order.
    // rule() relies on this as well.
    for (size_t index = 0; index < CrewLedgerDesk::filters().size(); ++index) {
        const CrewLedgerDesk::Filter filter = CrewLedgerDesk::filters()[index];
        chips << QVariantMap{{QStringLiteral("name"), CrewLedgerDesk::filterName(filter)},
                             {QStringLiteral("label"), CrewLedgerDesk::filterLabel(filter)},
                             {QStringLiteral("count"), counts[index]},
                             {QStringLiteral("chosen"), filter == filter_}};
    }
    return chips;
}

// Built from scratch for the current row on each call, and empty when the filter shows nothing.
QVariantMap CrewLedgerDeskModel::detail() const {
    const auto row = current();
    if (!row) {
        return {};
    }
    const QList<Row> &rows = rows_;
    const CrewFinding &finding = row->finding;
    const QString &name = inputs_.name;
    QVariantMap detail;
    detail.insert(QStringLiteral("path"), CrewLedgerDesk::pathPrefix(finding));
    detail.insert(QStringLiteral("file"), CrewLedgerDesk::fileName(finding));
    detail.insert(QStringLiteral("place"), finding.place);
    detail.insert(QStringLiteral("title"), row->remark.text);
    detail.insert(QStringLiteral("raised"), CrewLedgerDesk::raisedText(*row));
    QVariantList tags;
    for (const QString &label : row->remark.labels) {
        tags << QVariantMap{{QStringLiteral("title"), CrewLedgerDesk::tagTitle(label)},
                            {QStringLiteral("suspected"), label == QLatin1String("suspected")}};
    }
    detail.insert(QStringLiteral("tags"), tags);
    QVariantMap looksAgain;
    if (row->remark.recheck) {
        // The remark refers to a line of the ledger file, which is not the row's own number. When
        // no row stands at that line the map stays empty and there is no link to follow.
        if (const auto target = CrewLedgerDesk::atLedgerLine(rows, *row->remark.recheck)) {
            looksAgain = {{QStringLiteral("line"), target->ledgerLine},
                          {QStringLiteral("link"), CrewLedgerDesk::lineLinkTitle(target->ledgerLine)},
                          {QStringLiteral("text"), CrewLedgerDesk::looksAgainText(row->remark, *target)}};
        }
    }
    detail.insert(QStringLiteral("looksAgain"), looksAgain);
    QVariantList lookedAgain;
    // The opposite direction: the rows whose remarks look again at this one.
    for (const Row &later : CrewLedgerDesk::rechecks(rows, *row)) {
        lookedAgain << QVariantMap{{QStringLiteral("line"), later.ledgerLine},
                                   {QStringLiteral("link"), CrewLedgerDesk::lineLinkTitle(later.ledgerLine)}};
    }
    detail.insert(QStringLiteral("lookedAgain"), lookedAgain);
    detail.insert(QStringLiteral("status"), CrewLedgerDesk::statusSentence(finding.status, name));
    detail.insert(QStringLiteral("statusName"), CrewFinding::statusName(finding.status));

    const bool hasNotebook = inputs_.member.notebook.has_value();
    detail.insert(QStringLiteral("hasNotebook"), hasNotebook);
    detail.insert(QStringLiteral("explanation"), CrewLedgerDesk::explanation(hasNotebook, name));
    detail.insert(QStringLiteral("located"), inputs_.locate ? inputs_.locate(finding).value_or(QString()) : QString());
    detail.insert(QStringLiteral("dismissKey"), CrewLedgerDesk::dismissKey(typing_));
    detail.insert(QStringLiteral("dismissHelp"), CrewLedgerDesk::dismissHelp(name));
    detail.insert(QStringLiteral("keepHelp"), CrewLedgerDesk::keepHelp(name));
    detail.insert(QStringLiteral("reopenHelp"), CrewLedgerDesk::reopenHelp(name));
    detail.insert(QStringLiteral("ruledText"), CrewLedgerDesk::ruledText(finding.status, name));

    // The finding's text line, not its row number, is the key to the hand-offs, the asked set and
    // the copied mark, and writeRuling() passes the same text to the team. These marks therefore
    // do not depend on where the finding stands in the list.
    const QString key = finding.line();
    const auto handed = handoffs_.constFind(key);
    const bool handedOff = handed != handoffs_.constEnd();
    const std::optional<QDateTime> at = handedOff ? std::optional(*handed) : std::nullopt;
    detail.insert(QStringLiteral("handedOff"), handedOff);
    detail.insert(QStringLiteral("toFixTitle"), CrewLedgerDesk::toFixTitle(handedOff));
    detail.insert(QStringLiteral("hint"),
                  CrewLedgerDesk::handOffHint(finding, name, at, QDateTime::currentDateTimeUtc()));
    // Asked on every drawing: a folder chosen a moment ago counts at once.
    const auto folder =
        finding.status == CrewFinding::Status::kept && inputs_.project ? inputs_.project(finding) : std::nullopt;
    // Empty for a finding that is not kept, just as for one whose folder is unknown.
    detail.insert(QStringLiteral("folder"), folder.value_or(QString()));
    detail.insert(QStringLiteral("unknownFolder"), CrewLedgerDesk::unknownFolderText(finding.project));
    detail.insert(QStringLiteral("chooseHelp"), CrewLedgerDesk::chooseFolderHelp(finding.project));
    const bool asked = asked_.contains(key);
    detail.insert(QStringLiteral("canAsk"), static_cast<bool>(inputs_.recheck));
    detail.insert(QStringLiteral("asked"), asked);
    detail.insert(QStringLiteral("askTitle"), CrewLedgerDesk::askTitle(asked, name));
    detail.insert(QStringLiteral("askHelp"), CrewLedgerDesk::askHelp(name, finding.project));
    detail.insert(QStringLiteral("askedNote"), CrewLedgerDesk::askedNote(name));
    detail.insert(QStringLiteral("handOffTitle"), CrewLedgerDesk::handOffTitle(handedOff));
    detail.insert(QStringLiteral("handOffHelp"), CrewLedgerDesk::handOffHelp(folder.value_or(QString())));
    // Only one key is remembered, so copying another finding's brief takes the copied title away
    // from this one.
    detail.insert(QStringLiteral("copyTitle"), CrewLedgerDesk::copyTitle(copied_ == key));
    detail.insert(QStringLiteral("copyHelp"), CrewLedgerDesk::copyHelp());
    detail.insert(QStringLiteral("placesChanged"), placesChanged_);
    return detail;
}

void CrewLedgerDeskModel::setReason(const QString &reason) {
    if (reason_ != reason) {
        reason_ = reason;
        emit reasonChanged();
    }
}

void CrewLedgerDeskModel::setTyping(bool typing) {
    if (typing_ != typing) {
        typing_ = typing;
        emit typingChanged();
        emit changed(); // the dismiss key's label
    }
}

void CrewLedgerDeskModel::setSelected(std::optional<int> line) {
    // Compared before the new value is stored, since afterwards the two would be equal. Clearing
    // the selection never counts as a move, so it asks for no scrolling.
    const bool moved = line && line != selected_;
    selected_ = line;
    refresh();
    if (moved) {
        // Looked up after the refresh, when the list model holds the entries now shown. A negative
        // index means that the filter hides the line, and then nothing scrolls.
        const int index = rowsModel_.indexOfLine(*line);
        if (index >= 0) {
            emit scrollRequested(index);
        }
    }
}

void CrewLedgerDeskModel::chooseFilter(const QString &name) {
    const auto filter = CrewLedgerDesk::filterNamed(name);
    if (!filter) {
        return;
    }
    setFilter(*filter);
    // Dropping the selection makes the first row of the new filter the current one. It also does
    // the refresh that setFilter() leaves out.
    setSelected(std::nullopt);
}

// The typed reason and the last problem belong to the row being left, so both are cleared before
// the new one is shown.
void CrewLedgerDeskModel::select(int line) {
    setReason(QString());
    problem_.reset();
    setSelected(line);
}

void CrewLedgerDeskModel::goTo(int ledgerLine) {
    const auto row = CrewLedgerDesk::atLedgerLine(rows_, ledgerLine);
    if (!row) {
        return;
    }
    // The filter is widened only when it would hide the target; a target already passing it is
    // selected with the filter unchanged.
    if (!CrewLedgerDesk::matches(*row, filter_)) {
        setFilter(CrewLedgerDesk::Filter::all);
    }
    select(row->line);
}

void CrewLedgerDeskModel::moveSelection(int step) {
    const auto now = currentPosition();
    if (!now) {
        return;
    }
    // The step counts places in the shown list, not rows: with positions 1 and 3 shown, one step
    // down from the first leads to position 3. At either end the selection stays put and does not
    // wrap round.
    const qsizetype next = shownAt_.at(*now) + step;
    if (next < 0 || next >= shownOrder_.size()) {
        return;
    }
    select(rows_.at(shownOrder_.at(next)).line);
}

void CrewLedgerDeskModel::ruleCurrent(const QString &status) {
    const auto row = current();
    const auto wanted = statusNamed(status);
    if (row && wanted) {
        rule(*row, *wanted);
    }
}

void CrewLedgerDeskModel::ruleByKey(const QString &status) {
    const auto row = current();
    // While the reason is being typed a key press is text and not a ruling. Findings already ruled
    // on are left alone too, so a stray key cannot overturn a decision.
    if (typing_ || !row || row->finding.status != CrewFinding::Status::open) {
        return;
    }
    ruleCurrent(status);
}

void CrewLedgerDeskModel::ruleFromReason() {
    ruleCurrent(QStringLiteral("dismissed"));
}

// Changes the row on screen first and then starts the write. busy_ refuses a second ruling until
// writeRuling() has its answer, and a ruling that repeats the present status does nothing.
void CrewLedgerDeskModel::rule(const Row &row, CrewFinding::Status status) {
    if (busy_ || row.finding.status == status) {
        return;
    }
    // Must be taken before setReason() empties the field below. A reason goes along only with a
    // dismissal, and only for a member who has a notebook.
    const std::optional<QString> reason =
        status == CrewFinding::Status::dismissed && inputs_.member.notebook ? std::optional(reason_) : std::nullopt;
    // This is the row's place in the shown list, or -1 if it is hidden. It is noted now because it
    // describes the list as it was before the ruling.
    const qsizetype position = row.line >= 1 && row.line <= shownAt_.size() ? shownAt_.at(row.line - 1) : -1;
    busy_ = true;
    problem_.reset();
    setTyping(false);
    setReason(QString());
    // The ledger may have changed under the row since it was drawn: then only the write, by key, goes ahead.
    if (row.line >= 1 && row.line <= findings_.size()) {
        const qsizetype at = row.line - 1;
        findings_[at].status = status;
        // Only the ruled row changes: its status, its counts, its texts and whether the filter passes it.
        Row &ruled = rows_[at];
        // The row is subtracted under its old status and added back under the new one, so the
        // status has to change between the two loops. A filter that passes the row both times
        // loses one and gains one, and its count stays the same.
        for (size_t index = 0; index < counts_.size(); ++index) {
            counts_[index] -= CrewLedgerDesk::matches(ruled, CrewLedgerDesk::filters()[index]) ? 1 : 0;
        }
        ruled.finding.status = status;
        for (size_t index = 0; index < counts_.size(); ++index) {
            counts_[index] += CrewLedgerDesk::matches(ruled, CrewLedgerDesk::filters()[index]) ? 1 : 0;
        }
        entries_[at] = entryFor(ruled, dateTexts_);
        const bool passes = CrewLedgerDesk::matches(ruled, filter_);
        if (position >= 0 && !passes) {
            // The next row takes the selection, else the one before; none when the row was the last shown.
            const qsizetype left = shownOrder_.size() - 1;
            if (left == 0) {
                selected_.reset();
            } else {
                // The ruled row is still in shownOrder_ here, so it has to be stepped over. Of
                // four shown rows with place 1 ruled, left is 3 and taking is 1, which selects
                // place 2, the next row. With place 3 ruled, taking is 2, which is the row before.
                const qsizetype taking = std::min(position, left - 1);
                selected_ = rows_.at(shownOrder_.at(taking < position ? taking : taking + 1)).line;
            }
        }
        // The tables are rebuilt only if the row enters or leaves the filter. Otherwise no
        // position has moved and they still hold.
        if ((position >= 0) != passes) {
            refilter();
        }
        if (inputs_.findingsChanged) {
            // Lets the file page take over the changed findings, so that its open count follows
            // before the ledger is read again.
            inputs_.findingsChanged(findings_);
        }
    }
    refresh();
    // ruleCurrent() passes its own copy of the row, so the key comes from the finding as it stood
    // before the status was changed above.
    fireAndForget(writeRuling(row.finding.line(), status, reason));
}

QCoro::Task<void> CrewLedgerDeskModel::writeRuling(QString key, CrewFinding::Status status,
                                                   std::optional<QString> reason) {
    const QPointer<CrewLedgerDeskModel> self(this);
    std::optional<QString> answer;
    if (inputs_.team) {
        const QString agent = inputs_.member.name;
        // The key, the reason and the agent's name all live in this coroutine's frame, so they
        // stay valid while the write is pending even if the desk is deleted.
        QCoro::Task<std::optional<QString>> writing = inputs_.team->rule(key, status, reason, agent);
        answer = co_await writing;
    } else {
        // Without a team nothing is written. The message takes the same path as a failed write, so
        // the reload below still replaces the ruling already shown.
        answer = TeamMember::derivedName(inputs_.member.name) + QStringLiteral(" isn\u2019t on the crew any more.");
    }
    if (!self) {
        co_return;
    }
    // Has to be cleared before the reload, because the file page throws away whatever it reads
    // while the desk is busy. The reload follows a failed write too, and puts the row back to what
    // the ledger holds.
    busy_ = false;
    if (inputs_.reload) {
        inputs_.reload();
    }
    // An empty answer means no problem and clears any earlier message.
    problem_ = answer;
    refresh();
    emit settled();
}

void CrewLedgerDeskModel::handOffCurrent() {
    const auto row = current();
    // One hand-off at a time: the flag stays set until the look-up in handOff() has come back.
    if (!row || handingOff_) {
        return;
    }
    problem_.reset();
    const auto folder = inputs_.project ? inputs_.project(row->finding) : std::nullopt;
    handingOff_ = true;
    refresh();
    fireAndForget(handOff(row->finding, folder));
}

QCoro::Task<void> CrewLedgerDeskModel::handOff(CrewFinding finding, std::optional<QString> folder) {
    const QPointer<CrewLedgerDeskModel> self(this);
    QCoro::Task<std::optional<QString>> lookup = findClaudeCLI();
    const std::optional<QString> claude = co_await lookup;
    if (!self) {
        co_return;
    }
    // Cleared before the attempt, so a hand-off that throws below can be tried again.
    handingOff_ = false;
    try {
        CrewHandoff::open(finding, inputs_.name, folder, claude, inputs_.supportDirectory);
        const CrewHandoffs record{supportFile(QStringLiteral("handoffs.json"))};
        // Marked only after open() has returned. If it throws, the finding does not count as
        // handed off and no time is recorded.
        record.mark(finding.line(), QDateTime::currentDateTimeUtc());
        handoffs_ = record.all();
    } catch (const CrewHandoff::Problem &problem) {
        problem_ = problem.text();
    } catch (const platform::AtomicFile::Error &error) {
        // The two handlers with their own user texts stand before the general one, which would
        // otherwise be the first match for any type derived from it.
        problem_ = error.userText();
    } catch (const std::exception &error) {
        problem_ = QString::fromUtf8(error.what());
    }
    refresh();
    emit settled();
}

void CrewLedgerDeskModel::askRecheckCurrent() {
    const auto row = current();
    if (!row || !inputs_.recheck || !inputs_.project || asked_.contains(row->finding.line())) {
        return;
    }
    const auto folder = inputs_.project(row->finding);
    if (!folder) {
        return;
    }
    inputs_.recheck(*folder);
    // Noted only after a folder was found and the hook was called, so a finding whose folder is
    // still unknown can be asked about later. The mark then stays for as long as the desk lives.
    asked_.insert(row->finding.line());
    refresh();
}

void CrewLedgerDeskModel::chooseFolderCurrent() {
    const auto row = current();
    if (!row) {
        return;
    }
    // The chooser is made on first use and kept, so its signal is connected once. Connecting on
    // each call would run folderChosen() several times for one choice.
    if (!chooser_) {
        chooser_ = std::make_unique<platform::FolderChooser>();
        connect(chooser_.get(), &platform::FolderChooser::chosen, this, &CrewLedgerDeskModel::folderChosen);
    }
    const QString project = row->finding.project;
    // From the home folder, never the app's own working folder.
    if (chooser_->choose(
            {CrewLedgerDesk::chooserTitle(project), QStringLiteral("Choose"), false, platform::Paths::home()})) {
        // Remembered only when choose() returns true. Otherwise the earlier project stays in
        // place, and a dialog opened for it still files its answer there.
        choosingProject_ = project;
    }
}

void CrewLedgerDeskModel::folderChosen(const QStringList &folders) {
    if (!folders.isEmpty()) {
        // Filed under the project the dialog was opened for and not under the current row, because
        // the selection may have moved while the dialog was open.
        CrewProjectPlaces{supportFile(QStringLiteral("project-places.json"))}.set(folders.first(), choosingProject_);
        // The number goes out in the detail map, which therefore differs after a choice even when
        // none of its texts do.
        ++placesChanged_;
        refresh();
    }
    // Also emitted when the list is empty, in which case nothing is written.
    emit settled();
}

void CrewLedgerDeskModel::copyBriefCurrent() {
    const auto row = current();
    if (!row) {
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(CrewHandoff::brief(row->finding, inputs_.name));
    copied_ = row->finding.line();
    refresh();
}

} // namespace tarnwick

#include "moc_CrewLedgerDeskModel.cpp"
