// The readers of the AWS CLI's ~/.aws/config and ~/.aws/credentials (links tarnwick_fuzz_core). The input is
// the two files, split at a position its first bytes choose. Properties: the profile names are sorted, once
// each and not empty; every account found belongs to a listed profile; whatever the files hold, writing their
// lines with CR LF instead of LF changes nothing read from them; a profile appended at the end of the config
// file is read back with its keys (lower-cased) and values (trimmed), unless a section of that name came first;
// and the files read from disk are their texts when they are UTF-8.
#include "FuzzSupport.h"

#include "costs/aws/AWSProfiles.h"

#include <QDir>

using namespace tarnwick;

namespace {

struct Reading {
    QStringList names;
    QList<AWSProfiles::ProfileKind> kinds;
    QList<std::optional<AWSCredentials>> keys;
    QList<std::optional<AWSProfiles::SignInTarget>> signIns;
    QMap<QString, QString> accounts;
    bool operator==(const Reading &) const = default;
};

Reading reading(const QString &config, const QString &credentials) {
    Reading read;
    read.names = AWSProfiles::profileNames(config, credentials);
    for (const QString &name : read.names) {
        read.kinds << AWSProfiles::kind(name, config, credentials);
        read.keys << AWSProfiles::staticKeys(name, config, credentials);
        read.signIns << AWSProfiles::signInTarget(name, config, credentials);
    }
    read.accounts = AWSProfiles::accountIDs(config, credentials);
    return read;
}

QString crlf(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::Split split = fuzz::splitInput(data, size);
    const QByteArray configBytes = split.rest.left(split.at);
    const QByteArray credentialsBytes = split.rest.mid(split.at);
    const QString config = QString::fromUtf8(configBytes);
    const QString credentials = QString::fromUtf8(credentialsBytes);

    const Reading read = reading(config, credentials);
    for (qsizetype i = 0; i < read.names.size(); ++i) {
        fuzz::check(!read.names[i].isEmpty(), "a profile name is empty");
        fuzz::check(i == 0 || read.names[i - 1] < read.names[i], "the profile names are not sorted, once each");
    }
    for (auto it = read.accounts.cbegin(); it != read.accounts.cend(); ++it) {
        fuzz::check(read.names.contains(it.value()), "an account belongs to no listed profile");
    }
    fuzz::check(reading(crlf(config), crlf(credentials)) == read, "CR LF line ends change what the files say");

    // A profile of its own at the end.
    const QString name = QStringLiteral("fuzz-appended");
    if (!config.contains(name)) {
        const QString appended = config + QStringLiteral("\n[profile fuzz-appended]\n  Region =  eu-west-3 \n"
                                                         "output=json\n# output = text\n");
        const AWSProfiles::Section keys = AWSProfiles::section(AWSProfiles::sectionNames(name), appended);
        fuzz::check(keys.value(QStringLiteral("region")) == QStringLiteral("eu-west-3") &&
                        keys.value(QStringLiteral("output")) == QStringLiteral("json") && keys.size() == 2,
                    "a profile appended to the config file is not read back");
        fuzz::check(AWSProfiles::profileNames(appended, credentials).contains(name),
                    "a profile appended to the config file is not listed");
    }

    const QString home = fuzz::freshFolder(QStringLiteral("aws"));
    fuzz::check(QDir().mkpath(home + QStringLiteral("/.aws")), "~/.aws could not be made");
    fuzz::writeFile(home + QStringLiteral("/.aws/config"), configBytes);
    fuzz::writeFile(home + QStringLiteral("/.aws/credentials"), credentialsBytes);
    const AWSProfiles::Files files = AWSProfiles::readFiles(home);
    fuzz::check(files.config == (configBytes.isValidUtf8() ? config : QString()),
                "the config file read is not its text");
    fuzz::check(files.credentials == (credentialsBytes.isValidUtf8() ? credentials : QString()),
                "the credentials file read is not its text");
    return 0;
}
