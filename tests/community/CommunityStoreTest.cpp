#include "CommunityTestSupport.h"

#include "FakeHttpServer.h"
#include "QtMessageGuard.h"
#include "RunTask.h"
#include "TempHome.h"

#include "community/CommunityFetch.h"
#include "community/CommunityFiles.h"
#include "community/CommunityStore.h"
#include "service/NetworkError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

using tarnwick::CommunityCatalogFile;
using tarnwick::CommunityFetch;
using tarnwick::CommunityStore;
using tarnwick::CommunityVerifier;
using tarnwick::test::catalogJson;
using tarnwick::test::CommunityPublisher;
using tarnwick::test::faceImage;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::Json;
using tarnwick::test::jsonBytes;
using tarnwick::test::memberJson;
using tarnwick::test::RecordingCommunityLog;
using tarnwick::test::runTask;

namespace {

const QDateTime signedAt = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());

const CommunityPublisher &publisher() {
    static const CommunityPublisher instance;
    return instance;
}

// A library served by a fake server, and a store in a temporary folder.
class CommunityStoreTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    CommunityStore store{folder.path() + "/Community"};
    FakeHttpServer server;
    CommunityFetch fetch;

    QString base() const { return server.url().toString() + "/crew"; }

    void publish(qint64 version, const Json &members) {
        const QByteArray catalog = jsonBytes(catalogJson(version, members));
        server.route("GET", "/crew/community.json", FakeResponse::json(200, catalog));
        server.route("GET", "/crew/community.sig.json",
                     FakeResponse::json(200, publisher().signaturesFor(catalog, version)));
        for (const auto &member : members) {
            const QString id = QString::fromStdString(member["id"].get<std::string>());
            server.route("GET", "/crew/" + QString::fromStdString(member["face"].get<std::string>()),
                         FakeResponse::text(200, faceImage(id)));
        }
    }

    CommunityCatalogFile download() {
        return runTask(CommunityFetch::download(store, publisher().keys(), fetch.getter(), signedAt, base()));
    }

    QString downloadFailure() {
        try {
            download();
        } catch (const CommunityVerifier::Failure &failure) {
            return failure.description();
        } catch (const CommunityFetch::HTTPFailure &failure) {
            return failure.description();
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("(downloaded)");
    }

    QStringList faceFiles() const {
        return QDir(store.facesFolder()).entryList(QDir::Files | QDir::System, QDir::Name);
    }
    qint64 stateVersion() const {
        QFile file(store.file("state.json"));
        return file.open(QIODevice::ReadOnly)
                   ? Json::parse(file.readAll().toStdString())["highestVersion"].get<qint64>()
                   : -1;
    }
};

} // namespace

TEST_F(CommunityStoreTest, ADownloadSavesThePublicationItsFacesAndState) {
    publish(7, Json::array({memberJson(), memberJson("lark", "Lark")}));
    const auto catalog = download();
    EXPECT_EQ(catalog.members.size(), 2);
    EXPECT_EQ(stateVersion(), 7);
    const QString mothFace = catalog.members[0].faceFileName();
    EXPECT_EQ(faceFiles(), (QStringList{catalog.members[1].faceFileName(), mothFace}));
    const auto request = server.requestsTo("/crew/community.json").value(0);
    EXPECT_FALSE(request.header("User-Agent").isEmpty());
    EXPECT_FALSE(request.hasHeader("Cookie"));

    // The stored copy loads again without a clock; a second download fetches no face it has.
    RecordingCommunityLog log;
    EXPECT_EQ(store.load(publisher().keys(), &log).value().members.size(), 2);
    EXPECT_TRUE(log.lines.isEmpty());
    server.clearRequests();
    download();
    EXPECT_TRUE(server.requestsTo("/crew/" + catalog.members[0].face).isEmpty());
}

TEST_F(CommunityStoreTest, ANewFaceHashIsFetchedTheOldPrunedAndStrayFilesGo) {
    publish(7, Json::array({memberJson()}));
    const QString oldFace = download().members[0].faceFileName();
    QFile(store.facesFolder() + "/stray.jpg").open(QIODevice::WriteOnly);
    QFile::link(store.file("community.json"), store.facesFolder() + "/link.jpg");
    QDir().mkpath(store.facesFolder() + "/folder");
    publish(8, Json::array({memberJson("moth", "Moth", "a new face")}));
    server.route("GET",
                 "/crew/faces/moth-" +
                     QString::fromLatin1(tarnwick::platform::Crypto::sha256("a new face").toHex().left(12)) + ".jpg",
                 FakeResponse::text(200, "a new face"));
    const auto catalog = download();
    EXPECT_EQ(faceFiles(), QStringList{catalog.members[0].faceFileName()});
    EXPECT_NE(catalog.members[0].faceFileName(), oldFace);
    EXPECT_TRUE(QFile::exists(store.file("community.json"))); // the link went, not its target
    EXPECT_TRUE(QDir(store.facesFolder() + "/folder").exists());
}

TEST_F(CommunityStoreTest, OneBadFaceSavesNothing) {
    publish(7, Json::array({memberJson()}));
    download();
    publish(8, Json::array({memberJson(), memberJson("lark", "Lark")}));
    server.route("GET", "/crew/" + QString::fromStdString(memberJson("lark", "Lark")["face"].get<std::string>()),
                 FakeResponse::text(200, "not the face"));
    EXPECT_EQ(downloadFailure(), "the face for lark does not match its hash");
    EXPECT_EQ(stateVersion(), 7);
    EXPECT_EQ(store.load(publisher().keys()).value().catalogVersion, 7);
    EXPECT_EQ(faceFiles().size(), 1);
}

TEST_F(CommunityStoreTest, SizeLimitsAnnouncedAndUnannounced) {
    // A reply aborted past the limit while its connection is still sending can make Qt 6.4 report the
    // abort a second time, with this line; the download is ended all the same.
    const tarnwick::test::ScopedQtMessageAllowance secondAbort(
        QStringLiteral("QNetworkReplyImplPrivate::error: Internal problem, this method must only be called once"));
    publish(7, Json::array({memberJson()}));
    FakeResponse announced = FakeResponse::json(200, "{}");
    announced.headers.append({QByteArray("Content-Length"), QByteArray("5000000")});
    announced.cutBodyAfter = 0;
    server.route("GET", "/crew/community.json", announced);
    EXPECT_EQ(downloadFailure(), "community.json is larger than expected");

    FakeResponse chunked = FakeResponse::json(200, QByteArray(4'194'305, ' '));
    chunked.chunkSize = 65'536;
    server.route("GET", "/crew/community.json", chunked);
    EXPECT_EQ(downloadFailure(), "community.json is larger than expected");
    // Exactly the limit is read whole (and then fails verification, not the size).
    FakeResponse atLimit = FakeResponse::json(200, QByteArray(4'194'304, ' '));
    atLimit.chunkSize = 65'536;
    server.route("GET", "/crew/community.json", atLimit);
    EXPECT_EQ(downloadFailure(), "the catalog does not match its signed SHA-512");
}

TEST_F(CommunityStoreTest, HttpFailuresAndFileAddresses) {
    server.route("GET", "/crew/community.sig.json", FakeResponse::text(404, "no"));
    EXPECT_EQ(downloadFailure(), "HTTP 404 for community.sig.json");
    EXPECT_TRUE(server.requestsTo("/crew/community.json").isEmpty());

    QFile file(folder.path() + "/community.sig.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();
    try {
        runTask(fetch.get(QUrl::fromLocalFile(file.fileName()), 65'536));
        ADD_FAILURE() << "fetched";
    } catch (const CommunityFetch::HTTPFailure &failure) {
        EXPECT_EQ(failure.status(), 0);
        EXPECT_EQ(failure.description(), "HTTP 0 for community.sig.json");
    }
}

TEST_F(CommunityStoreTest, RollbackFloorWithAndWithoutAStateFile) {
    publish(7, Json::array({memberJson()}));
    download();
    publish(6, Json::array({memberJson()}));
    EXPECT_EQ(downloadFailure(), "catalog version 6 is older than version 7, seen before");
    // Deleting state.json does not let version 6 in: the stored pair's version is the floor.
    ASSERT_TRUE(QFile::remove(store.file("state.json")));
    EXPECT_EQ(downloadFailure(), "catalog version 6 is older than version 7, seen before");
    // An unreadable state.json counts as none when loading and as 0 when saving.
    QFile bad(store.file("state.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not json");
    bad.close();
    EXPECT_EQ(store.readState().noState, true);
    EXPECT_TRUE(store.load(publisher().keys()).has_value());
    publish(8, Json::array({memberJson()}));
    download();
    EXPECT_EQ(stateVersion(), 8);
}

TEST_F(CommunityStoreTest, AFreshStoreTakesAnyVersion) {
    publish(3, Json::array({memberJson()}));
    EXPECT_EQ(download().catalogVersion, 3);
    EXPECT_EQ(stateVersion(), 3);
}

TEST_F(CommunityStoreTest, LoadingTheStoredCopy) {
    RecordingCommunityLog log;
    EXPECT_FALSE(store.load(publisher().keys(), &log).has_value()); // no signatures file: no library, no line
    EXPECT_TRUE(log.lines.isEmpty());
    publish(7, Json::array({memberJson()}));
    download();
    QFile catalog(store.file("community.json"));
    ASSERT_TRUE(catalog.open(QIODevice::ReadWrite));
    catalog.seek(catalog.size() - 1);
    catalog.write(" ");
    catalog.close();
    EXPECT_FALSE(store.load(publisher().keys(), &log).has_value());
    EXPECT_EQ(
        log.lines,
        QStringList{
            "Tarnwick community: the stored catalog was not used: the catalog does not match its signed SHA-512"});
}

TEST_F(CommunityStoreTest, AFailedWriteLeavesTheOldPairWhole) {
    publish(7, Json::array({memberJson()}));
    download();
    QFile old(store.file("community.json"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray oldCatalog = old.readAll();
    old.close();
    // community.sig.json turned into a folder: its write fails after the catalog's temporary was written.
    ASSERT_TRUE(QFile::remove(store.file("community.sig.json")));
    ASSERT_TRUE(QDir().mkpath(store.file("community.sig.json") + "/blocked"));
    publish(8, Json::array({memberJson()}));
    EXPECT_NE(downloadFailure(), "(downloaded)");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), oldCatalog);
}
