#include "costs/aws/AWSProfiles.h"

#include "platform/RegularFile.h"
#include "service/DebugLog.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace tarnwick::AWSProfiles {

namespace {

// Far above any real AWS file, however many profiles it holds; a bound on what a file in the wrong place can
// make the app hold.
constexpr std::int64_t maxFileBytes = 64 * 1024 * 1024;

// The files found too large, each told once until it reads again: the files are read at every listing and
// every credential.
std::mutex reportedLock;
QSet<QString> reportedFiles;

// A line for the debug log, on the main thread whichever thread read the file.
void logOnMainThread(const QString &line) {
    QCoreApplication *const app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        DebugLog::shared().log(line);
    } else {
        QMetaObject::invokeMethod(
            app, [line] { DebugLog::shared().log(line); }, Qt::QueuedConnection);
    }
}

void noteSize(const QString &path, bool tooLarge) {
    bool first = false;
    {
        const std::lock_guard<std::mutex> guard(reportedLock);
        first = tooLarge ? !reportedFiles.contains(path) : false;
        if (tooLarge) {
            reportedFiles.insert(path);
        } else {
            reportedFiles.remove(path);
        }
    }
    if (first) {
        logOnMainThread(QStringLiteral("AWS: ") + path +
                        QStringLiteral(" is larger than 64 MiB, so it was not read and its profiles are left out"));
    }
}

QString readText(const QString &path) {
    platform::RegularFile::Result read = platform::RegularFile::read(path, 0, maxFileBytes);
    noteSize(path, read.state == platform::RegularFile::State::unreadable && read.errorNumber == EFBIG);
    if (read.state != platform::RegularFile::State::readable) {
        return {};
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(read.bytes);
    return utf8.hasError() ? QString() : text;
}

bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x0a: // LF
    case 0x0b: // vertical tab
    case 0x0c: // form feed
    case 0x0d: // CR (and so CR LF)
    case 0x85: // NEL
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// The non-empty lines of a text, split at every line break.
QStringList lines(const QString &text) {
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text[i])) {
            if (i > start) {
                result.append(text.mid(start, i - start));
            }
            start = i + 1;
        }
    }
    return result;
}

// The name of a header line ("[ profile dev ]" → "profile dev"); none for any other line.
std::optional<QString> headerName(const QString &trimmedLine) {
    if (trimmedLine.size() >= 2 && trimmedLine.startsWith(QLatin1Char('[')) && trimmedLine.endsWith(QLatin1Char(']'))) {
        return trimmed(trimmedLine.mid(1, trimmedLine.size() - 2));
    }
    return std::nullopt;
}

QStringList headers(const QString &text) {
    QStringList names;
    for (const QString &line : lines(text)) {
        if (const std::optional<QString> name = headerName(trimmed(line))) {
            names.append(*name);
        }
    }
    return names;
}

// `first` with the keys of `second` it lacks.
Section merged(Section first, const Section &second) {
    for (auto entry = second.cbegin(); entry != second.cend(); ++entry) {
        if (!first.contains(entry.key())) {
            first.insert(entry.key(), entry.value());
        }
    }
    return first;
}

Section configSection(const QString &profile, const QString &config) {
    return section(sectionNames(profile), config);
}

Section credentialsSection(const QString &profile, const QString &credentials) {
    return section({profile}, credentials);
}

} // namespace

size_t qHash(const SignInTarget &target, size_t seed) noexcept {
    return qHashMulti(seed, int(target.kind()), target.name());
}

QString trimmed(const QString &text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text[start])) {
        ++start;
    }
    while (end > start && isSpaceOrTab(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
}

Files readFiles(const QString &home) {
    return {readText(home + QStringLiteral("/.aws/config")), readText(home + QStringLiteral("/.aws/credentials"))};
}

QStringList sectionNames(const QString &profile) {
    if (profile == QLatin1String("default")) {
        return {profile};
    }
    return {QStringLiteral("profile ") + profile, profile};
}

Section section(const QStringList &names, const QString &text) {
    Section result;
    bool inside = false;
    for (const QString &rawLine : lines(text)) {
        const QString line = trimmed(rawLine);
        if (const std::optional<QString> name = headerName(line)) {
            if (inside) {
                break;
            }
            inside = names.contains(*name);
            continue;
        }
        if (!inside || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            continue;
        }
        result.insert(trimmed(line.left(equals)).toLower(), trimmed(line.mid(equals + 1)));
    }
    return result;
}

ProfileKind kind(const QString &profile, const QString &config, const QString &credentials) {
    const Section keys = merged(configSection(profile, config), credentialsSection(profile, credentials));
    if (keys.contains(QStringLiteral("sso_session")) || keys.contains(QStringLiteral("sso_start_url"))) {
        return ProfileKind::Kind::sso;
    }
    if (keys.contains(QStringLiteral("mfa_serial"))) {
        return ProfileKind::Kind::needsMFA;
    }
    if (keys.contains(QStringLiteral("role_arn"))) {
        const auto source = keys.constFind(QStringLiteral("source_profile"));
        return ProfileKind::assumeRole(source == keys.cend() ? std::nullopt : std::optional<QString>(*source));
    }
    if (keys.contains(QStringLiteral("credential_process"))) {
        return ProfileKind::Kind::process;
    }
    if (keys.contains(QStringLiteral("aws_access_key_id"))) {
        return ProfileKind::Kind::staticKeys;
    }
    return ProfileKind::Kind::empty;
}

std::optional<AWSCredentials> staticKeys(const QString &profile, const QString &config, const QString &credentials) {
    const Section keys = merged(credentialsSection(profile, credentials), configSection(profile, config));
    const QString id = keys.value(QStringLiteral("aws_access_key_id"));
    const QString secret = keys.value(QStringLiteral("aws_secret_access_key"));
    if (id.isEmpty() || secret.isEmpty()) {
        return std::nullopt;
    }
    const QString token = keys.value(QStringLiteral("aws_session_token"));
    return AWSCredentials{id, secret, token.isEmpty() ? std::nullopt : std::optional<QString>(token), std::nullopt};
}

QStringList profileNames(const QString &config, const QString &credentials) {
    QSet<QString> names;
    for (const QString &header : headers(config)) {
        if (header == QLatin1String("default")) {
            names.insert(header);
        } else if (header.startsWith(QLatin1String("profile "))) {
            names.insert(trimmed(header.mid(8)));
        }
    }
    for (const QString &header : headers(credentials)) {
        names.insert(header);
    }
    names.remove(QString());
    QStringList sorted(names.cbegin(), names.cend());
    // QString's operator< compares UTF-16 code units: no locale, letter case counts.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::optional<SignInTarget> signInTarget(const QString &profile, const QString &config, const QString &credentials) {
    constexpr int maxProfiles = 5;
    QString name = profile;
    for (int looked = 1; looked <= maxProfiles; ++looked) {
        if (!isSafeProfileName(name)) {
            return std::nullopt;
        }
        const Section keys = configSection(name, config);
        if (const auto session = keys.constFind(QStringLiteral("sso_session")); session != keys.cend()) {
            return isSafeProfileName(*session) ? std::optional(SignInTarget::session(*session)) : std::nullopt;
        }
        if (keys.contains(QStringLiteral("sso_start_url"))) {
            return SignInTarget::profile(name);
        }
        const ProfileKind found = kind(name, config, credentials);
        if (found.kind() != ProfileKind::Kind::assumeRole || !found.sourceProfile()) {
            return std::nullopt;
        }
        name = *found.sourceProfile();
    }
    return std::nullopt;
}

std::optional<QString> accountID(const QString &roleARN) {
    const QStringList pieces = roleARN.split(QLatin1Char(':'));
    if (pieces.size() < 5) {
        return std::nullopt;
    }
    const QString &account = pieces[4];
    if (account.size() != 12 || !std::all_of(account.cbegin(), account.cend(), [](QChar c) { return c.isDigit(); })) {
        return std::nullopt;
    }
    return account;
}

QMap<QString, QString> accountIDs(const QString &config, const QString &credentials) {
    QMap<QString, QString> accounts;
    for (const QString &name : profileNames(config, credentials)) {
        const Section keys = configSection(name, config);
        std::optional<QString> account;
        if (const auto sso = keys.constFind(QStringLiteral("sso_account_id")); sso != keys.cend()) {
            account = *sso;
        } else if (const auto role = keys.constFind(QStringLiteral("role_arn")); role != keys.cend()) {
            account = accountID(*role);
        }
        if (account && !accounts.contains(*account)) {
            accounts.insert(*account, name);
        }
    }
    return accounts;
}

bool isSafeProfileName(const QString &name) {
    if (name.isEmpty() || name.size() > 64 || name.startsWith(QLatin1Char('-'))) {
        return false;
    }
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
               u == '-' || u == '@' || u == '+';
    });
}

} // namespace tarnwick::AWSProfiles
