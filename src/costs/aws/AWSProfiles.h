#pragma once

#include "costs/aws/AWSCredentials.h"

#include <QHashFunctions>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The two files the AWS CLI keeps under the home folder, ~/.aws/config and ~/.aws/credentials, read as texts
// (never written): a profile's sections, its kind, its long-lived keys, the list of profiles, the browser
// sign-in a profile needs and the accounts profiles reach; and the rule a profile name must pass before it
// reaches the AWS CLI. Pure and stateless, apart from readFiles(); safe from any thread.
namespace tarnwick::AWSProfiles {

// The texts of the two files; each empty when its file is missing, unreadable, larger than 64 MiB (which the debug
// log tells once, naming the file) or not UTF-8.
struct Files {
    QString config;
    QString credentials;
};

// What kind of login a profile is.
class ProfileKind {
public:
    enum class Kind {
        assumeRole, // assumes a role; sourceProfile() is its source_profile, if any
        sso,
        needsMFA,
        process,
        staticKeys,
        empty,
    };

    ProfileKind(Kind kind = Kind::empty, std::optional<QString> sourceProfile = std::nullopt)
        : kind_(kind)
        , sourceProfile_(kind == Kind::assumeRole ? std::move(sourceProfile) : std::nullopt) {}
    static ProfileKind assumeRole(std::optional<QString> sourceProfile) {
        return ProfileKind(Kind::assumeRole, std::move(sourceProfile));
    }

    Kind kind() const { return kind_; }
    const std::optional<QString> &sourceProfile() const { return sourceProfile_; }

    bool operator==(const ProfileKind &other) const = default;

private:
    Kind kind_;
    std::optional<QString> sourceProfile_;
};

// What one browser sign-in covers: a shared SSO session, or one profile.
class SignInTarget {
public:
    enum class Kind {
        session,
        profile,
    };

    static SignInTarget session(QString name) { return SignInTarget(Kind::session, std::move(name)); }
    static SignInTarget profile(QString name) { return SignInTarget(Kind::profile, std::move(name)); }

    Kind kind() const { return kind_; }
    const QString &name() const { return name_; }

    bool operator==(const SignInTarget &other) const = default;

private:
    SignInTarget(Kind kind, QString name)
        : kind_(kind)
        , name_(std::move(name)) {}

    Kind kind_;
    QString name_;
};

size_t qHash(const SignInTarget &target, size_t seed = 0) noexcept;

// A section: its key = value lines, keys lower-cased.
using Section = QMap<QString, QString>;

// `home`/.aws/config and `home`/.aws/credentials, read from disk on every call.
Files readFiles(const QString &home);

// The config headers a profile may stand under: "default" for default, else "profile NAME" then "NAME". In
// the credentials file a profile's header is always its bare name.
QStringList sectionNames(const QString &profile);
// The first section of `text` whose header is one of `names` (exactly, case kept); later sections of the
// same name are not read. Comments (lines beginning with "#" or ";") and lines without "=" are skipped.
Section section(const QStringList &names, const QString &text);

// The first rule that matches the profile's merged sections (config winning): sso_session or sso_start_url
// → sso; mfa_serial → needsMFA; role_arn → assumeRole; credential_process → process; aws_access_key_id →
// staticKeys; else empty.
ProfileKind kind(const QString &profile, const QString &config, const QString &credentials);
// The profile's long-lived keys (the credentials file winning over config); none unless both the key id and
// the secret are there and not empty. An empty session token counts as none.
std::optional<AWSCredentials> staticKeys(const QString &profile, const QString &config, const QString &credentials);
// Every profile the two files name ("default" and "profile NAME" headers of config, every header of
// credentials), each once, sorted by plain character comparison.
QStringList profileNames(const QString &config, const QString &credentials);
// The sign-in the profile needs, following source profiles of roles through at most five profiles.
std::optional<SignInTarget> signInTarget(const QString &profile, const QString &config, const QString &credentials);
// The 12-digit account of an ARN ("arn:aws:iam::123456789012:role/name"); none for any other shape.
std::optional<QString> accountID(const QString &roleARN);
// Account id → the first profile (in sorted order) whose config section names it by sso_account_id or role_arn.
QMap<QString, QString> accountIDs(const QString &config, const QString &credentials);
// 1 to 64 of A-Z a-z 0-9 . _ - @ +, not beginning with "-". The same rule holds for SSO session names.
bool isSafeProfileName(const QString &name);

// Trims the spaces and tabs of these files: the tab and every Unicode space separator.
QString trimmed(const QString &text);

} // namespace tarnwick::AWSProfiles
