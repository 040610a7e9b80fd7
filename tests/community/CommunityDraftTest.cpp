/*
 * Pins down the rules an agent draft must meet before it is shared: which text each field reports,
 * how the draft becomes a request body, and how a draft is filled from an agent file. The rule
 * tests start from one valid draft, change it through a lambda and compare the whole problem map.
 * The later tests call the static helpers directly, for instance for normalising, front matter and
 * tool lists. Lengths count Unicode scalars, not UTF-16 code units. One test lets two threads race
 * for the first use of the shared name set and pattern.
 */
#include "community/CommunityDraft.h"
#include "crew/engine/CrewRole.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unicode/regex.h>

#include <barrier>
#include <functional>
#include <ostream>
#include <thread>

using tarnwick::CommunityDraft;
using tarnwick::CrewRole;
using Field = CommunityDraft::Field;

namespace tarnwick {

// Readable failures: the fields with their texts.
void PrintTo(const QMap<CommunityDraft::Field, QString> &problems, std::ostream *out) {
    *out << "{";
    // googletest finds this printer by argument-dependent lookup: the map's Field type brings in
    // namespace tarnwick, so the function has to live there. In the unnamed namespace below it
    // would not be found.
    for (auto it = problems.begin(); it != problems.end(); ++it) {
        *out << " " << CommunityDraft::fieldText(it.key()).toStdString() << ": \"" << it.value().toStdString() << "\"";
    }
    *out << " }";
}

} // namespace tarnwick

namespace {

QString repeated(const QString &piece, qsizetype times) {
    return piece.repeated(times);
}

// One scalar stored as a surrogate pair, so size() is 2 while the draft must count 1.
const QString turnedAe = QString::fromUcs4(U"\U0001DF00"); // a Latin letter outside the Basic Multilingual Plane

// The base for the single-field cases. Credit and replaces keep their defaults, as both may be
// absent. A new required field has to be filled here too, or the cases that expect an empty map
// will fail.
CommunityDraft validDraft() {
    CommunityDraft draft;
    draft.name = "Moth";
    draft.job = "Reads the code at night.";
    draft.instructions = repeated("x", 250);
    draft.tools = {"Read", "Grep"};
    draft.licence = true;
    return draft;
}

struct ProblemCase {
    const char *label;
    std::function<void(CommunityDraft &)> change;
    Field field;
    std::optional<QString> text; // none: the draft may be sent
};

// Each case changes a draft of its own, so nothing leaks into the next. libraryNames holds slugs
// such as night-moth, the form in which taken names are compared.
void expectProblems(const std::vector<ProblemCase> &cases, const QSet<QString> &libraryNames = {}) {
    for (const ProblemCase &c : cases) {
        SCOPED_TRACE(c.label);
        CommunityDraft draft = validDraft();
        c.change(draft);
        QMap<Field, QString> expected;
        if (c.text) {
            expected.insert(c.field, *c.text);
        }
        // Comparing the whole map also catches a problem that turns up in a field the case never
        // touched.
        EXPECT_EQ(draft.problems(libraryNames), expected);
    }
}

const QString lengthText = QStringLiteral("2 to 40 characters.");
const QString patternText = QStringLiteral("Latin letters, digits, spaces, - \u2019 and . only.");
const QString crewText = QStringLiteral("That name belongs to the crew.");
const QString invisibleText =
    QStringLiteral("Has invisible characters (zero-width, direction marks or similar). Remove them.");

TEST(CommunityDraft, AValidDraftHasNoProblems) {
    EXPECT_TRUE(validDraft().problems({}).isEmpty());
}

TEST(CommunityDraft, AnEmptyDraftNamesEveryFieldButTheCredit) {
    // Credit is missing because a blank one is allowed. The empty name gives the length text
    // although the name pattern refuses an empty text as well, so length is decided first.
    const QMap<Field, QString> expected = {
        {Field::name, lengthText},
        {Field::job, "10 to 160 characters, on one line."},
        {Field::instructions, "At least 200 characters. 0 so far."},
        {Field::tools, "Pick at least one."},
        {Field::licence, "Tick this to share."},
    };
    EXPECT_EQ(CommunityDraft().problems({}), expected);
}

// The cases also fix which text wins when two rules are broken. Forty letters and a line feed make
// 41 scalars and break the pattern too, yet the length text shows. Only spaces and tabs are
// trimmed, so "M\n" keeps its line feed, counts 2 and fails on the pattern. Crew and library names
// are compared as slugs: "Night  Moth" with two spaces still clashes with night-moth.
TEST(CommunityDraft, NameRules) {
    // The returned lambda holds its own copy of the text, since it runs after this call has ended;
    // a reference would dangle.
    auto name = [](QString text) { return [text](CommunityDraft &d) { d.name = text; }; };
    expectProblems(
        {
            {"2 scalars", name("Mo"), Field::name, {}},
            {"40 scalars", name(repeated("m", 40)), Field::name, {}},
            {"1 scalar", name("M"), Field::name, lengthText},
            {"41 scalars", name(repeated("m", 41)), Field::name, lengthText},
            {"spaces and tabs around do not count", name(" \t M \t"), Field::name, lengthText},
            {"spaces and tabs around a good name", name("\t Moth  "), Field::name, {}},
            {"a line feed is not trimmed", name("M\n"), Field::name, patternText},
            {"40 letters and a line feed", name(repeated("m", 40) + "\n"), Field::name, lengthText},
            {"40 scalars in 79 code units", name("m" + repeated(turnedAe, 39)), Field::name, {}},
            {"Wren", name("Wren"), Field::name, crewText},
            {"old tom", name("old tom"), Field::name, crewText},
            {"Old-Tom", name("Old-Tom"), Field::name, crewText},
            {"Chief of Staff", name("Chief of Staff"), Field::name, crewText},
            {"a built-in id", name("Bug catcher"), Field::name, crewText},
            {"a house name", name("Aurelia"), Field::name, crewText},
            {"an accented Latin letter", name("S\u00f8ren"), Field::name, {}},
            {"the typographic apostrophe", name("O\u2019Neil"), Field::name, patternText},
            {"the ASCII apostrophe", name("O'Neil"), Field::name, {}},
            {"full stop, hyphen and digits", name("R.J. Moth-2"), Field::name, {}},
            {"another script", name("\u041c\u043e\u0442"), Field::name, patternText},
            {"an underscore", name("Moth_2"), Field::name, patternText},
            {"two accented letters", name("\u00f8\u00e9"), Field::name, "Needs at least one plain letter or digit."},
            {"a library name", name("Night  Moth"), Field::name, "Someone in the library has that name."},
            {"an invisible character", name("Mo\u200bth"), Field::name, invisibleText},
        },
        {"night-moth"});
}

// The job is checked as typed, without the normalising the instructions get: U+0085, which
// normalized() would drop, counts as a line break here. A trailing line feed is refused because
// trimming takes only spaces and tabs. " 012345678\t" loses one at each end and is left with 9.
TEST(CommunityDraft, JobRules) {
    auto job = [](QString text) { return [text](CommunityDraft &d) { d.job = text; }; };
    const QString text = QStringLiteral("10 to 160 characters, on one line.");
    expectProblems({
        {"10 scalars", job("0123456789"), Field::job, {}},
        {"9 scalars", job(" 012345678\t"), Field::job, text},
        {"160 scalars", job(repeated("j", 160)), Field::job, {}},
        {"160 scalars in 320 code units", job(repeated(turnedAe, 160)), Field::job, {}},
        {"161 scalars", job(repeated("j", 161)), Field::job, text},
        {"a line feed", job("Reads the\ncode"), Field::job, text},
        {"a trailing line feed", job("Reads the code\n"), Field::job, text},
        {"a line separator", job("Reads the\u2028code"), Field::job, text},
        {"a next line", job("Reads the\u0085code"), Field::job, text},
        {"a variation selector", job("Reads the code \u2764\ufe0f"), Field::job, invisibleText},
    });
}

// Lengths are taken after normalising and trimming, and here line feeds at the ends are trimmed
// too. Each "i\r\n" counts 2, so 99 of them and "ii" make 198 + 2 = 200. The invisible rule comes
// before the length: "short" with a zero-width space is far below 200 but gets the invisible text.
TEST(CommunityDraft, InstructionsRules) {
    auto instructions = [](QString text) { return [text](CommunityDraft &d) { d.instructions = text; }; };
    expectProblems({
        {"199 after trimming", instructions("\n\n  " + repeated("i", 199) + " \n"), Field::instructions,
         "At least 200 characters. 199 so far."},
        {"199 after normalising", instructions(repeated("i", 199) + QChar(0) + "\r"), Field::instructions,
         "At least 200 characters. 199 so far."},
        {"200", instructions(repeated("i", 200)), Field::instructions, {}},
        {"200 with CR LF counted once", instructions(repeated("i\r\n", 99) + "ii"), Field::instructions, {}},
        {"199 with CR LF counted once", instructions(repeated("i\r\n", 99) + "i"), Field::instructions,
         "At least 200 characters. 199 so far."},
        {"8000", instructions(repeated("i", 8000)), Field::instructions, {}},
        {"8001", instructions(repeated("i", 8001)), Field::instructions, "At most 8000 characters. 8001 now."},
        {"8001 scalars outside the BMP", instructions(repeated(turnedAe, 8001)), Field::instructions,
         "At most 8000 characters. 8001 now."},
        {"a zero-width space in the leading white space", instructions(" \u200b\n" + repeated("i", 250)),
         Field::instructions, invisibleText},
        {"the invisible text replaces a length text", instructions("short\u200b"), Field::instructions, invisibleText},
    });
}

// A tool outside the four makes the whole list fail, even next to Read, and names are
// case-sensitive. A duplicate passes, as body() lists each tool once.
TEST(CommunityDraft, ToolsRules) {
    auto tools = [](QStringList list) { return [list](CommunityDraft &d) { d.tools = list; }; };
    const QString text = QStringLiteral("Pick at least one.");
    expectProblems({
        {"Read and Write", tools({"Read", "Write"}), Field::tools, text},
        {"none", tools({}), Field::tools, text},
        {"read", tools({"read"}), Field::tools, text},
        {"all four", tools({"Bash", "Glob", "Grep", "Read"}), Field::tools, {}},
        {"a duplicate", tools({"Bash", "Read", "Bash"}), Field::tools, {}},
    });
}

// White space alone counts as blank and passes, while " A " is trimmed to one character and falls
// under the minimum of 2. The tag character case has 4 scalars, so only the invisible rule can
// refuse it.
TEST(CommunityDraft, CreditAndLicenceRules) {
    auto credit = [](QString text) { return [text](CommunityDraft &d) { d.credit = text; }; };
    const QString text = QStringLiteral("2 to 60 characters on one line, or leave it blank.");
    expectProblems({
        {"blank", credit(""), Field::credit, {}},
        {"spaces only", credit("  \t "), Field::credit, {}},
        {"one letter", credit(" A "), Field::credit, text},
        {"two letters", credit("Al"), Field::credit, {}},
        {"60", credit(repeated("c", 60)), Field::credit, {}},
        {"61", credit(repeated("c", 61)), Field::credit, text},
        {"a line break", credit("Ada\nLovelace"), Field::credit, text},
        {"a tag character", credit(QString::fromUcs4(U"Ada\U000E0041")), Field::credit, invisibleText},
        {"licence off", [](CommunityDraft &d) { d.licence = false; }, Field::licence, "Tick this to share."},
    });
}

TEST(CommunityDraft, FieldsHaveTheBodysKeysAsRawValues) {
    const QStringList raw = {"name", "job", "instructions", "tools", "credit", "licence"};
    ASSERT_EQ(CommunityDraft::allFields().size(), raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const Field field = CommunityDraft::allFields().at(i);
        EXPECT_EQ(CommunityDraft::fieldText(field), raw.at(i));
        EXPECT_EQ(CommunityDraft::fieldFromText(raw.at(i)), field);
    }
    // Lookup is case-sensitive. "replaces" is a key of the body too, but has no Field, so no
    // problem can be reported on it.
    EXPECT_EQ(CommunityDraft::fieldFromText("Name"), std::nullopt);
    EXPECT_EQ(CommunityDraft::fieldFromText("replaces"), std::nullopt);
}

// Unlike the fields of a draft, a request may contain joiners: the family emoji is three people
// and two U+200D, 5 scalars, so five more characters reach 10 and four stop at 9.
TEST(CommunityDraft, RequestRules) {
    const QString short_ = QStringLiteral("A little more, please: at least 10 characters.");
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467"); // five scalars
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"0123456789", std::nullopt},       {"\n  0123456789 \t\n", std::nullopt},
        {" 012345678\n", short_},           {"", short_},
        {repeated("r", 500), std::nullopt}, {repeated("r", 501), QStringLiteral("At most 500 characters. 501 now.")},
        {family + "12345", std::nullopt},   {family + "1234", short_},
    };
    for (const auto &[text, problem] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(CommunityDraft::requestProblem(text), problem);
    }
}

// body() cleans the draft but does not judge it: with the licence off it still names Apache-2.0,
// so problems() has to be consulted before anything is sent.
TEST(CommunityDraft, TheBodyIsTrimmedAndListsTheToolsInTheLibrarysOrder) {
    CommunityDraft draft = validDraft();
    draft.name = " Moth\t";
    draft.job = "  Reads the code at night. ";
    // Normalising turns both CR LF into LF and drops the zero character; trimming then takes the
    // white space at the ends. The zero is added as a QChar because inside a plain literal it
    // would end the string.
    draft.instructions = "\r\n  You are Moth.\r\nBe kind." + QString(QChar(0)) + "\n\n";
    draft.tools = {"Bash", "Read", "Bash"};
    draft.credit = "   ";
    draft.licence = false;
    const tarnwick::AgentSubmissionBody body = draft.body();
    EXPECT_EQ(body.name, "Moth");
    EXPECT_EQ(body.job, "Reads the code at night.");
    EXPECT_EQ(body.instructions, "You are Moth.\nBe kind.");
    EXPECT_EQ(body.tools, QStringList({"Read", "Bash"}));
    EXPECT_EQ(body.credit, std::nullopt);
    EXPECT_EQ(body.licence, "Apache-2.0");
    EXPECT_EQ(body.replaces, std::nullopt);

    // Parsing first makes the comparison independent of key order and spacing. A missing credit is
    // written as null, while a missing replaces has no key at all.
    const nlohmann::json json = nlohmann::json::parse(body.encoded().toStdString());
    const nlohmann::json expected = {
        {"name", "Moth"},
        {"job", "Reads the code at night."},
        {"instructions", "You are Moth.\nBe kind."},
        {"tools", {"Read", "Bash"}},
        {"credit", nullptr},
        {"licence", "Apache-2.0"},
    };
    EXPECT_EQ(json, expected);

    draft.credit = " Ada ";
    draft.replaces = "moth";
    const nlohmann::json updating = nlohmann::json::parse(draft.body().encoded().toStdString());
    EXPECT_EQ(updating.at("credit"), "Ada");
    EXPECT_EQ(updating.at("replaces"), "moth");
}

TEST(CommunityDraft, NormalisingDropsControlsButTabAndLineFeed) {
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // CR LF becomes LF and a lone CR disappears, joining b and c. That differs from
    // bodyAfterFrontMatter(), where a lone CR ends a line.
    EXPECT_EQ(CommunityDraft::normalized("a\r\nb\rc" + QString(QChar(0)) + "d\te"), "a\nbcd\te");
    // The zero-width space and U+2028 are not control characters and stay in, so refusing them is
    // left to the checks in problems().
    EXPECT_EQ(CommunityDraft::normalized("\u0085\u001b\u007f\u009f\r\r\n" + emoji + "\u200b\u2028"),
              "\n" + emoji + "\u200b\u2028");
    EXPECT_EQ(CommunityDraft::normalized(""), "");
}

TEST(CommunityDraft, InvisibleCharacters) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"", false},
        {"plain text", false},
        {"\u00e9\t\n", false},
        {QString::fromUcs4(U"\U0001F600"), false},
        {"\u200b", true},
        {"a\u200db", true},
        {"\u200e", true},
        {"\u202e", true},
        {QString(QChar(0xfeff)), true},
        {"\u00ad", true},
        {"\u180e", true},
        {"\ufe00", true},
        {"\ufe0f", true},
        {QString::fromUcs4(U"\U000E0041"), true},
        {QString::fromUcs4(U"\U000E007F"), true},
        {QString::fromUcs4(U"\U000E0100"), true},
        {QString::fromUcs4(U"\U000E01EF"), true},
    };
    for (const auto &[text, invisible] : cases) {
        // The invisible characters can't be read in a failure message, so the trace gives the
        // first scalar in hexadecimal. An empty text has no first scalar, hence the 0.
        SCOPED_TRACE(QString::number(text.isEmpty() ? 0 : text.toUcs4().first(), 16).toStdString());
        EXPECT_EQ(CommunityDraft::hasInvisibleCharacters(text), invisible);
    }
}

// A paragraph goes when its first words, after any leading white space, are a known prefix. It
// then goes whole, with the sentence about Moth that follows the prefix.
TEST(CommunityDraft, HouseRuleParagraphsGoOnlyWhenTheyBeginWithAPrefix) {
    const QString charter = "You are Moth.\n\n"
                            "Keep to your lane. Moth reads at night.\n\n"
                            "A paragraph that says Keep to your lane. in its middle\n\n"
                            "\n \tYour notebook stays small, after blank lines\n\n"
                            "The end.";
    EXPECT_EQ(CommunityDraft::removingHouseRules(charter),
              "You are Moth.\n\nA paragraph that says Keep to your lane. in its middle\n\nThe end.");

    // Every paragraph the crew engine adds, whatever the role's tools, goes.
    for (const CrewRole &role : CrewRole::catalog()) {
        SCOPED_TRACE(role.id.toStdString());
        // This holds only if each paragraph of houseRules() begins with a prefix that
        // removingHouseRules() knows, and no paragraph of a role's own instructions does. A rule
        // with a new beginning, added to the crew engine alone, fails here.
        EXPECT_EQ(CommunityDraft::removingHouseRules(role.instructions + "\n\n" + role.houseRules()),
                  role.instructions);
    }
}

// Only a fence on the first line opens a front matter, and the next one closes it, so later "---"
// lines belong to the body. Without a closing fence the text comes back whole. The line break
// after the closing fence is consumed, so a blank line that follows it stays as a leading "\n".
TEST(CommunityDraft, TheBodyAfterTheFrontMatter) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"No front matter.\nAt all.", "No front matter.\nAt all."},
        {"---\nname: x\nNever closed.", "---\nname: x\nNever closed."},
        {"---", "---"},
        {"---\n---", ""},
        {" --- \r\nname: x\r\n---\t\r\nBody\r\nline\rtwo", "Body\nline\ntwo"},
        {"---\nname: x\n---\n\nBody\n---\nmore", "\nBody\n---\nmore"},
        {"Text\n---\nname: x\n---\nBody", "Text\n---\nname: x\n---\nBody"},
    };
    for (const auto &[text, body] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(CommunityDraft::bodyAfterFrontMatter(text), body);
    }
}

// Unknown names are dropped here, whereas problems() refuses a list that contains one. The order
// comes from allowedTools(), not from the input: ",, Glob ,,Grep," skips the empty parts and gives
// Grep, Glob.
TEST(CommunityDraft, CleanToolsKeepsTheLibrarysToolsInItsOrder) {
    EXPECT_EQ(CommunityDraft::allowedTools(), QStringList({"Read", "Grep", "Glob", "Bash"}));
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"Bash, Read, read, Write", {"Read", "Bash"}},
        {"", {}},
        {",, Glob ,,Grep,", {"Grep", "Glob"}},
        {"Bash,Bash", {"Bash"}},
        {"\tRead\t", {"Read"}},
        {"WebFetch, WebSearch", {}},
    };
    for (const auto &[value, tools] : cases) {
        SCOPED_TRACE(value.toStdString());
        EXPECT_EQ(CommunityDraft::cleanTools(value), tools);
    }
}

// An agent file as the crew engine writes one for a member.
QString crewAgentFile(const QString &name, const QString &description, const QString &extra, const QString &body) {
    // extra is either empty or whole front matter lines, each ending in a line feed; without the
    // last one the closing fence would run on to that line. The description is not escaped, so it
    // must not contain a double quote.
    return "---\nname: " + name + "\ndescription: \"" + description + "\"\ntools: Read, Grep, Glob, Bash\n" + extra +
           "---\n\n" + body;
}

TEST(CommunityDraft, PrefillingACrewMemberStripsWhatTheCrewEngineAdds) {
    const CrewRole bugCatcher = *std::find_if(CrewRole::catalog().begin(), CrewRole::catalog().end(),
                                              [](const CrewRole &role) { return role.id == "bug-catcher"; });
    // A crew description wraps the job between the name in front and a "Use when" sentence behind.
    // Prefilling cuts both off and keeps "Traces a bug to its likely cause."
    const QString description = "Bug catcher. Traces a bug to its likely cause. Use when asked for Bug catcher.";
    const QString body = "You trace bugs.\r\n\r\nYou never edit code.\n\n" + bugCatcher.houseRules() + "\n";

    const CommunityDraft crew("bug-catcher", crewAgentFile("bug-catcher", description, "tarnwick-crew: 1\n", body));
    // There is no tarnwick-name, so the name is made from the id. It is a reserved one, and
    // problems() reports it until it is changed.
    EXPECT_EQ(crew.name, "Bug catcher");
    EXPECT_EQ(crew.job, "Traces a bug to its likely cause.");
    EXPECT_EQ(crew.instructions, "You trace bugs.\n\nYou never edit code.");
    EXPECT_EQ(crew.tools, CommunityDraft::allowedTools());
    EXPECT_EQ(crew.credit, "");
    EXPECT_FALSE(crew.licence);
    EXPECT_EQ(crew.replaces, std::nullopt);

    // Without "tarnwick-crew" the description and the charter are taken whole.
    const CommunityDraft other("bug-catcher", crewAgentFile("bug-catcher", description, "", body));
    EXPECT_EQ(other.name, "Bug catcher");
    EXPECT_EQ(other.job, description);
    // The house rules stay in, since without the crew mark they are taken for the member's own
    // text.
    EXPECT_EQ(other.instructions, CommunityDraft::trimmingWhiteSpace(CommunityDraft::normalized(body)));

    // A member with its persona's name, described as the crew engine describes it.
    const CommunityDraft named("bug-catcher",
                               crewAgentFile("bug-catcher", bugCatcher.description(),
                                             "tarnwick-crew: 1\ntarnwick-name: " + bugCatcher.name + "\n",
                                             bugCatcher.instructions + "\n\n" + bugCatcher.houseRules()));
    EXPECT_EQ(named.name, bugCatcher.name);
    EXPECT_EQ(named.job, bugCatcher.does);
    EXPECT_EQ(named.instructions, CommunityDraft::trimmingWhiteSpace(bugCatcher.instructions));
    // "tarnwick-name" counts only for a crew member.
    const CommunityDraft renamed("bug-catcher", crewAgentFile("bug-catcher", "x", "tarnwick-name: Tom\n", "Body"));
    EXPECT_EQ(renamed.name, "Bug catcher");
}

TEST(CommunityDraft, PrefillingTakesTheFirstLineAndTheNamedTools) {
    const CommunityDraft draft("my_night-moth", "---\nname: my_night-moth\ndescription: First line\\nsecond\n"
                                                "tools: Bash, Write, Read\n---\nCharter");
    EXPECT_EQ(draft.name, "My night moth");
    EXPECT_EQ(draft.job, "First line\\nsecond"); // an escaped line break is no line break
    EXPECT_EQ(draft.tools, QStringList({"Read", "Bash"}));
    EXPECT_EQ(draft.instructions, "Charter");

    const CommunityDraft noTools("moth", "---\nname: moth\n---\n");
    EXPECT_EQ(noTools.tools, CommunityDraft::allowedTools());
    EXPECT_EQ(noTools.job, "");

    // An unreadable file arrives as an empty text.
    const CommunityDraft unreadable("night-moth", "");
    EXPECT_EQ(unreadable.name, "Night moth");
    EXPECT_EQ(unreadable.job, "");
    EXPECT_EQ(unreadable.instructions, "");
    EXPECT_EQ(unreadable.tools, CommunityDraft::allowedTools());

    // A front matter that never closes: all four tools and the whole text.
    const CommunityDraft open("moth", "---\ntools: Read\nYou are Moth.");
    EXPECT_EQ(open.tools, CommunityDraft::allowedTools());
    EXPECT_EQ(open.instructions, "---\ntools: Read\nYou are Moth.");
}

TEST(CommunityDraft, TheReservedNamesAreTheUnionOfTheCrewsNames) {
    // The set holds slugs, as the last check shows: wren is in it, Wren is not. A caller has to
    // make a slug of a name before looking it up.
    const QSet<QString> &names = CommunityDraft::crewNames();
    for (const char *name : {"security-reviewer", "experiment-designer", "wren", "old-tom", "aurelia", "semicolon",
                             "chief-of-staff", "linter", "fresh-eyes"}) {
        EXPECT_TRUE(names.contains(name)) << name;
    }
    for (const CrewRole &role : CrewRole::catalog()) {
        EXPECT_TRUE(names.contains(role.id)) << role.id.toStdString();
        EXPECT_TRUE(names.contains(CrewRole::slug(role.name))) << role.name.toStdString();
    }
    EXPECT_FALSE(names.contains("moth"));
    EXPECT_FALSE(names.contains("Wren"));
}

// The whole text must match, so a line feed at either end is refused. Letters go by script: the
// fullwidth M, U+FF2D, is Latin and passes, while the Arabic-Indic digit U+0661 does not.
TEST(CommunityDraft, TheNamePatternMatchesWholeTexts) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"Moth", true},      {"S\u00f8ren", true}, {"\u00c9mile", true}, {"O'Neil-2.", true},
        {"", false},         {"Moth\n", false},    {"\nMoth", false},    {"Mo\tth", false},
        {"O\u2019N", false}, {"\uff2d", true},     {"\u0661", false},    {"Mo/th", false},
    };
    for (const auto &[text, matches] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(CommunityDraft::matchesNamePattern(text), matches);
    }
}

// Each test runs in its own process, so this is the first use of both shared values.
TEST(CommunityDraft, TheSharedValuesAreBuiltOnceWhenTwoThreadsFirstUseThem) {
    // Holds both threads until the two have arrived, so their first calls fall close together and
    // a race in building the values has a chance to show.
    std::barrier start(2);
    const QSet<QString> *names[2] = {};
    const icu::RegexPattern *patterns[2] = {};
    bool matched[2] = {};
    // Each thread writes only to the slot of its own index, so the arrays need no lock. What is
    // captured by reference outlives the threads, which are joined below.
    auto use = [&](int index) {
        start.arrive_and_wait();
        names[index] = &CommunityDraft::crewNames();
        patterns[index] = &CommunityDraft::namePattern();
        matched[index] = CommunityDraft::matchesNamePattern("S\u00f8ren") && names[index]->contains("wren");
    };
    std::thread first(use, 0);
    std::thread second(use, 1);
    first.join();
    second.join();
    // Equal addresses show that both threads got the same object and not a copy each. The slots
    // may be read only after the joins.
    EXPECT_EQ(names[0], names[1]);
    EXPECT_EQ(patterns[0], patterns[1]);
    EXPECT_TRUE(matched[0]);
    EXPECT_TRUE(matched[1]);
    EXPECT_EQ(CommunityDraft::crewNames().size(), names[0]->size());
}

} // namespace

// A path may begin after a space, a backtick or a quote as well as at the start of the text. The
// slash after the home stays, which turns /home/ada/a into ~/a.
TEST(CommunityDraft, PathsUnderTheHomeAreWrittenFromTilde) {
    const QString home = QStringLiteral("/home/ada");
    const std::vector<std::pair<QString, QString>> cases = {
        {"Your ledger is /home/ada/.claude/agent-memory/moth/ledger.md.",
         "Your ledger is ~/.claude/agent-memory/moth/ledger.md."},
        {"/home/ada/a and `/home/ada/b` and (\"/home/ada/c\")", "~/a and `~/b` and (\"~/c\")"},
        // Only the home itself: another user's folder, a path that merely contains it, the home without a slash.
        {"/home/adam/x /srv/home/ada/x /home/ada", "/home/adam/x /srv/home/ada/x /home/ada"},
        {"", ""},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(CommunityDraft::homeAsTilde(text, home), expected) << text.toStdString();
    }
    EXPECT_EQ(CommunityDraft::homeAsTilde("/x/y", "/"), "/x/y") << "a home of / would turn every path";
}
