#include "community/CommunityRecords.h"

#include "service/WireJson.h"

#include <algorithm>
#include <cstddef>

namespace tarnwick {

namespace {

QStringList texts(const wire::Json &value) {
    if (!value.is_array())
        throw DecodingError(DecodingError::Kind::wrongType, {}, QStringLiteral("a list"));
    QStringList list;
    list.reserve(static_cast<qsizetype>(value.size()));
    for (std::size_t index = 0; index < value.size(); ++index) {
        try {
            list.append(wire::text(value[index]));
        } catch (const DecodingError &error) {
            throw error.insideIndex(index);
        }
    }
    return list;
}

QList<CommunityMember> members(const wire::Json &value) {
    const std::vector<CommunityMember> list = wire::listOf<CommunityMember>(value);
    return QList<CommunityMember>(list.begin(), list.end());
}

} // namespace

void from_json(const nlohmann::json &json, CommunitySignatures &signatures) {
    wire::expectObject(json);
    signatures.format = wire::required(json, "format", wire::integer);
    signatures.manifest = wire::optional(json, "manifest", wire::text);
    signatures.mldsa65 = wire::optional(json, "mldsa65", wire::text);
    signatures.ecdsaP256 = wire::optional(json, "ecdsaP256", wire::text);
}

void from_json(const nlohmann::json &json, CommunityManifest &manifest) {
    wire::expectObject(json);
    manifest.format = wire::required(json, "format", wire::integer);
    manifest.catalogVersion = wire::required(json, "catalogVersion", wire::integer);
    manifest.catalogSha512 = wire::required(json, "catalogSha512", wire::text);
    manifest.publishedAt = wire::required(json, "publishedAt", wire::text);
}

void from_json(const nlohmann::json &json, CommunityMember &member) {
    wire::expectObject(json);
    member.id = wire::required(json, "id", wire::text);
    member.agentVersion = wire::required(json, "agentVersion", wire::integer);
    member.name = wire::required(json, "name", wire::text);
    member.title = wire::required(json, "title", wire::text);
    member.townJob = wire::required(json, "townJob", wire::text);
    member.pronoun = wire::required(json, "pronoun", wire::text);
    member.quote = wire::required(json, "quote", wire::text);
    member.does = wire::required(json, "does", wire::text);
    member.works = wire::required(json, "works", wire::text);
    member.touches = wire::required(json, "touches", wire::text);
    member.firstJob = wire::required(json, "firstJob", wire::text);
    member.tools = wire::required(json, "tools", texts);
    member.instructions = wire::required(json, "instructions", wire::text);
    member.face = wire::required(json, "face", wire::text);
    member.faceSha256 = wire::required(json, "faceSha256", wire::text);
    member.credit = wire::optional(json, "credit", wire::text);
    member.updatedAt = wire::required(json, "updatedAt", wire::text);
}

void from_json(const nlohmann::json &json, CommunityCatalogFile &catalog) {
    wire::expectObject(json);
    catalog.format = wire::required(json, "format", wire::integer);
    catalog.catalogVersion = wire::required(json, "catalogVersion", wire::integer);
    catalog.publishedAt = wire::required(json, "publishedAt", wire::text);
    catalog.members = wire::required(json, "members", members);
    catalog.signedAt.reset();
}

void from_json(const nlohmann::json &json, CommunityStoreState &state) {
    wire::expectObject(json);
    state.highestVersion = wire::required(json, "highestVersion", wire::integer);
}

void to_json(nlohmann::json &json, const CommunityStoreState &state) {
    json = nlohmann::json::object();
    json["highestVersion"] = state.highestVersion;
}

CommunitySignatures CommunitySignatures::decode(const QByteArray &bytes) {
    return wire::decodeReply<CommunitySignatures>(bytes);
}

CommunityManifest CommunityManifest::decode(const QByteArray &bytes) {
    return wire::decodeReply<CommunityManifest>(bytes);
}

CommunityCatalogFile CommunityCatalogFile::decode(const QByteArray &bytes) {
    return wire::decodeReply<CommunityCatalogFile>(bytes);
}

CommunityStoreState CommunityStoreState::decode(const QByteArray &bytes) {
    return wire::decodeReply<CommunityStoreState>(bytes);
}

QByteArray CommunityStoreState::encoded() const {
    nlohmann::json json;
    to_json(json, *this);
    return wire::encode(json);
}

QString CommunityMember::byline() const {
    const QString line = credit ? CrewRole::singleLine(*credit) : QString();
    return line.isEmpty() ? QStringLiteral("by a Tarnwick user") : QStringLiteral("by ") + line;
}

QString CommunityMember::faceFileName() const {
    // Library texts count Unicode scalars; a hash that passes verification is plain ASCII anyway.
    const QList<uint> scalars = faceSha256.toUcs4();
    const QString prefix = QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()),
                                             std::min<qsizetype>(scalars.size(), 12));
    return id + u'-' + prefix + QStringLiteral(".jpg");
}

} // namespace tarnwick
