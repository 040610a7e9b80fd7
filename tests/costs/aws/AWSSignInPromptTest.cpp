// Reading what `aws sso login --no-browser` prints: the page it names, when it is opened, and the addresses that
// are never opened.
#include "costs/aws/AWSSignInPrompt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <optional>
#include <vector>

using namespace tarnwick;
using namespace std::chrono_literals;

namespace {

using Page = AWSSignInPrompt::Page;

const QByteArray firstPart = "Browser will not be automatically opened.\n"
                             "Please visit the following URL:\n"
                             "\n"
                             "https://device.sso.eu-west-1.amazonaws.com/\n";
const QByteArray codePart = "\n"
                            "Then enter the code:\n"
                            "\n"
                            "QRST-WXYZ\n";
const QByteArray completePart = "\n"
                                "Alternatively, you may visit the following URL which will autofill the code upon "
                                "loading:\n"
                                "https://device.sso.eu-west-1.amazonaws.com/?user_code=QRST-WXYZ\n";
// The AWS CLI 2.9's whole prompt.
const QByteArray wholePrompt = firstPart + codePart + completePart;

const QUrl firstAddress(QStringLiteral("https://device.sso.eu-west-1.amazonaws.com/"));
const QUrl completeAddress(QStringLiteral("https://device.sso.eu-west-1.amazonaws.com/?user_code=QRST-WXYZ"));

// A prompt that never settles on its own within a test, recording what it opens.
struct Recorder {
    explicit Recorder(std::chrono::milliseconds settle = 1h)
        : prompt([this](const Page &page) { opened.push_back(page); }, settle) {}
    std::vector<Page> opened;
    AWSSignInPrompt prompt;
};

struct ReadCase {
    const char *name;
    QByteArray output;
    std::optional<Page> page;
    bool whole;
};

} // namespace

TEST(AWSSignInPrompt, ThePageTheOutputNames) {
    QByteArray replaced = wholePrompt;
    replaced.replace("https://device.sso.eu-west-1.amazonaws.com/?user_code=QRST-WXYZ", "http://evil.example/");
    QByteArray oddCode = firstPart + codePart;
    oddCode.replace("QRST-WXYZ", "<b>QRST</b>");
    QByteArray crlf = wholePrompt;
    crlf.replace("\n", "\r\n");
    const std::vector<ReadCase> cases = {
        {"the whole prompt", wholePrompt, Page{completeAddress, {}}, true},
        {"carriage returns", crlf, Page{completeAddress, {}}, true},
        {"the first address alone", firstPart, Page{firstAddress, {}}, false},
        {"an address and a code", firstPart + codePart, Page{firstAddress, QStringLiteral("QRST-WXYZ")}, false},
        {"a code that is not one", oddCode, Page{firstAddress, {}}, false},
        {"a refused address that carries the code", replaced, std::nullopt, true},
        {"a line not yet ended", firstPart.chopped(1), std::nullopt, false},
        {"a heading with nothing after it", "Please visit the following URL:\n\n", std::nullopt, false},
        {"an address under no heading", "https://device.sso.eu-west-1.amazonaws.com/\n", std::nullopt, false},
        {"something else", "Successfully logged into Start URL: https://corp.awsapps.com/start\n", std::nullopt, false},
        {"nothing", {}, std::nullopt, false},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        recorder.prompt.read(c.output);
        EXPECT_EQ(recorder.prompt.page(), c.page);
        EXPECT_EQ(recorder.prompt.isWhole(), c.whole);
    }
}

TEST(AWSSignInPrompt, OnlyOnePlainHttpsAddressWithAHostIsTaken) {
    const std::vector<std::pair<const char *, bool>> cases = {
        {"https://device.sso.us-east-1.amazonaws.com/", true},
        {"https://oidc.us-east-1.amazonaws.com/authorize?response_type=code&state=a%20b", true},
        {"HTTPS://device.sso.us-east-1.amazonaws.com/", true},
        {"http://device.sso.us-east-1.amazonaws.com/", false},
        {"https:///path", false},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"tarnwick://auth/callback", false},
        {"javascript:alert(1)", false},
        {"mailto:me@example.com", false},
        {"device.sso.us-east-1.amazonaws.com", false},
        {"https://device.sso.us-east-1.amazonaws.com/ now", false},
        {"https://device.sso.us-east-1.amazonaws.com/\t", false},
        {"https://bücher.example/", false},
        {"", false},
    };
    for (const auto &[text, taken] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AWSSignInPrompt::address(QString::fromUtf8(text)).has_value(), taken);
    }
}

TEST(AWSSignInPrompt, TheWholePromptOpensAtOnceHoweverItIsCut) {
    for (qsizetype size = 1; size <= wholePrompt.size(); ++size) {
        SCOPED_TRACE(size);
        Recorder recorder;
        for (qsizetype start = 0; start < wholePrompt.size(); start += size) {
            EXPECT_TRUE(recorder.opened.empty());
            recorder.prompt.read(wholePrompt.mid(start, size));
        }
        EXPECT_EQ(recorder.opened, (std::vector<Page>{Page{completeAddress, {}}}));
        EXPECT_TRUE(recorder.prompt.isDone());
        recorder.prompt.read(wholePrompt);
        EXPECT_EQ(recorder.opened.size(), 1u) << "once per run";
    }
}

TEST(AWSSignInPrompt, AFirstAddressWaitsForTheRestThenOpensAlone) {
    {
        Recorder recorder;
        recorder.prompt.read(firstPart);
        QCoreApplication::processEvents();
        EXPECT_TRUE(recorder.opened.empty()) << "the code and its address may follow";
        recorder.prompt.read(codePart + completePart);
        EXPECT_EQ(recorder.opened, (std::vector<Page>{Page{completeAddress, {}}}));
    }
    {
        Recorder recorder(0ms);
        recorder.prompt.read(firstPart);
        recorder.prompt.read(codePart);
        ASSERT_TRUE(QTest::qWaitFor([&recorder] { return !recorder.opened.empty(); }, 10000));
        EXPECT_EQ(recorder.opened, (std::vector<Page>{Page{firstAddress, QStringLiteral("QRST-WXYZ")}}));
        recorder.prompt.read(completePart);
        EXPECT_EQ(recorder.opened.size(), 1u);
    }
}

TEST(AWSSignInPrompt, NothingOpensOnceTheRunIsOver) {
    Recorder recorder(0ms);
    recorder.prompt.read(firstPart);
    recorder.prompt.finish();
    QCoreApplication::processEvents();
    recorder.prompt.read(codePart + completePart);
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.opened.empty());
    EXPECT_TRUE(recorder.prompt.isDone());
}

TEST(AWSSignInPrompt, OutputPastTheCapIsNotRead) {
    Recorder recorder;
    recorder.prompt.read(QByteArray(AWSSignInPrompt::readCap - 10, 'x') + "\n");
    recorder.prompt.read(wholePrompt);
    EXPECT_TRUE(recorder.opened.empty());
    EXPECT_EQ(recorder.prompt.page(), std::nullopt);
}
