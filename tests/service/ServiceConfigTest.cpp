#include "service/ServiceConfig.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QUrl>

#include <optional>
#include <vector>

using tarnwick::ServiceConfig;

using tarnwick::test::ScopedEnvironment;
namespace {

struct Setting {
    const char *variable;
    QString (*current)();
    QString (*built)();
};

const std::vector<Setting> &urlSettings() {
    static const std::vector<Setting> settings = {
        {"TARNWICK_API_URL", &ServiceConfig::apiBaseURL, &ServiceConfig::builtApiBaseURL},
        {"TARNWICK_INGEST_URL", &ServiceConfig::ingestBaseURL, &ServiceConfig::builtIngestBaseURL},
        {"TARNWICK_AUTH_URL", &ServiceConfig::authBaseURL, &ServiceConfig::builtAuthBaseURL},
        {"TARNWICK_WEB_URL", &ServiceConfig::webBaseURL, &ServiceConfig::builtWebBaseURL},
        {"TARNWICK_SITE_URL", &ServiceConfig::siteURL, &ServiceConfig::builtSiteURL},
        {"TARNWICK_VENDOR_URL", &ServiceConfig::vendorBaseURL, &ServiceConfig::builtVendorBaseURL},
        {"TARNWICK_CREW_RELEASES_URL", &ServiceConfig::crewReleasesURL, &ServiceConfig::builtCrewReleasesURL},
    };
    return settings;
}

TEST(ServiceConfig, TheBuiltUrlsAreHttpsBaseUrlsWithoutATrailingSlash) {
    for (const Setting &setting : urlSettings()) {
        SCOPED_TRACE(setting.variable);
        const QString built = setting.built();
        EXPECT_TRUE(built.startsWith(QStringLiteral("https://"))) << built.toStdString();
        EXPECT_FALSE(built.endsWith(QLatin1Char('/')));
        EXPECT_EQ(ServiceConfig::normalizedBaseURL(built), built);
        ScopedEnvironment unset(setting.variable, std::nullopt);
        EXPECT_EQ(setting.current(), built);
    }
    EXPECT_NE(ServiceConfig::builtApiBaseURL(), ServiceConfig::builtIngestBaseURL());
}

TEST(ServiceConfig, AnEnvironmentVariableReplacesAUrlForDevelopmentAndTests) {
    for (const Setting &setting : urlSettings()) {
        SCOPED_TRACE(setting.variable);
        {
            ScopedEnvironment local(setting.variable, QByteArray("http://127.0.0.1:8123"));
            EXPECT_EQ(setting.current(), "http://127.0.0.1:8123");
        }
        {
            ScopedEnvironment local(setting.variable, QByteArray("https://staging.example.test/api//"));
            EXPECT_EQ(setting.current(), "https://staging.example.test/api");
        }
    }
}

TEST(ServiceConfig, AnOverrideThatIsNoBaseUrlIsIgnored) {
    const std::vector<QByteArray> rejected = {
        "",
        "api.example.test",
        "ftp://api.example.test",
        "file:///tmp/service",
        "https://",
        "https://api.example.test/?x=1",
        "https://api.example.test/#top",
        "https://user:pass@api.example.test",
        "https://api.example.test/a b",
        " https://api.example.test",
        "https://api.example.test\n",
        "https://api.example.test:port",
    };
    for (const QByteArray &value : rejected) {
        SCOPED_TRACE(value.toStdString());
        ScopedEnvironment local("TARNWICK_API_URL", value);
        EXPECT_EQ(ServiceConfig::apiBaseURL(), ServiceConfig::builtApiBaseURL());
        EXPECT_EQ(ServiceConfig::normalizedBaseURL(QString::fromUtf8(value)), QString());
    }
}

TEST(ServiceConfig, TheCrewReleasesUrlIsAPathOnItsOwnHost) {
    const QUrl built(ServiceConfig::builtCrewReleasesURL());
    EXPECT_EQ(built.path(), "/crew");
    EXPECT_NE(built.host(), QUrl(ServiceConfig::builtApiBaseURL()).host());
    {
        ScopedEnvironment local("TARNWICK_CREW_RELEASES_URL", QByteArray("https://releases.example.test/crew?x=1"));
        EXPECT_EQ(ServiceConfig::crewReleasesURL(), ServiceConfig::builtCrewReleasesURL());
    }
}

TEST(ServiceConfig, TheVendorCodePageIsAnHttpsCodePageWithAnOverride) {
    const QString built = ServiceConfig::builtVendorCodeURL();
    const QUrl page(built);
    EXPECT_EQ(page.scheme(), "https");
    EXPECT_FALSE(page.host().isEmpty());
    EXPECT_EQ(page.path(), "/code");
    EXPECT_EQ(ServiceConfig::normalizedVendorCodeURL(built), built);
    {
        ScopedEnvironment unset("TARNWICK_VENDOR_CODE_URL", std::nullopt);
        EXPECT_EQ(ServiceConfig::vendorCodeURL(), built);
    }
    {
        ScopedEnvironment local("TARNWICK_VENDOR_CODE_URL", QByteArray("https://vendor.example.test/code"));
        EXPECT_EQ(ServiceConfig::vendorCodeURL(), "https://vendor.example.test/code");
    }
    // Only an https page whose path is exactly /code replaces the built one.
    for (const QByteArray &value :
         {QByteArray(""), QByteArray("http://vendor.example.test/code"), QByteArray("https://vendor.example.test"),
          QByteArray("https://vendor.example.test/code/x"), QByteArray("https://vendor.example.test/code?x=1"),
          QByteArray("https://vendor.example.test/Code"), QByteArray("https://user@vendor.example.test/code")}) {
        SCOPED_TRACE(value.toStdString());
        ScopedEnvironment local("TARNWICK_VENDOR_CODE_URL", value);
        EXPECT_EQ(ServiceConfig::vendorCodeURL(), built);
    }
}

TEST(ServiceConfig, TheClientIdIsABuildSettingWithAnOverride) {
    const QString built = ServiceConfig::builtClientID();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9]{26}$")).match(built).hasMatch()) << built.toStdString();
    {
        ScopedEnvironment unset("TARNWICK_CLIENT_ID", std::nullopt);
        EXPECT_EQ(ServiceConfig::clientID(), built);
    }
    {
        ScopedEnvironment local("TARNWICK_CLIENT_ID", QByteArray("test-client_1"));
        EXPECT_EQ(ServiceConfig::clientID(), "test-client_1");
    }
    for (const QByteArray &value :
         {QByteArray(""), QByteArray("a&redirect_uri=evil"), QByteArray("a b"), QByteArray(129, 'a')}) {
        SCOPED_TRACE(value.toStdString());
        ScopedEnvironment local("TARNWICK_CLIENT_ID", value);
        EXPECT_EQ(ServiceConfig::clientID(), built);
    }
}

} // namespace
