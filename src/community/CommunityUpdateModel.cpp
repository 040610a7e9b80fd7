#include "community/CommunityUpdateModel.h"

#include "agents/AgentFiles.h"
#include "community/CommunityCatalog.h"
#include "crew/team/TeamTexts.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace tarnwick {

namespace {

// The path with its links resolved as far as it exists: a file not there yet keeps its name below its
// resolved folder.
QString resolved(const QString &path) {
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    if (const QString folder = QFileInfo(info.path()).canonicalFilePath(); !folder.isEmpty())
        return folder + u'/' + info.fileName();
    return clean;
}

} // namespace

CommunityUpdateModel::CommunityUpdateModel(TeamMember member, CrewInstaller installer, CommunityCatalog *library,
                                           QObject *parent)
    : QObject(parent)
    , member_(std::move(member))
    , installer_(std::move(installer))
    , library_(library)
    , rows_(this) {
    if (library != nullptr) {
        connect(library, &CommunityCatalog::heldChanged, this, &CommunityUpdateModel::rebuild);
        connect(library, &CommunityCatalog::servedStaleChanged, this, &CommunityUpdateModel::rebuild);
    }
    rebuild();
}

CommunityUpdateModel::~CommunityUpdateModel() = default;

std::optional<QString> CommunityUpdateModel::readText(const QString &path) {
    const auto read = AgentFiles::read(path);
    if (read.state != platform::RegularFile::State::readable)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(read.bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

CrewInstaller::Model CommunityUpdateModel::model() const {
    if (member_.model) {
        if (const auto named = CrewInstaller::modelNamed(*member_.model))
            return *named;
    }
    return CrewInstaller::Model::opus;
}

void CommunityUpdateModel::rebuild() {
    stale_ = library_ != nullptr && library_->isStale();
    std::optional<CommunityMember> found;
    if (library_ != nullptr && member_.persona && member_.persona->community)
        found = library_->member(*member_.persona->community);
    const bool same = found == libraryMember_;
    libraryMember_ = std::move(found);
    if (!same || newText_.isEmpty()) {
        if (libraryMember_) {
            newText_ = installer_.agentText(libraryMember_->crewRole(), model());
            const QString old = readText(member_.charterURL).value_or(QString());
            const QList<LineDiff::Line> lines = LineDiff::lines(old, newText_);
            counts_ = LineDiff::counts(lines);
            rows_.setLines(LineDiff::folded(lines, 2));
        } else {
            newText_.clear();
            counts_ = {0, 0};
            rows_.setLines({});
        }
    }
    emit previewChanged();
}

QString CommunityUpdateModel::face() const {
    return member_.persona ? member_.persona->face.value_or(QString()) : QString();
}

QString CommunityUpdateModel::title() const {
    if (!stale_ && libraryMember_)
        return displayName() + QStringLiteral(", version ") + QString::number(libraryMember_->agentVersion);
    return displayName();
}

QString CommunityUpdateModel::note() const {
    if (stale_)
        return QStringLiteral(
            "The community library can’t be reached right now. Your copy stays as it is, and keeps working.");
    if (!libraryMember_)
        return QStringLiteral("No longer in the library. Your copy stays as it is, and keeps working.");
    return QStringLiteral("Here's what changes in ") + displayName() +
           QStringLiteral("’s charter. Your file changes only when you press Update.");
}

QString CommunityUpdateModel::addedText() const {
    return QStringLiteral("+") + QString::number(counts_.first);
}

QString CommunityUpdateModel::removedText() const {
    return QStringLiteral("\u2212") + QString::number(counts_.second);
}

QString CommunityUpdateModel::byline() const {
    return libraryMember_ ? libraryMember_->byline() : QString();
}

QString CommunityUpdateModel::updateTitle() const {
    return libraryMember_ ? QStringLiteral("Update ") + libraryMember_->crewRole().name : QString();
}

void CommunityUpdateModel::setShowWhole(bool showWhole) {
    if (showWhole == showWhole_)
        return;
    showWhole_ = showWhole;
    emit showWholeChanged();
}

QVariantMap CommunityUpdateModel::texts() {
    return {
        {QStringLiteral("notNow"), QStringLiteral("Not now")},
        {QStringLiteral("done"), QStringLiteral("Done")},
        {QStringLiteral("showWhole"), QStringLiteral("Show the whole new charter")},
    };
}

bool CommunityUpdateModel::writesSameFile(const CommunityMember &held) const {
    const CrewRole role = held.crewRole();
    const QString target =
        installer_.homeDirectory() + QStringLiteral("/.claude/agents/") + role.id + QStringLiteral(".md");
    return resolved(target) == resolved(member_.charterURL);
}

void CommunityUpdateModel::apply() {
    if (!libraryMember_)
        return;
    const CommunityMember held = *libraryMember_;
    auto fail = [this](QString text) {
        failure_ = std::move(text);
        emit failureChanged();
    };
    if (!writesSameFile(held)) {
        fail(QStringLiteral("This update would write a different file from ") + abbreviatingHome(member_.charterURL) +
             QStringLiteral(", so it was not applied."));
        return;
    }
    try {
        installer_.install(held.crewRole(), model());
    } catch (const CrewInstaller::Failure &failure) {
        fail(failure.text());
        return;
    } catch (const CrewInstaller::FileError &error) {
        fail(error.text());
        return;
    } catch (const platform::AtomicFile::Error &error) {
        fail(error.userText());
        return;
    }
    if (onChange)
        onChange();
    close();
}

void CommunityUpdateModel::close() {
    if (onClose)
        onClose();
}

} // namespace tarnwick

#include "moc_CommunityUpdateModel.cpp"
