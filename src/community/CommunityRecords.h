#pragma once

#include "crew/engine/CrewRole.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// The records of the community library's files. Each decodes from the exact bytes of its file, a UTF-8 JSON
// object whose keys are the field names: a required key that is absent, null or of another JSON type (a text or
// a fraction where an integer is due) fails the whole file with DecodingError; keys not named here are ignored.
// Records compare field by field.

// The signatures file, community.sig.json. The three texts may be absent (or null) and the file still decodes;
// verification refuses a file that lacks any of them.
struct CommunitySignatures {
    qint64 format = 0;                // "format": must be 1
    std::optional<QString> manifest;  // "manifest": standard base64 of the manifest's JSON bytes
    std::optional<QString> mldsa65;   // "mldsa65": base64 ML-DSA-65 signature over the manifest bytes
    std::optional<QString> ecdsaP256; // "ecdsaP256": base64 DER ECDSA P-256 (SHA-256) signature over them

    bool operator==(const CommunitySignatures &) const = default;

    // Throws DecodingError.
    static CommunitySignatures decode(const QByteArray &bytes);
};

// The signed manifest, carried base64-encoded in the signatures file. All four keys are required.
struct CommunityManifest {
    qint64 format = 0;         // "format": must be 1
    qint64 catalogVersion = 0; // "catalogVersion": must equal the catalog's
    QString catalogSha512;     // "catalogSha512": SHA-512 of community.json's bytes, 128 hex digits, any case
    QString publishedAt;       // "publishedAt": the signing time, an internet date and time

    bool operator==(const CommunityManifest &) const = default;

    // Decodes the manifest's own (base64-decoded) bytes; throws DecodingError.
    static CommunityManifest decode(const QByteArray &bytes);
};

// One role of the library.
struct CommunityMember {
    QString id;                    // "id": its own slug, 1 to 40 characters, unique; the member's identity
    qint64 agentVersion = 0;       // "agentVersion": the version of the role's text, 1 or more
    QString name;                  // "name"
    QString title;                 // "title"
    QString townJob;               // "townJob"
    QString pronoun;               // "pronoun"
    QString quote;                 // "quote"
    QString does;                  // "does"
    QString works;                 // "works"
    QString touches;               // "touches"
    QString firstJob;              // "firstJob"
    QStringList tools;             // "tools": only Read, Grep, Glob and Bash are honoured
    QString instructions;          // "instructions": the charter
    QString face;                  // "face": "faces/" followed by the face file name
    QString faceSha256;            // "faceSha256": SHA-256 of the image, 64 hex digits, any case
    std::optional<QString> credit; // "credit": absent and null both mean none
    QString updatedAt;             // "updatedAt": carried, never parsed

    bool operator==(const CommunityMember &) const = default;

    // The credit line under the member: "by " and the credit made one line, or "by a Tarnwick user" when there
    // is no credit or it comes out empty.
    QString byline() const;
    // The face image's file name: the id, "-", the first 12 characters of faceSha256 exactly as written (no
    // change of case) and ".jpg". Remotely under "faces/", locally in the Faces folder.
    QString faceFileName() const;
    // The member as the crew role its hiring installs: texts made one line, tools reduced to the library's four,
    // the charter normalised; the id unchanged and the face "community-" + id. Never fails.
    CrewRole crewRole() const;
};

// The catalog, community.json. All four keys are required.
struct CommunityCatalogFile {
    qint64 format = 0;              // "format": must be 1
    qint64 catalogVersion = 0;      // "catalogVersion": only rises over time
    QString publishedAt;            // "publishedAt": carried, never parsed
    QList<CommunityMember> members; // "members": in catalog order
    // Not in the file: decoding leaves it empty; verification sets it to the manifest's signing time.
    std::optional<QDateTime> signedAt;

    bool operator==(const CommunityCatalogFile &) const = default;

    // Throws DecodingError; one bad member fails the whole catalog.
    static CommunityCatalogFile decode(const QByteArray &bytes);
};

// The store's state file, state.json (local only): the highest catalog version ever saved, for the rollback
// guard. A missing or unreadable file means no state.
struct CommunityStoreState {
    qint64 highestVersion = 0; // "highestVersion"

    bool operator==(const CommunityStoreState &) const = default;

    // Throws DecodingError.
    static CommunityStoreState decode(const QByteArray &bytes);
    QByteArray encoded() const;
};

void from_json(const nlohmann::json &json, CommunitySignatures &signatures);
void from_json(const nlohmann::json &json, CommunityManifest &manifest);
void from_json(const nlohmann::json &json, CommunityMember &member);
void from_json(const nlohmann::json &json, CommunityCatalogFile &catalog);
void from_json(const nlohmann::json &json, CommunityStoreState &state);
void to_json(nlohmann::json &json, const CommunityStoreState &state);

} // namespace tarnwick
