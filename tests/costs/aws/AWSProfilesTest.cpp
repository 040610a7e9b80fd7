// The readers of ~/.aws/config and ~/.aws/credentials, and the safe-name rule.
#include "TempHome.h"

#include "costs/aws/AWSProfiles.h"
#include "service/DebugLog.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::AWSProfiles;
using Kind = ProfileKind::Kind;

namespace {

// The two texts overlap on purpose: dev stands in both, default in the config alone and ci in the
// credentials alone. The sso-session section has a header of its own but is no profile, so it must
// not turn up among the names.
const QString twoFilesConfig = QStringLiteral("[default]\n"
                                              "region = eu-west-1\n"
                                              "[profile dev]\n"
                                              "sso_session = my-team\n"
                                              "[sso-session my-team]\n"
                                              "sso_start_url = https://example.awsapps.com/start\n");
const QString twoFilesCredentials = QStringLiteral("[ci]\n"
                                                   "aws_access_key_id = AKIACI\n"
                                                   "aws_secret_access_key = secret-ci\n"
                                                   "[dev]\n"
                                                   "aws_access_key_id = AKIADEV\n");

} // namespace

TEST(AWSProfiles, ListsTheProfilesOfBothFilesSortedOnce) {
    // The config gives default and dev, the credentials ci and dev; the union holds dev once, in
    // sorted order, and my-team is left out.
    EXPECT_EQ(profileNames(twoFilesConfig, twoFilesCredentials), (QStringList{"ci", "default", "dev"}));
    // A bare config header is found for its profile, but lists nothing by itself.
    const QString bare = QStringLiteral("[dev]\nregion = x\n[profile  Zed ]\n[profile ]\n");
    // The config lists a name only from a header with the profile prefix (default apart). The
    // spaces around Zed are trimmed, and a prefix with no name after it lists nothing.
    EXPECT_EQ(profileNames(bare, {}), (QStringList{"Zed"}));
    // sectionNames offers "profile dev" first and then "dev", and it is the second form that
    // matches the bare header here.
    EXPECT_EQ(section(sectionNames("dev"), bare).value("region"), QStringLiteral("x"));
    // The bare header in the credentials is what lists dev. Zed comes before it because capitals
    // sort ahead of small letters.
    EXPECT_EQ(profileNames(bare, "[dev]\n"), (QStringList{"Zed", "dev"}));
}

TEST(AWSProfiles, SectionsReadTheFirstMatchingHeaderOnly) {
    // The awkward input is deliberate: a tab before the header, Windows line ends, comments of
    // both signs, a line with no equals sign, and U+2028, which has to end a line like a newline
    // does. Otherwise the second region would become part of the first one's value.
    const QString text = QStringLiteral("\t[profile dev] \r\n"
                                        "Role_ARN = arn:aws:iam::123456789012:role/a ; kept\r\n"
                                        "# role_arn = commented\n"
                                        "; region = commented\n"
                                        "no equals sign\n"
                                        "  region =  eu-west-1  \u2028"
                                        "region = us-east-2\n"
                                        "[other]\n"
                                        "region = other\n"
                                        "[profile dev]\n"
                                        "extra = later\n");
    const Section dev = section(sectionNames("dev"), text);
    // Keys are lower-cased, a semicolon inside a value stays, and of two equal keys the later
    // wins, so region is us-east-2. The second dev header is not merged in, hence no "extra".
    EXPECT_EQ(dev, (Section{{"role_arn", "arn:aws:iam::123456789012:role/a ; kept"}, {"region", "us-east-2"}}));
    // Unlike the keys, headers are matched with their case.
    EXPECT_TRUE(section(sectionNames("dev"), "[Profile dev]\nregion = x\n").isEmpty());
    EXPECT_TRUE(section(sectionNames("missing"), text).isEmpty());
    // The default profile has no prefixed form to look for, whereas others try the prefixed header
    // before the bare one.
    EXPECT_EQ(sectionNames("default"), QStringList{"default"});
    EXPECT_EQ(sectionNames("dev"), (QStringList{"profile dev", "dev"}));
}

TEST(AWSProfiles, KindsFollowTheirPrecedence) {
    struct Case {
        const char *config;
        const char *credentials;
        ProfileKind expected;
    };
    // The rows run from the strongest kind to the weakest: sso, MFA, role, process, static keys,
    // empty. Several hold settings of two kinds to fix who wins, such as sso_session over
    // role_arn, or a credential_process in the config over a key in the credentials file. A key id
    // without its secret already counts as staticKeys here.
    const std::vector<Case> cases{
        {"[profile p]\nsso_session = s\nrole_arn = r\n", "", Kind::sso},
        {"[profile p]\nsso_start_url = u\n", "", Kind::sso},
        {"[profile p]\nrole_arn = r\nmfa_serial = m\n", "", Kind::needsMFA},
        {"[profile p]\nrole_arn = r\nsource_profile = base\n", "", ProfileKind::assumeRole(QStringLiteral("base"))},
        {"[profile p]\nROLE_ARN = r\n", "", ProfileKind::assumeRole(std::nullopt)},
        {"[profile p]\ncredential_process = /bin/true\n", "[p]\naws_access_key_id = A\n", Kind::process},
        {"", "[p]\naws_access_key_id = A\n", Kind::staticKeys},
        {"[profile p]\nregion = x\n", "", Kind::empty},
        {"", "", Kind::empty},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(kind("p", item.config, item.credentials), item.expected) << item.config << item.credentials;
    }
}

TEST(AWSProfiles, StaticKeysPreferTheCredentialsFile) {
    const QString config = QStringLiteral("[profile p]\naws_access_key_id = FROMCONFIG\naws_secret_access_key = s1\n"
                                          "aws_session_token = t\n");
    const QString credentials = QStringLiteral("[p]\naws_access_key_id = FROMFILE\naws_session_token =\n");
    const std::optional<AWSCredentials> keys = staticKeys("p", config, credentials);
    // An ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->accessKeyId, QStringLiteral("FROMFILE"));
    // The files are merged field by field: the credentials file has no secret, so the config's s1
    // fills in beside the key id from the other file.
    EXPECT_EQ(keys->secretAccessKey, QStringLiteral("s1"));
    // The empty token in the credentials file still overrides the config's "t", and then reads as
    // no token.
    EXPECT_EQ(keys->sessionToken, std::nullopt);
    EXPECT_EQ(keys->expiration, std::nullopt);
    // An empty secret counts as missing, and without a secret there are no keys at all.
    EXPECT_EQ(staticKeys("p", {}, "[p]\naws_access_key_id = A\naws_secret_access_key =\n"), std::nullopt);
    EXPECT_EQ(staticKeys("p", {}, "[p]\naws_access_key_id = A\naws_secret_access_key = S\naws_session_token = T\n")
                  ->sessionToken,
              QStringLiteral("T"));
}

TEST(AWSProfiles, SignInTargetsFollowRolesThroughFiveProfiles) {
    const QString config = QStringLiteral("[profile a]\nrole_arn = r\nsource_profile = b\n"
                                          "[profile b]\nrole_arn = r\nsource_profile = c\n"
                                          "[profile c]\nrole_arn = r\nsource_profile = d\n"
                                          "[profile d]\nsso_start_url = https://x\n"
                                          "[profile team]\nsso_session = my-team\n"
                                          "[profile spaced]\nsso_session = my team\n"
                                          "[profile loop1]\nrole_arn = r\nsource_profile = loop2\n"
                                          "[profile loop2]\nrole_arn = r\nsource_profile = loop1\n"
                                          "[profile keys]\nregion = x\n");
    // The walk goes a, b, c, d, and the target is the profile that signs in, not the one asked
    // about.
    EXPECT_EQ(signInTarget("a", config, {}), SignInTarget::profile("d"));
    // An sso_session names a session as the target; a bare sso_start_url, as in d above, names the
    // profile itself.
    EXPECT_EQ(signInTarget("team", config, {}), SignInTarget::session("my-team"));
    // A session name with a space in it gives no target.
    EXPECT_EQ(signInTarget("spaced", config, {}), std::nullopt);
    // The two profiles name each other as source, so the walk must give up instead of circling.
    EXPECT_EQ(signInTarget("loop1", config, {}), std::nullopt);
    EXPECT_EQ(signInTarget("keys", config, "[keys]\naws_access_key_id = A\n"), std::nullopt);
    EXPECT_EQ(signInTarget("bad name", config, {}), std::nullopt);

    // Five profiles may be looked at: a chain reaching its sign-in at the fifth works, at the sixth not.
    QString chain;
    // Links r1 to r2 and so on up to r5 to r6. The last link points at a profile that the
    // assertions below append.
    for (int i = 1; i <= 5; ++i) {
        chain += QStringLiteral("[profile r%1]\nrole_arn = r\nsource_profile = r%2\n").arg(i).arg(i + 1);
    }
    // From r2 the profiles looked at are r2, r3, r4, r5 and r6, which makes five. Starting at r1
    // makes r6 the sixth.
    EXPECT_EQ(signInTarget("r2", chain + "[profile r6]\nsso_start_url = u\n", {}), SignInTarget::profile("r6"));
    EXPECT_EQ(signInTarget("r1", chain + "[profile r6]\nsso_start_url = u\n", {}), std::nullopt);
}

TEST(AWSProfiles, AccountsComeFromRoleARNsAndSSOAccounts) {
    EXPECT_EQ(accountID("arn:aws:iam::123456789012:role/admin"), QStringLiteral("123456789012"));
    // Eleven digits are one too few, and the next line has twelve characters of which one is a
    // letter.
    EXPECT_EQ(accountID("arn:aws:iam::12345678901:role/admin"), std::nullopt);
    EXPECT_EQ(accountID("arn:aws:iam::12345678901a:role/admin"), std::nullopt);
    // The account is taken by its place between the colons, so nothing needs to follow it.
    EXPECT_EQ(accountID("arn:aws:iam::123456789012"), QStringLiteral("123456789012"));
    EXPECT_EQ(accountID("arn:aws:iam:"), std::nullopt);

    const QString config = QStringLiteral("[profile zeta]\nrole_arn = arn:aws:iam::111111111111:role/x\n"
                                          "[profile alpha]\nrole_arn = arn:aws:iam::111111111111:role/y\n"
                                          "[profile sso]\nsso_account_id = 222222222222\n"
                                          "[profile bad]\nrole_arn = nonsense\n");
    // Two profiles share the first account. The name is alpha although zeta stands first in the
    // text, so the order of names decides, not that of the file. A role_arn without an account
    // adds nothing.
    EXPECT_EQ(accountIDs(config, {}), (QMap<QString, QString>{{"111111111111", "alpha"}, {"222222222222", "sso"}}));
}

TEST(AWSProfiles, SafeNamesAreShortPlainAndNeverAnOption) {
    for (const QString &name :
         {QString(64, QLatin1Char('a')), QStringLiteral("dev"), QStringLiteral("a.b_c-d@e+f"), QStringLiteral("Z9")}) {
        EXPECT_TRUE(isSafeProfileName(name)) << name.toStdString();
    }
    // 65 characters are one past the limit. A leading dash could be read as a command-line option,
    // and letters outside ASCII are refused as well.
    for (const QString &name : {QString(65, QLatin1Char('a')), QStringLiteral("-dev"), QStringLiteral("my dev"),
                                QStringLiteral("d\u00e9v"), QString(), QStringLiteral("a/b"), QStringLiteral("a;b")}) {
        EXPECT_FALSE(isSafeProfileName(name)) << name.toStdString();
    }
}

TEST(AWSProfiles, ReadsTheFilesUnderTheHomeFolder) {
    test::TempHome home;
    // Nothing has been written yet: a missing file reads as empty text, not as an error.
    EXPECT_EQ(readFiles(home.path()).config, QString());
    home.write(".aws/config", twoFilesConfig.toUtf8());
    // The byte 0xFF never occurs in UTF-8, so this file reads as empty while the config beside it
    // is still returned.
    home.write(".aws/credentials", "\xff\xfe not utf-8");
    const Files files = readFiles(home.path());
    EXPECT_EQ(files.config, twoFilesConfig);
    EXPECT_EQ(files.credentials, QString());

    test::TempHome other;
    // A folder in the file's place also reads as empty.
    other.mkdir(".aws/config");
    EXPECT_EQ(readFiles(other.path()).config, QString());
}

TEST(AWSProfiles, ReadsLargeFilesAndTellsWhichOneIsTooLarge) {
    // Made before the test's home, so its file stays in the process's one.
    DebugLog &log = DebugLog::shared();
    test::TempHome home;
    // Past the old bound of 4 MiB: a long file of comments is still read whole.
    QByteArray config = "[profile dev]\nregion = eu-west-1\n";
    while (config.size() <= 5 * 1024 * 1024) {
        config += "# a comment line of the kind generated files are full of, repeated many times over\n";
    }
    // The last profile stands behind the 5 MiB of comments, so a read that was cut short would
    // lose it.
    config += "[profile last]\nregion = us-east-2\n";
    home.write(".aws/config", config);
    // The log is shared by the process and may already hold entries, so the test compares counts
    // against this start.
    const qsizetype before = log.entries().size();
    EXPECT_EQ(profileNames(readFiles(home.path()).config, {}), (QStringList{"dev", "last"}));
    EXPECT_EQ(log.entries().size(), before);

    // Past 64 MiB: not read, and the log names the file once, however often it is read.
    const QString credentials = home.write(".aws/credentials", "[ci]\naws_access_key_id = AKIACI\n");
    // Growing the file by resize gives the size, one byte past the bound, without building that
    // much text in memory.
    ASSERT_TRUE(QFile::resize(credentials, 64 * 1024 * 1024 + 1));
    EXPECT_EQ(readFiles(home.path()).credentials, QString());
    EXPECT_EQ(readFiles(home.path()).credentials, QString());
    ASSERT_EQ(log.entries().size(), before + 1);
    EXPECT_EQ(log.entries().last().message,
              QStringLiteral("AWS: ") + credentials +
                  QStringLiteral(" is larger than 64 MiB, so it was not read and its profiles are left out"));
    // Read again once it is back within the bound; told again if it grows past it again.
    ASSERT_TRUE(QFile::resize(credentials, 32));
    // 32 bytes is exactly the length of the text first written (5 for the header line, 27 for the
    // key line), so the cut restores the file.
    EXPECT_EQ(profileNames({}, readFiles(home.path()).credentials), (QStringList{"ci"}));
    ASSERT_TRUE(QFile::resize(credentials, 64 * 1024 * 1024 + 1));
    // Called for its log entry alone. The read within the bound has cleared the earlier notice, so
    // a second entry is due.
    readFiles(home.path());
    EXPECT_EQ(log.entries().size(), before + 2);
}
