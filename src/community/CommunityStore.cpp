#include "community/CommunityStore.h"

#include "community/CommunityFiles.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"
#include "service/DecodingError.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <unistd.h>

#include <utility>
#include <vector>

namespace tarnwick {

namespace {

using Files = std::vector<std::pair<QString, QByteArray>>;

// Each file is written beside its target, and the next one is written before this one is renamed into
// place: every temporary file exists before any rename, and a failed write renames nothing.
void writeAll(const Files &files, std::size_t index) {
    if (index == files.size())
        return;
    platform::AtomicFile::Options options;
    options.beforeReplace = [&files, index] {
        writeAll(files, index + 1);
        return true;
    };
    platform::AtomicFile::write(files[index].first, files[index].second, options);
}

} // namespace

CommunityStore::CommunityStore(QString directory)
    : directory_(directory.isEmpty() ? CommunityFiles::folder() : std::move(directory)) {}

QString CommunityStore::file(const QString &name) const {
    return directory_ + QLatin1Char('/') + name;
}

QString CommunityStore::facesFolder() const {
    return file(CommunityFiles::facesFolderName());
}

QString CommunityStore::facePath(const CommunityMember &member) const {
    return facesFolder() + QLatin1Char('/') + member.faceFileName();
}

CommunityStore::Floor CommunityStore::readState() const {
    const auto bytes =
        platform::RegularFile::bytes(file(CommunityFiles::stateName()), 0, CommunityFiles::signaturesLimit);
    if (!bytes)
        return {};
    try {
        return {CommunityStoreState::decode(*bytes).highestVersion, false};
    } catch (const DecodingError &) {
        return {};
    }
}

CommunityStore::Floor CommunityStore::downloadFloor(const CommunityKeys &keys) const {
    const Floor state = readState();
    if (!state.noState)
        return state;
    const auto signatures =
        platform::RegularFile::bytes(file(CommunityFiles::signaturesName()), 0, CommunityFiles::signaturesLimit + 1);
    const auto catalog =
        platform::RegularFile::bytes(file(CommunityFiles::catalogName()), 0, CommunityFiles::catalogLimit + 1);
    if (!signatures || !catalog || !keys.pinned())
        return state;
    try {
        // Only the version matters here: the members' lines were written when the pair was loaded.
        struct Quiet : platform::SystemLog {
            Quiet()
                : SystemLog(QStringLiteral("Tarnwick community")) {}
            void write(Level, const QString &) override {}
        } quiet;
        const auto stored = CommunityVerifier::verify(*signatures, *catalog, keys, 0, true, std::nullopt, &quiet);
        return {stored.catalogVersion, false};
    } catch (const CommunityVerifier::Failure &) {
        return state;
    }
}

std::optional<CommunityCatalogFile> CommunityStore::load(const CommunityKeys &keys, platform::SystemLog *log) const {
    const auto signatures =
        platform::RegularFile::bytes(file(CommunityFiles::signaturesName()), 0, CommunityFiles::signaturesLimit + 1);
    if (!signatures)
        return std::nullopt;
    const auto catalog =
        platform::RegularFile::bytes(file(CommunityFiles::catalogName()), 0, CommunityFiles::catalogLimit + 1);
    if (!catalog)
        return std::nullopt;
    const Floor state = readState();
    platform::SystemLog &target = log != nullptr ? *log : CommunityVerifier::communityLog();
    try {
        return CommunityVerifier::verify(*signatures, *catalog, keys, state.highestVersion, state.noState, std::nullopt,
                                         &target);
    } catch (const CommunityVerifier::Failure &failure) {
        target.write(platform::SystemLog::Level::standard,
                     QStringLiteral("the stored catalog was not used: %1").arg(failure.description()));
        return std::nullopt;
    }
}

void CommunityStore::save(const QByteArray &catalogData, const QByteArray &signatureData,
                          const CommunityCatalogFile &catalog, const QHash<QString, QByteArray> &faces) const {
    if (!QDir().mkpath(facesFolder()))
        throw platform::AtomicFile::Error(platform::AtomicFile::Error::Kind::folder, facesFolder(), EEXIST);
    Files files;
    for (const auto &member : catalog.members) {
        const auto face = faces.constFind(member.id);
        if (face != faces.constEnd())
            files.emplace_back(facePath(member), *face);
    }
    files.emplace_back(file(CommunityFiles::catalogName()), catalogData);
    files.emplace_back(file(CommunityFiles::signaturesName()), signatureData);
    writeAll(files, 0);

    const Floor old = readState();
    const CommunityStoreState state{std::max(old.noState ? 0 : old.highestVersion, catalog.catalogVersion)};
    platform::AtomicFile::write(file(CommunityFiles::stateName()), state.encoded());

    QSet<QString> kept;
    for (const auto &member : catalog.members)
        kept.insert(member.faceFileName());
    const QDir folder(facesFolder());
    // Plain files and links (the link itself, never what it points to); folders are left alone.
    for (const QFileInfo &entry :
         folder.entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!kept.contains(entry.fileName()))
            ::unlink(QFile::encodeName(entry.filePath()).constData());
    }
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink() && !kept.contains(entry.fileName()))
            ::unlink(QFile::encodeName(entry.filePath()).constData());
    }
}

} // namespace tarnwick
