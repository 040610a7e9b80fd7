// The rules and texts of the community forms' models: the request sheet, the submit form and the update page.
#include "CommunityViewSupport.h"

#include "community/CommunityRequestModel.h"
#include "community/CommunitySubmitModel.h"
#include "community/CommunityUpdateModel.h"
#include "crew/engine/LineDiff.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

using Field = CommunityDraft::Field;

const QString jsonField = QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field");

QString repeated(const QString &chunk, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += chunk;
    return text;
}

// ---- The request sheet

class CommunityRequestModelTest : public ::testing::Test {
protected:
    // Declared before the model, which is built from it: members are built in this order and
    // destroyed in reverse, so the service is still there when the model goes.
    SignedInSubmissions service;
    CommunityRequestModel model{*service.service};

    qsizetype requests() const { return service.server.requestsTo(QStringLiteral("/v1/agents/requests")).size(); }
};

// Counts are scalars of the trimmed text. An empty text shows no rule, only a line with one space,
// yet can't be sent; white space alone also counts 0 but does show the rule. The last case has 5
// scalars of emoji, a space and abc, 5 + 1 + 3 = 9, one too few.
TEST_F(CommunityRequestModelTest, TheRuleAndTheCounterFollowTheText) {
    struct Case {
        QString text;
        int count;
        QString problemLine;
        bool sendable;
    };
    const QString tooShort = QStringLiteral("A little more, please: at least 10 characters.");
    const QList<Case> cases{
        {QString(), 0, QStringLiteral(" "), false},
        {QStringLiteral("  \n\r\n "), 0, tooShort, false},
        {QStringLiteral("An agent that waters the plants"), 31, QStringLiteral(" "), true},
        {QStringLiteral("\n ") + repeated(QStringLiteral("a"), 500) + QStringLiteral(" \n"), 500, QStringLiteral(" "),
         true},
        {repeated(QStringLiteral("a"), 501), 501, QStringLiteral("At most 500 characters. 501 now."), false},
        // The family is five scalars: three people and two joiners.
        {QStringLiteral("  \U0001F468\u200D\U0001F469\u200D\U0001F467 abc  "), 9, tooShort, false},
    };
    for (const auto &item : cases) {
        model.setText(item.text);
        EXPECT_EQ(model.count(), item.count) << item.text.toStdString();
        EXPECT_EQ(model.counterText(), QString::number(item.count) + QStringLiteral(" / 500"));
        EXPECT_EQ(model.problemLine(), item.problemLine) << item.text.toStdString();
        EXPECT_EQ(model.canSend(), item.sendable) << item.text.toStdString();
        EXPECT_EQ(model.sendOpacity(), item.sendable ? 1.0 : 0.45);
    }
}

// Which text shows depends on the answer. The 409 gets a fixed text in place of the service's own
// error, while the 400 passes the service's error on. A dropped connection and a 201 that is not
// JSON both count as not reached.
TEST_F(CommunityRequestModelTest, AFailedSendShowsItsTextUntilTheNextKeystroke) {
    service.server.route("POST", QStringLiteral("/v1/agents/requests"),
                         FakeResponse::json(409, R"({"error":"Too many open requests."})"));
    model.setText(QStringLiteral("An agent that waters the plants"));
    model.send();
    // send() sets this state before it returns, so it can be checked before the answer has come
    // in.
    EXPECT_TRUE(model.sending());
    EXPECT_EQ(model.sendTitle(), QStringLiteral("Sending"));
    EXPECT_EQ(model.sendOpacity(), 1.0) << "sending does not dim";
    ASSERT_TRUE(waitUntil([&] { return !model.sending(); }));
    EXPECT_EQ(model.problemLine(), QStringLiteral("You have 5 requests open already. Wait for one to be answered."));
    EXPECT_FALSE(model.sent());
    model.setText(model.text() + u'!');
    EXPECT_EQ(model.problemLine(), QStringLiteral(" "));

    struct Case {
        FakeResponse response;
        QString text;
    };
    const QList<Case> cases{
        {FakeResponse::json(429, {}), QStringLiteral("That's 5 submissions in a day. Try again tomorrow.")},
        {FakeResponse::json(400, R"({"error":"Say a bit more."})"), QStringLiteral("Say a bit more.")},
        {FakeResponse::dropConnection(),
         QStringLiteral("Couldn’t reach Tarnwick. Check your connection and try again.")},
        {FakeResponse::json(201, "not json"),
         QStringLiteral("Couldn’t reach Tarnwick. Check your connection and try again.")},
    };
    // The text is not touched between the rounds, which shows that a failed send leaves the model
    // ready to send the same text again.
    for (const auto &item : cases) {
        service.server.route("POST", QStringLiteral("/v1/agents/requests"), item.response);
        model.send();
        ASSERT_TRUE(waitUntil([&] { return !model.sending(); }));
        EXPECT_EQ(model.failure(), item.text);
    }
}

TEST_F(CommunityRequestModelTest, ADoublePressSendsOnceAndEndsNoted) {
    service.server.route("POST", QStringLiteral("/v1/agents/requests"), FakeResponse::json(201, R"({"id":"r1"})"));
    int closes = 0;
    model.onClose = [&] { ++closes; };
    EXPECT_EQ(model.title(), QStringLiteral("Request an agent"));
    EXPECT_EQ(model.line(), QStringLiteral("Say what you'd like them to do. We read every request."));
    // send() checks the rule itself and does not rely on the button being disabled, so with no
    // text it does nothing.
    model.send();
    EXPECT_FALSE(model.sending()) << "an empty text is never sent";
    model.setText(QStringLiteral(" An agent that waters the plants\n"));
    model.send();
    // Reaches the model while the first send is still running and is ignored; the count of one
    // request below depends on it.
    model.send();
    ASSERT_TRUE(waitUntil([&] { return model.sent(); }));
    EXPECT_FALSE(model.sending());
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(service.server.requests().last().body, R"({"text":"An agent that waters the plants"})");
    EXPECT_EQ(model.title(), QStringLiteral("Noted."));
    EXPECT_EQ(model.line(),
              QStringLiteral("It's on the list. You'll hear in your notifications if it's planned or done."));
    model.close();
    EXPECT_EQ(closes, 1);
}

// ---- The submit form

// Instructions long enough for the library's rule (200 characters or more).
const QString instructions =
    QStringLiteral("You read the migrations before they run and say what could break: locks held on large tables, "
                   "columns dropped while old code still reads them, defaults that rewrite every row, and indexes "
                   "built without concurrency on a busy database.");
// Built from the instructions above at start-up. Such values are set up from top to bottom within
// one file, so this one must stay below them.
const QByteArray charter = "---\nname: moth\ndescription: Checks migrations before they run.\ntools: Read, Grep\n"
                           "---\n" +
                           instructions.toUtf8() + "\n";

class CommunitySubmitModelTest : public ::testing::Test {
protected:
    // Runs after service is built, although that member is declared last. The charter must be on
    // disk before a form is made, as the form reads it then. The routes answer a new submission
    // with the id s9 and an update with s1; a test that needs another answer sets its own route.
    CommunitySubmitModelTest() {
        service.home.write(QStringLiteral(".claude/agents/moth.md"), charter);
        service.server.route("POST", QStringLiteral("/v1/agents/submissions"),
                             FakeResponse::json(201, R"({"id":"s9","status":"pending"})"));
        // Matched by prefix, because an update's path ends in the id of the submission.
        service.server.routePrefix("PUT", QStringLiteral("/v1/agents/submissions/"), [](const RecordedRequest &) {
            return FakeResponse::json(200, R"({"id":"s1","status":"pending"})");
        });
    }

    std::unique_ptr<CommunitySubmitModel> make(CommunityCatalog *library = nullptr) {
        auto made = std::make_unique<CommunitySubmitModel>(QStringLiteral("moth"),
                                                           CommunitySubmitModel::charterPathOf(QStringLiteral("moth")),
                                                           *service.service, library);
        return made;
    }
    // A form whose every field is fine.
    std::unique_ptr<CommunitySubmitModel> ready(CommunityCatalog *library = nullptr) {
        // Only name, job and licence are set; tools and instructions come from the charter. The
        // check is not fatal, so the form is returned either way, but a test that expects a
        // problem at the start has to use make() instead.
        auto made = make(library);
        made->setName(QStringLiteral("Moth"));
        made->setJob(QStringLiteral("Checks migrations before they run."));
        made->setLicence(true);
        EXPECT_TRUE(made->problems().isEmpty()) << made->fieldProblems().keys().join(',').toStdString();
        return made;
    }
    // Leaves out GET, because the service also fetches its listing from the same server and those
    // requests would spoil the counts.
    QList<RecordedRequest> sends() const {
        QList<RecordedRequest> found;
        for (const auto &request : service.server.requests()) {
            if (request.method != "GET")
                found.append(request);
        }
        return found;
    }

    SignedInSubmissions service;
};

TEST_F(CommunitySubmitModelTest, TheTitleAndConfirmationUseTheTrimmedName) {
    auto form = make();
    EXPECT_TRUE(form->readable());
    EXPECT_EQ(form->unreadableNote(), QString());
    form->setName(QString());
    EXPECT_EQ(form->title(), QStringLiteral("Share your agent"));
    form->setName(QStringLiteral("  Moth  "));
    // name() keeps what was typed, spaces included; trimming happens where the name is put into a
    // text.
    EXPECT_EQ(form->name(), QStringLiteral("  Moth  "));
    EXPECT_EQ(form->title(), QStringLiteral("Share Moth"));
    EXPECT_EQ(form->confirmation(), QStringLiteral("Someone reads Moth and answers. You'll see it on Moth’s row in "
                                                   "Crew and in your notifications."));

    // An accepted submission with a library id makes the form an update of that library agent. The
    // id shows up only in outgoing(); the draft being edited stays without replaces.
    service.listed(QStringLiteral("moth"),
                   librarySubmissionJson("s1", "accepted", std::nullopt, QStringLiteral("moth-lib")));
    auto update = make();
    update->setName(QString());
    EXPECT_EQ(update->title(), QStringLiteral("Update "));
    EXPECT_EQ(update->outgoing().replaces, QStringLiteral("moth-lib"));
    EXPECT_EQ(update->draft().replaces, std::nullopt);
}

TEST_F(CommunitySubmitModelTest, TheReviewersNoteAndTheSubmissionASendUpdates) {
    struct Case {
        const char *what;
        Json submission;
        QString note;
        QByteArray method;
    };
    // A submission with changes requested is updated in place with PUT; a rejected one is followed
    // by a new POST, and its note is not shown. An empty note is still a note, so the line keeps
    // its opening words, while no note gives an empty line.
    const QList<Case> cases{
        {"with a note", librarySubmissionJson("s1", "changes_requested", QStringLiteral("Shorter, please.")),
         QStringLiteral("The reviewer asked: Shorter, please."), "PUT"},
        {"with an empty note", librarySubmissionJson("s1", "changes_requested", QString()),
         QStringLiteral("The reviewer asked: "), "PUT"},
        {"without a note", librarySubmissionJson("s1", "changes_requested"), QString(), "PUT"},
        {"rejected", librarySubmissionJson("s1", "rejected", QStringLiteral("A copy.")), QString(), "POST"},
    };
    for (const auto &item : cases) {
        service.listed(QStringLiteral("moth"), item.submission);
        auto form = ready();
        EXPECT_EQ(form->standingNote(), item.note) << item.what;
        form->send();
        ASSERT_TRUE(waitUntil([&] { return form->sent(); })) << item.what;
        ASSERT_FALSE(sends().isEmpty());
        EXPECT_EQ(sends().first().method, item.method) << item.what;
        if (item.method == "PUT") {
            EXPECT_EQ(sends().first().path, QStringLiteral("/v1/agents/submissions/s1"));
        }
    }
}

TEST_F(CommunitySubmitModelTest, APendingSubmissionKeepsSubmitDisabled) {
    service.listed(QStringLiteral("moth"), librarySubmissionJson("s1", "pending"));
    // ready() has already checked that no field has a problem, so the disabled button can only
    // come from the pending submission.
    auto form = ready();
    EXPECT_EQ(form->standingNote(), QStringLiteral("Moth is already waiting for review. You'll hear back on its row."));
    EXPECT_FALSE(form->canSubmit());
    EXPECT_EQ(form->submitOpacity(), 0.45);
}

TEST_F(CommunitySubmitModelTest, AnUnreadableAgentFileIsNamedAndBlocksSubmit) {
    // Four files that can't serve as a charter: a pipe, a folder, bytes that are not UTF-8 and a
    // missing file. Nothing writes to the pipe, so a form that simply opened it and read would
    // wait here without end.
    const QString fifo = service.home.file(QStringLiteral(".claude/agents/pipe.md"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    service.home.mkdir(QStringLiteral(".claude/agents/folder.md"));
    // The byte \xe9 followed by a line feed is an accented letter in Latin-1, but a broken
    // sequence in UTF-8.
    service.home.write(QStringLiteral(".claude/agents/latin.md"), "caf\xe9\n");
    for (const QString &agent :
         {QStringLiteral("pipe"), QStringLiteral("folder"), QStringLiteral("latin"), QStringLiteral("missing")}) {
        CommunitySubmitModel form(agent, CommunitySubmitModel::charterPathOf(agent), *service.service, nullptr);
        EXPECT_FALSE(form.readable()) << agent.toStdString();
        EXPECT_EQ(form.unreadableNote(),
                  QStringLiteral("Tarnwick couldn't read ~/.claude/agents/") + agent + QStringLiteral(".md."));
        // The fields are filled in so that problems() is empty and the unreadable file alone keeps
        // the submit button off.
        form.setName(QStringLiteral("Moth"));
        form.setJob(QStringLiteral("Checks migrations before they run."));
        form.setInstructions(instructions);
        form.toggleTool(QStringLiteral("Read"));
        form.setLicence(true);
        EXPECT_TRUE(form.problems().isEmpty());
        EXPECT_FALSE(form.canSubmit());
        EXPECT_EQ(form.submitOpacity(), 0.45);
    }
}

TEST_F(CommunitySubmitModelTest, TheLicenceLineShowsAloneOrAsTheServicesRefusal) {
    auto form = make();
    // The local licence text waits until no other field has a problem: with an empty name it is
    // held back from both problem() and fieldProblems(), and it appears once name and job are
    // fine.
    form->setName(QString());
    EXPECT_TRUE(form->problem(Field::name).has_value());
    EXPECT_EQ(form->problem(Field::licence), std::nullopt) << "another field has a problem";
    EXPECT_FALSE(form->fieldProblems().contains(QStringLiteral("licence")));
    form->setName(QStringLiteral("Moth"));
    form->setJob(QStringLiteral("Checks migrations before they run."));
    EXPECT_EQ(form->problem(Field::licence), QStringLiteral("Tick this to share."));

    form->setLicence(true);
    // The field in the answer puts the refusal under that field, and failure() stays empty, so the
    // same text isn't reported twice.
    service.server.route("POST", QStringLiteral("/v1/agents/submissions"),
                         FakeResponse::json(422, R"({"error":"Only Apache 2.0.","field":"licence"})"));
    form->send();
    ASSERT_TRUE(waitUntil([&] { return !form->sending(); }));
    EXPECT_EQ(form->problem(Field::licence), QStringLiteral("Only Apache 2.0."));
    EXPECT_EQ(form->failure(), QString());
    // The credit has nothing to do with the licence, yet the edit clears the refusal: it applied
    // to the draft as it was sent.
    form->setCredit(QStringLiteral("Ada"));
    EXPECT_EQ(form->problem(Field::licence), std::nullopt) << "an edit clears the refusal";
}

TEST_F(CommunitySubmitModelTest, TheServicesLicenceRefusalShowsWhileOtherFieldsHaveProblems) {
    // The library's copy of the listed member reserves nothing; once the listing no longer names it as this
    // agent's, its name is taken, while the refusal stays under the tick.
    const Json members = Json::array({memberJson(QStringLiteral("moth"), QStringLiteral("Moth"))});
    HeldLibrary fresh(members);
    // The library holds moth, but the accepted submission carries the same library id, so the form
    // leaves that name out and ready() finds no clash.
    service.listed(QStringLiteral("moth"),
                   librarySubmissionJson("s1", "accepted", std::nullopt, QStringLiteral("moth")));
    auto form = ready(fresh.catalog());
    service.server.route("POST", QStringLiteral("/v1/agents/submissions"),
                         FakeResponse::json(422, R"({"error":"Only Apache 2.0.","field":"licence"})"));
    form->send();
    ASSERT_TRUE(waitUntil([&] { return !form->sending(); }));
    ASSERT_EQ(form->problem(Field::licence), QStringLiteral("Only Apache 2.0."));
    // The listing now has s1 as rejected and without a library id, so moth is no longer this
    // agent's and the name clashes. The change comes from the service because an edit would clear
    // the refusal.
    service.server.route("GET", QStringLiteral("/v1/agents/submissions"),
                         FakeResponse::json(200, jsonBytes(Json::array({librarySubmissionJson("s1", "rejected")}))));
    runTask(service.service->refresh(std::chrono::seconds(0)));
    EXPECT_TRUE(form->problems().contains(Field::name));
    // Here a refusal differs from the local text, which would be held back while the name has a
    // problem.
    EXPECT_EQ(form->problem(Field::licence), QStringLiteral("Only Apache 2.0."));
    EXPECT_EQ(form->fieldProblems().value(QStringLiteral("licence")).toString(), QStringLiteral("Only Apache 2.0."));
}

TEST_F(CommunitySubmitModelTest, RefusalsAndFailuresLandWhereTheyBelong) {
    struct Case {
        FakeResponse response;
        std::optional<Field> field;
        QString text;
    };
    const QString reach = QStringLiteral("Couldn’t reach Tarnwick. Check your connection and try again.");
    // An answer lands under a field only when it names one the form knows: "face" goes to
    // failure() instead. A 409 without an error text falls back to a fixed one. The 201 whose id
    // is a number can't be read as a submission and counts as a failed send.
    const QList<Case> cases{
        {FakeResponse::json(409, R"({"error":"Moth is taken.","field":"name"})"), Field::name,
         QStringLiteral("Moth is taken.")},
        {FakeResponse::json(409, R"({"field":"name"})"), Field::name,
         QStringLiteral("That name is taken, or you already have 3 waiting for review.")},
        {FakeResponse::json(400, R"({"error":"Bad face.","field":"face"})"), std::nullopt, QStringLiteral("Bad face.")},
        {FakeResponse::json(403, {}), std::nullopt, QStringLiteral("That library agent isn't yours to update.")},
        {FakeResponse::dropConnection(), std::nullopt, reach},
        {FakeResponse::json(201, R"({"id":1})"), std::nullopt, reach},
    };
    for (const auto &item : cases) {
        auto form = ready();
        service.server.route("POST", QStringLiteral("/v1/agents/submissions"), item.response);
        form->send();
        ASSERT_TRUE(waitUntil([&] { return !form->sending(); }));
        EXPECT_FALSE(form->sent());
        if (item.field) {
            EXPECT_EQ(form->problem(*item.field), item.text);
            EXPECT_EQ(form->failure(), QString());
        } else {
            EXPECT_EQ(form->failure(), item.text);
        }
        form->setJob(QStringLiteral("Checks the migrations before they run."));
        EXPECT_EQ(form->failure(), QString());
    }

    // Comes last because it signs the fixture out: with the key gone, a later case would end in
    // the sign-in text and not in its own.
    runTask(KeychainService().remove(KeychainService::Account::apiKey));
    auto form = ready();
    form->send();
    ASSERT_TRUE(waitUntil([&] { return !form->sending(); }));
    EXPECT_EQ(form->failure(), QStringLiteral("Sign in to Tarnwick first."));
}

TEST_F(CommunitySubmitModelTest, OnlyAFreshLibraryReservesNamesAndNeverTheListedMember) {
    const Json members = Json::array({memberJson(QStringLiteral("moth"), QStringLiteral("Moth"))});
    HeldLibrary fresh(members);
    // The second argument makes the library stale. Its names then reserve nothing, just as with no
    // library at all.
    HeldLibrary stale(members, true);
    EXPECT_TRUE(ready()->problems().isEmpty()) << "no library";
    EXPECT_TRUE(ready(stale.catalog())->problems().isEmpty());
    // make() and not ready(), because a clash is expected here and ready() checks that there are
    // no problems.
    auto clash = make(fresh.catalog());
    clash->setName(QStringLiteral("Moth"));
    EXPECT_EQ(clash->libraryNames(), (QSet<QString>{QStringLiteral("moth")}));
    EXPECT_TRUE(clash->problems().contains(Field::name));

    // Now the library's moth is this agent's own entry. Leaving it out is what lets an update keep
    // its name.
    service.listed(QStringLiteral("moth"),
                   librarySubmissionJson("s1", "accepted", std::nullopt, QStringLiteral("moth")));
    EXPECT_TRUE(ready(fresh.catalog())->libraryNames().isEmpty());
    EXPECT_TRUE(ready(fresh.catalog())->problems().isEmpty());
}

TEST_F(CommunitySubmitModelTest, ToolChipsKeepTheFixedOrder) {
    auto form = make();
    // A copy, so the loop does not walk the list that toggleTool() changes. After the loop no tool
    // is on, whatever the charter named.
    const QStringList prefilled = form->draft().tools;
    for (const auto &tool : prefilled)
        form->toggleTool(tool);
    form->toggleTool(QStringLiteral("Bash"));
    // Pressed after Bash but listed before it: the order is that of the fixed list, not of the
    // presses.
    form->toggleTool(QStringLiteral("Read"));
    EXPECT_EQ(form->draft().tools, (QStringList{QStringLiteral("Read"), QStringLiteral("Bash")}));
    form->toggleTool(QStringLiteral("Grep"));
    EXPECT_EQ(form->draft().tools,
              (QStringList{QStringLiteral("Read"), QStringLiteral("Grep"), QStringLiteral("Bash")}));
    form->toggleTool(QStringLiteral("Read"));
    EXPECT_EQ(form->draft().tools, (QStringList{QStringLiteral("Grep"), QStringLiteral("Bash")}));
    const QVariantList chips = form->toolChips();
    // There is a chip for each of the four tools, on or off, so index 0 is Read and index 3 is
    // Bash. The check is fatal because the lines below index the list.
    ASSERT_EQ(chips.size(), 4);
    EXPECT_EQ(chips[0].toMap().value(QStringLiteral("name")), QStringLiteral("Read"));
    EXPECT_FALSE(chips[0].toMap().value(QStringLiteral("on")).toBool());
    EXPECT_TRUE(chips[3].toMap().value(QStringLiteral("on")).toBool());
}

TEST_F(CommunitySubmitModelTest, TheCounterCountsTheNormalisedInstructions) {
    auto form = make();
    // Trimmed and with CR LF as one line feed this is "ab\ncd", 2 + 1 + 2 = 5.
    form->setInstructions(QStringLiteral("\n\n  ab\r\ncd  \n\n"));
    EXPECT_EQ(form->counterText(), QStringLiteral("5 / 8000"));
    EXPECT_TRUE(form->counterDanger()) << "too short";
    form->setInstructions(QStringLiteral("\r\n ") + instructions + QStringLiteral("\r\n\r\n"));
    // size() counts code units, which equals the number of scalars here only because the
    // instructions are plain ASCII.
    EXPECT_EQ(form->counterText(), QString::number(instructions.size()) + QStringLiteral(" / 8000"));
    EXPECT_FALSE(form->counterDanger());
}

TEST_F(CommunitySubmitModelTest, TheHomePathIsShownAndSentFromTilde) {
    const QString home = service.home.path();
    // Overwrites the fixture's charter and must come before ready(), since the form reads the file
    // when it is made.
    service.home.write(QStringLiteral(".claude/agents/moth.md"),
                       charter + "Your ledger is " + home.toUtf8() + "/.claude/agent-memory/moth/ledger.md.\n");
    auto form = ready();
    EXPECT_TRUE(form->instructions().endsWith(QStringLiteral("Your ledger is ~/.claude/agent-memory/moth/ledger.md.")))
        << form->instructions().toStdString();
    form->send();
    ASSERT_TRUE(waitUntil([&] { return form->sent(); }));
    ASSERT_EQ(sends().size(), 1);
    // The path was already replaced in the form, so the person sees the same text that is sent,
    // and the real home folder stays out of the request.
    EXPECT_FALSE(sends().first().body.contains(home.toUtf8()));
    EXPECT_TRUE(sends().first().body.contains("~/.claude/agent-memory/moth/ledger.md"));
}

TEST_F(CommunitySubmitModelTest, ADoublePressSendsOnceAndCancelLetsTheSubmissionArrive) {
    auto form = ready();
    form->send();
    form->send();
    EXPECT_EQ(form->submitTitle(), QStringLiteral("Sending"));
    EXPECT_FALSE(form->canSubmit());
    // Full opacity although canSubmit() is false: 0.45 is for a form that can't be sent, not for
    // one on its way.
    EXPECT_EQ(form->submitOpacity(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return form->sent(); }));
    EXPECT_EQ(sends().size(), 1);

    // Forgets the first send, so the count at the end covers only the second. The new route
    // answers with s10, so the wait below can't be met by the s9 from before.
    service.server.clearRequests();
    service.server.route("POST", QStringLiteral("/v1/agents/submissions"),
                         FakeResponse::json(201, R"({"id":"s10","status":"pending"})"));
    auto leaving = ready();
    bool closed = false;
    leaving->onClose = [&] { closed = true; };
    leaving->send();
    leaving->close();
    EXPECT_TRUE(closed);
    leaving.reset(); // the presenter lets the form go while the submission is on its way
    // The answer arrives with the form already gone, so the running send must not touch the form,
    // and the link has to be recorded by the service.
    ASSERT_TRUE(waitUntil([&] { return service.service->links().value(QStringLiteral("moth")) == "s10"; }));
    EXPECT_EQ(sends().size(), 1);
}

// ---- The update page

class CommunityUpdateModelTest : public ::testing::Test {
protected:
    static Json libraryMember(qint64 version) {
        Json member = memberJson(QStringLiteral("moth"), QStringLiteral("Lark"));
        member["agentVersion"] = version;
        return member;
    }

    // Builds only the record and writes no file: a test that wants something to compare with calls
    // installed() as well. The charter path follows name while the persona stays the same, which
    // the moth-copy case relies on.
    TeamMember hired(const QString &name = QStringLiteral("moth"), std::optional<QString> model = std::nullopt) {
        TeamMember member;
        member.name = name;
        member.model = model;
        member.charterURL = home.file(QStringLiteral(".claude/agents/") + name + QStringLiteral(".md"));
        member.persona = TeamMember::Persona{QStringLiteral("Lark"), QStringLiteral("community-moth"), std::nullopt,
                                             QStringLiteral("moth"), 2};
        return member;
    }
    // Takes the text from the same installer and catalog as the model under test, so the expected
    // side follows a change of the format. It needs moth to be in the library.
    QString newText(CrewInstaller::Model model = CrewInstaller::Model::opus) {
        return installer.agentText(library.catalog()->member(QStringLiteral("moth"))->crewRole(), model);
    }
    void installed(const QString &text, const QString &name = QStringLiteral("moth")) {
        home.write(QStringLiteral(".claude/agents/") + name + QStringLiteral(".md"), text.toUtf8());
    }

    // installer takes its paths from home, so home has to be declared first.
    TempHome home;
    CrewInstaller installer{home.path(), home.file(QStringLiteral("support")), jsonField};
    HeldLibrary library{Json::array({libraryMember(3)})};
};

TEST_F(CommunityUpdateModelTest, OneLineChangedInTheMiddleFoldsWithGaps) {
    QStringList lines = LineDiff::split(newText());
    // More than 12 lines leave something to fold on both sides: with 13 the middle is index 6,
    // with 6 lines before it and 6 after, of which 2 on each side stay as context.
    ASSERT_GT(lines.size(), 12);
    const qsizetype middle = lines.size() / 2;
    const QString kept = lines[middle];
    lines[middle] = QStringLiteral("an older line");
    installed(lines.join(u'\n') + u'\n');
    CommunityUpdateModel model(hired(), installer, library.catalog());
    // Added lines come from the library's new text, removed ones from the file on disk, so one
    // replaced line counts once on either side.
    EXPECT_EQ(model.addedText(), QStringLiteral("+1"));
    EXPECT_EQ(model.removedText(), QStringLiteral("\u22121"));
    QStringList kinds;
    for (const auto &row : model.rows()->rows())
        kinds.append(row.kind);
    EXPECT_EQ(kinds, (QStringList{"gap", "same", "same", "removed", "added", "same", "same", "gap"}));
    EXPECT_EQ(model.rows()->rows()[3].text, QStringLiteral("an older line"));
    EXPECT_EQ(model.rows()->rows()[3].marker, QStringLiteral("\u2212"));
    EXPECT_EQ(model.rows()->rows()[3].markerName, QStringLiteral("Removed"));
    EXPECT_EQ(model.rows()->rows()[4].text, kept.isEmpty() ? QStringLiteral(" ") : kept);
    EXPECT_EQ(model.rows()->rows()[4].markerName, QStringLiteral("Added"));
    EXPECT_EQ(model.rows()->rows()[0].text, QStringLiteral("\u22ef"));

    QStringList first = LineDiff::split(newText());
    // With nothing before the change there is nothing to fold, so the rows begin with the removed
    // line and no gap.
    first[0] = QStringLiteral("changed first line");
    installed(first.join(u'\n') + u'\n');
    CommunityUpdateModel top(hired(), installer, library.catalog());
    ASSERT_FALSE(top.rows()->rows().isEmpty());
    EXPECT_EQ(top.rows()->rows().first().kind, QStringLiteral("removed"));
}

TEST_F(CommunityUpdateModelTest, TheSameTextShowsNothingChangedAndStillUpdates) {
    installed(newText());
    CommunityUpdateModel model(hired(), installer, library.catalog());
    EXPECT_EQ(model.addedText(), QStringLiteral("+0"));
    EXPECT_EQ(model.removedText(), QStringLiteral("\u22120"));
    EXPECT_EQ(model.rows()->count(), 0);
    EXPECT_EQ(model.newText(), newText());
    EXPECT_EQ(model.title(), QStringLiteral("Lark, version 3"));
    EXPECT_EQ(model.updateTitle(), QStringLiteral("Update Lark"));
    EXPECT_EQ(model.byline(), QStringLiteral("by Ada"));
    EXPECT_EQ(model.note(), QStringLiteral("Here's what changes in Lark’s charter. Your file changes only when you "
                                           "press Update."));
    // onChange has to come before onClose. An update with no difference in the text still runs,
    // and it leaves the baseline file that the last check looks for.
    QStringList order;
    model.onChange = [&] { order.append(QStringLiteral("change")); };
    model.onClose = [&] { order.append(QStringLiteral("close")); };
    model.apply();
    EXPECT_EQ(order, (QStringList{QStringLiteral("change"), QStringLiteral("close")}));
    EXPECT_EQ(model.failure(), QString());
    EXPECT_TRUE(QFile::exists(installer.baselineFile(QStringLiteral("moth"))));
}

TEST_F(CommunityUpdateModelTest, AnUnknownModelIsComparedAsOpus) {
    // haiku is treated like no model at all and becomes opus, while sonnet and inherit are kept.
    // No file is installed during the loop, as newText() does not depend on one.
    for (const auto &[given, expected] : QList<std::pair<std::optional<QString>, CrewInstaller::Model>>{
             {std::nullopt, CrewInstaller::Model::opus},
             {QStringLiteral("haiku"), CrewInstaller::Model::opus},
             {QStringLiteral("sonnet"), CrewInstaller::Model::sonnet},
             {QStringLiteral("inherit"), CrewInstaller::Model::inherit}}) {
        CommunityUpdateModel model(hired(QStringLiteral("moth"), given), installer, library.catalog());
        EXPECT_EQ(model.model(), expected);
        EXPECT_EQ(model.newText(), newText(expected));
    }
    // An empty file has no lines, so each line of the new text counts as added.
    installed(QString());
    CommunityUpdateModel unread(hired(), installer, library.catalog());
    EXPECT_EQ(unread.addedText(), QStringLiteral("+") + QString::number(LineDiff::split(newText()).size()));
}

TEST_F(CommunityUpdateModelTest, TitlesAndNotesFollowTheLibrary) {
    TeamMember plain = hired(QStringLiteral("code-reviewer"));
    // Without a persona the title is made from the member's name, code-reviewer giving "Code
    // reviewer", and no library member is found for a preview.
    plain.persona.reset();
    CommunityUpdateModel unnamed(plain, installer, library.catalog());
    EXPECT_EQ(unnamed.title(), QStringLiteral("Code reviewer"));
    EXPECT_FALSE(unnamed.hasPreview());
    EXPECT_EQ(unnamed.note(), QStringLiteral("No longer in the library. Your copy stays as it is, and keeps working."));

    // The member is in this library, but a stale one gives no preview. The note then says the
    // library can't be reached, not that the agent has left it.
    HeldLibrary stale(Json::array({libraryMember(3)}), true);
    CommunityUpdateModel old(hired(), installer, stale.catalog());
    EXPECT_EQ(old.title(), QStringLiteral("Lark"));
    EXPECT_FALSE(old.hasPreview());
    EXPECT_EQ(old.note(), QStringLiteral("The community library can’t be reached right now. Your copy stays as it is, "
                                         "and keeps working."));

    CommunityUpdateModel none(hired(), installer, nullptr);
    EXPECT_EQ(none.note(), QStringLiteral("No longer in the library. Your copy stays as it is, and keeps working."));
    int closes = 0;
    none.onClose = [&] { ++closes; };
    // With no preview apply() does nothing and does not close the page: the count of 1 comes from
    // close() alone.
    none.apply();
    none.close();
    EXPECT_EQ(closes, 1);
}

TEST_F(CommunityUpdateModelTest, OnlyTheInstalledFileItselfIsRewritten) {
    installed(QStringLiteral("old text\n"));
    TeamMember linked = hired();
    linked.charterURL = home.file(QStringLiteral("elsewhere/link.md"));
    home.mkdir(QStringLiteral("elsewhere"));
    // The charter path is a link in another folder that leads to moth.md. writesSameFile() has to
    // follow it, as the two paths compared as text would differ.
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral(".claude/agents/moth.md")), linked.charterURL));
    CommunityUpdateModel through(linked, installer, library.catalog());
    EXPECT_TRUE(through.writesSameFile(*through.libraryMember()));

    // The file carries the crew mark, so the refusal below can't be put down to a foreign file. It
    // comes from the paths: the library member would be written to moth.md, while this record
    // stands for moth-copy.md.
    installed(QStringLiteral("---\ntarnwick-crew: true\n---\nmine\n"), QStringLiteral("moth-copy"));
    CommunityUpdateModel other(hired(QStringLiteral("moth-copy")), installer, library.catalog());
    bool changed = false;
    other.onChange = [&] { changed = true; };
    other.apply();
    EXPECT_FALSE(changed);
    EXPECT_EQ(other.failure(), QStringLiteral("This update would write a different file from "
                                              "~/.claude/agents/moth-copy.md, so it was not applied."));
    EXPECT_EQ(home.read(QStringLiteral(".claude/agents/moth.md")), "old text\n");

    // An agent file that is not the crew's is refused by the installer.
    CommunityUpdateModel mine(hired(), installer, library.catalog());
    // The paths agree this time, so apply() gets as far as the installer. "old text" has no front
    // matter and so no crew mark, and the installer's own text becomes the failure.
    mine.apply();
    EXPECT_EQ(mine.failure(), CrewInstaller::Failure(CrewInstaller::Failure::Kind::nameTaken, "moth").text());
    EXPECT_EQ(home.read(QStringLiteral(".claude/agents/moth.md")), "old text\n");
}

TEST(CommunityDiffRows, EachKindHasItsMarkerAndName) {
    using Kind = LineDiff::Line::Kind;
    // An empty line becomes one space, and a gap gets its dots although its text is empty. Markup
    // in a line is passed on as it stands, without escaping.
    EXPECT_EQ(CommunityDiffRows::diffRow({Kind::added, "a"}), (CommunityDiffRows::Row{"added", "+", "Added", "a"}));
    EXPECT_EQ(CommunityDiffRows::diffRow({Kind::removed, ""}),
              (CommunityDiffRows::Row{"removed", "\u2212", "Removed", " "}));
    EXPECT_EQ(CommunityDiffRows::diffRow({Kind::same, "<b>x</b>"}),
              (CommunityDiffRows::Row{"same", " ", "", "<b>x</b>"}));
    EXPECT_EQ(CommunityDiffRows::diffRow({Kind::gap, ""}), (CommunityDiffRows::Row{"gap", " ", "", "\u22ef"}));
}

} // namespace
