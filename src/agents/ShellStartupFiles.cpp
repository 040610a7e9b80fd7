#include "agents/ShellStartupFiles.h"

#include "agents/AgentFiles.h"
#include "platform/AtomicFile.h"
#include "platform/ForeignFileEdit.h"
#include "platform/ForeignFileTexts.h"
#include "service/DebugLog.h"
#include "service/ServiceConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

using platform::AtomicFile;

namespace {

// The platform's white space without line breaks: tab and the Unicode space separators.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedBlanks(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool holdsTelemetryName(const QString &text) {
    for (const QString &name : ShellStartupFiles::telemetryNames()) {
        if (text.contains(name)) {
            return true;
        }
    }
    return false;
}

bool isIdentifier(const QString &text) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(text).hasMatch();
}

// The variable an assignment word sets ("NAME=value" or "NAME+=value"), or empty.
QString assignedName(const QString &word) {
    static const QRegularExpression assignment(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\+?="));
    const QRegularExpressionMatch match = assignment.match(word);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Reads a shell file line by line, well enough to tell where a line stands: inside a quoted text, a
// here-document, a command substitution or a block, continued from the line before, or on its own at
// the top level; and what it holds. It is not a shell parser. Where it cannot follow the file (a block
// closed that it never saw opened), it counts no later line as top-level, so that it can only ever err
// towards leaving a line alone.
class ShellLineReader {
public:
    struct Token {
        enum class Type { word, op };
        Type type = Type::word;
        QString text;              // as written, quotes included
        bool quoted = false;       // holds a quote or an escape
        bool substitution = false; // runs something: $(...), `...`, <(...), >(...)
        qsizetype begin = 0;       // where it stands in its line (a word begun on an earlier line: 0)
        qsizetype end = 0;
    };

    struct Line {
        // The line begins on its own at the top level: not inside anything, not continued, in no block.
        bool topLevel = false;
        std::vector<Token> tokens; // up to an unquoted comment
        // The line does not end where it ends: a trailing backslash or operator, an open quote or
        // substitution, or a here-document starting after it.
        bool runsOn = false;
    };

    Line read(const QString &rawLine) {
        Line line;
        if (!heredocs_.empty()) {
            // The shell compares the whole line, a carriage return included: in a file saved with CRLF, a
            // document opened by `<<EOF` does not end at "EOF\r" but runs on (to the end of the file if need
            // be), and one opened by `<<EOF\r` ends there. Only `<<-` takes anything off: leading tabs.
            const Heredoc &heredoc = heredocs_.front();
            QStringView candidate(rawLine);
            if (heredoc.stripTabs) {
                while (candidate.startsWith(QLatin1Char('\t'))) {
                    candidate = candidate.mid(1);
                }
            }
            if (candidate == heredoc.delimiter) {
                heredocs_.pop_front();
            }
            return line; // a here-document's text, or its end: never a command of its own
        }

        QString text = rawLine;
        trailingReturn_ = text.endsWith(QLatin1Char('\r'));
        if (trailingReturn_) {
            text.chop(1);
        }

        line.topLevel = nest_.empty() && !continued_ && blocks_.empty() && !lost_;
        if (!continued_ && nest_.empty()) {
            commandPosition_ = true;
        }
        continued_ = false;
        lex(text, line);
        if (!line.tokens.empty()) {
            awaitingCommand_ = line.tokens.back().type == Token::Type::op && isJoiningOperator(line.tokens.back().text);
        }
        // A blank or comment line leaves an `&&`, `||` or `|` still waiting for its command: the shell skips
        // such lines there, so the next command line is the operator's right-hand side. A trailing backslash
        // is different: it joins only the next line, and a blank one ends the command.
        continued_ = continued_ || awaitingCommand_;
        line.runsOn = continued_ || !nest_.empty() || !heredocs_.empty();
        return line;
    }

private:
    // What a word is inside of, innermost last: quotes, and the substitutions and expansions that can hold
    // quotes, other substitutions and here-documents of their own, and run over several lines.
    enum class Nest {
        single,       // '...'
        dollarSingle, // $'...'
        doubled,      // "..."
        backtick,     // `...`
        command,      // $(...), <(...), >(...), and parentheses inside them
        arithmetic,   // $((...))
        parameter,    // ${...}
    };

    struct Heredoc {
        QString delimiter;
        bool stripTabs = false;
    };

    // A case command inside a command substitution, as far as it has been read.
    struct CaseCommand {
        enum class Stage {
            subject, // the word after "case"
            inWord,  // "in"
            pattern, // a pattern, up to its ")"
            body,    // the commands after a pattern, up to ";;" (or "esac")
        };
        Stage stage = Stage::subject;
        bool patternStart = true; // no word of this pattern read yet: "esac" there ends the command
    };

    // What a command substitution (or a parenthesis inside one) has read of its own words.
    struct InnerCommand {
        QString word; // the current word as far as it is plain text
        bool wordStarted = false;
        bool wordQuoted = false;     // quoted, escaped or expanded: never a keyword
        bool commandPosition = true; // a word here begins a command
        std::vector<CaseCommand> cases;
    };

    static bool isJoiningOperator(const QString &op) {
        return op == QLatin1String("&&") || op == QLatin1String("||") || op == QLatin1String("|") ||
               op == QLatin1String("|&");
    }

    static bool isOperatorChar(QChar c) {
        return c == QLatin1Char(';') || c == QLatin1Char('&') || c == QLatin1Char('|') || c == QLatin1Char('<') ||
               c == QLatin1Char('>') || c == QLatin1Char('(') || c == QLatin1Char(')');
    }

    // The character an ANSI-C escape ($'...') stands for, the escape beginning after the backslash at `i`;
    // `i` is left on its last character. Enough for a here-document's delimiter: the letters, octal and
    // hexadecimal forms; anything else stands for itself, as the shell keeps it.
    static QString ansiEscape(const QString &text, qsizetype &i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case 'a':
            return QStringLiteral("\a");
        case 'b':
            return QStringLiteral("\b");
        case 'e':
        case 'E':
            return QStringLiteral("\x1b");
        case 'f':
            return QStringLiteral("\f");
        case 'n':
            return QStringLiteral("\n");
        case 'r':
            return QStringLiteral("\r");
        case 't':
            return QStringLiteral("\t");
        case 'v':
            return QStringLiteral("\v");
        case '\\':
        case '\'':
        case '"':
        case '?':
            return QString(c);
        default:
            break;
        }
        const auto digits = [&](qsizetype from, int base, int most) {
            uint value = 0;
            qsizetype j = from;
            while (j < text.size() && j - from < most) {
                const char16_t d = text.at(j).unicode();
                const int digit = d >= u'0' && d <= u'9'   ? d - u'0'
                                  : d >= u'a' && d <= u'f' ? d - u'a' + 10
                                  : d >= u'A' && d <= u'F' ? d - u'A' + 10
                                                           : base;
                if (digit >= base) {
                    break;
                }
                value = value * uint(base) + uint(digit);
                ++j;
            }
            return std::pair<uint, qsizetype>(value, j - from);
        };
        if (c >= QLatin1Char('0') && c <= QLatin1Char('7')) {
            const auto [value, count] = digits(i, 8, 3);
            i += count - 1;
            return QString(QChar(char16_t(value)));
        }
        if (c == QLatin1Char('x')) {
            const auto [value, count] = digits(i + 1, 16, 2);
            if (count > 0) {
                i += count;
                return QString(QChar(char16_t(value)));
            }
        }
        return QLatin1Char('\\') + QString(c);
    }

    // A here-document's delimiter word with its quoting taken off, as the shell does before it looks for the
    // line that ends the document: '...' as it is, "..." with its escapes of $ ` " \ taken, $'...' with its
    // escapes decoded, $"..." as "...", and a backslash outside quotes taking the next character.
    static QString delimiterOf(const QString &word) {
        QString result;
        const qsizetype size = word.size();
        for (qsizetype i = 0; i < size; ++i) {
            QChar c = word.at(i);
            if (c == QLatin1Char('$') && i + 1 < size && word.at(i + 1) == QLatin1Char('"')) {
                c = word.at(++i); // a translated text: its quotes work as double quotes
            }
            if (c == QLatin1Char('\\')) {
                if (i + 1 < size) {
                    result += word.at(++i);
                }
            } else if (c == QLatin1Char('\'')) {
                for (++i; i < size && word.at(i) != QLatin1Char('\''); ++i) {
                    result += word.at(i);
                }
            } else if (c == QLatin1Char('"')) {
                for (++i; i < size && word.at(i) != QLatin1Char('"'); ++i) {
                    if (word.at(i) == QLatin1Char('\\') && i + 1 < size &&
                        QStringView(u"$`\"\\").contains(word.at(i + 1))) {
                        ++i;
                    }
                    result += word.at(i);
                }
            } else if (c == QLatin1Char('$') && i + 1 < size && word.at(i + 1) == QLatin1Char('\'')) {
                for (i += 2; i < size && word.at(i) != QLatin1Char('\''); ++i) {
                    if (word.at(i) == QLatin1Char('\\') && i + 1 < size) {
                        ++i;
                        result += ansiEscape(word, i);
                    } else {
                        result += word.at(i);
                    }
                }
            } else {
                result += c;
            }
        }
        return result;
    }

    // Where the word that begins at `i` ends (one past its last character): at a blank or an operator outside
    // its quotes, or at the end of the line.
    static qsizetype wordEnd(const QString &text, qsizetype i) {
        const qsizetype size = text.size();
        while (i < size) {
            const QChar c = text.at(i);
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || isOperatorChar(c)) {
                break;
            }
            if (c == QLatin1Char('\\')) {
                i += 2;
                continue;
            }
            const bool ansi = c == QLatin1Char('$') && i + 1 < size && text.at(i + 1) == QLatin1Char('\'');
            if (ansi) {
                ++i;
            }
            if (text.at(i) == QLatin1Char('\'') || text.at(i) == QLatin1Char('"')) {
                const QChar quote = text.at(i);
                for (++i; i < size && text.at(i) != quote; ++i) {
                    if (text.at(i) == QLatin1Char('\\') && quote == QLatin1Char('\'') && !ansi) {
                        continue; // a backslash is itself inside plain single quotes
                    }
                    if (text.at(i) == QLatin1Char('\\')) {
                        ++i;
                    }
                }
            }
            ++i;
        }
        return std::min(i, size);
    }

    // Opens what `text` begins at `i` when it is a dollar form ($'...', $((...)), $(...), ${...}): appends
    // it to the word and returns the index of its last character; -1 when there is none at `i`.
    qsizetype openDollar(const QString &text, qsizetype i, Token &word) {
        const qsizetype size = text.size();
        if (text.at(i) != QLatin1Char('$') || i + 1 >= size) {
            return -1;
        }
        const QChar next = text.at(i + 1);
        if (next == QLatin1Char('\'')) {
            word.quoted = true;
            word.text += QStringLiteral("$'");
            nest_.push_back(Nest::dollarSingle);
            return i + 1;
        }
        if (next == QLatin1Char('(') && i + 2 < size && text.at(i + 2) == QLatin1Char('(')) {
            word.text += QStringLiteral("$((");
            pushArithmetic();
            return i + 2;
        }
        if (next == QLatin1Char('(')) {
            word.substitution = true;
            word.text += QStringLiteral("$(");
            pushCommand();
            return i + 1;
        }
        if (next == QLatin1Char('{')) {
            word.text += QStringLiteral("${");
            nest_.push_back(Nest::parameter);
            return i + 1;
        }
        return -1;
    }

    void pushCommand() {
        nest_.push_back(Nest::command);
        commands_.emplace_back();
    }

    void pushArithmetic() {
        nest_.push_back(Nest::arithmetic);
        arithmeticDepth_.push_back(0);
    }

    void pop() {
        if (nest_.back() == Nest::arithmetic) {
            arithmeticDepth_.pop_back();
        } else if (nest_.back() == Nest::command) {
            commands_.pop_back();
        }
        nest_.pop_back();
    }

    // The word being read inside a command substitution takes a quote, an escape or an expansion: it is
    // never a keyword then.
    void quoteInnerWord() {
        if (!nest_.empty() && nest_.back() == Nest::command) {
            commands_.back().wordStarted = true;
            commands_.back().wordQuoted = true;
        }
    }

    // The end of a word inside a command substitution: what it means for a case command there.
    static void endInnerWord(InnerCommand &inner) {
        if (!inner.wordStarted) {
            return;
        }
        const QString word = std::exchange(inner.word, QString());
        const bool plain = !inner.wordQuoted;
        inner.wordStarted = false;
        inner.wordQuoted = false;
        if (!inner.cases.empty()) {
            CaseCommand &current = inner.cases.back();
            switch (current.stage) {
            case CaseCommand::Stage::subject:
                current.stage = CaseCommand::Stage::inWord;
                return;
            case CaseCommand::Stage::inWord:
                if (plain && word == QLatin1String("in")) {
                    current.stage = CaseCommand::Stage::pattern;
                    current.patternStart = true;
                }
                return;
            case CaseCommand::Stage::pattern:
                if (plain && current.patternStart && word == QLatin1String("esac")) {
                    inner.cases.pop_back();
                    inner.commandPosition = false;
                } else {
                    current.patternStart = false;
                }
                return;
            case CaseCommand::Stage::body:
                break;
            }
        }
        if (plain && inner.commandPosition) {
            if (word == QLatin1String("case")) {
                inner.cases.emplace_back();
                inner.commandPosition = false;
                return;
            }
            if (word == QLatin1String("esac") && !inner.cases.empty()) {
                inner.cases.pop_back(); // a last pattern's commands need no ";;"
                inner.commandPosition = false;
                return;
            }
            if (word == QLatin1String("then") || word == QLatin1String("else") || word == QLatin1String("elif") ||
                word == QLatin1String("do") || word == QLatin1String("if") || word == QLatin1String("while") ||
                word == QLatin1String("until") || word == QLatin1String("{") || word == QLatin1String("!") ||
                word == QLatin1String("time") || !assignedName(word).isEmpty()) {
                return; // a command follows
            }
        }
        inner.commandPosition = false;
    }

    // One character (or a few) inside the innermost nest; returns the index of the last one consumed.
    qsizetype lexNested(const QString &text, qsizetype i, Token &word) {
        const qsizetype size = text.size();
        const QChar c = text.at(i);
        const QChar next = i + 1 < size ? text.at(i + 1) : QChar();
        const Nest nest = nest_.back();
        if (c == QLatin1Char('\\') && nest != Nest::single) {
            if (nest == Nest::command) {
                quoteInnerWord();
            }
            word.text += c;
            if (i + 1 < size) {
                word.text += next;
                return i + 1;
            }
            continued_ = true;
            return i;
        }
        switch (nest) {
        case Nest::single:
            word.text += c;
            if (c == QLatin1Char('\'')) {
                pop();
            }
            return i;
        case Nest::dollarSingle:
            word.text += c;
            if (c == QLatin1Char('\'')) {
                pop();
            }
            return i;
        case Nest::backtick:
            word.text += c;
            if (c == QLatin1Char('`')) {
                pop();
            }
            return i;
        case Nest::doubled:
            if (c == QLatin1Char('"')) {
                word.text += c;
                pop();
                return i;
            }
            if (c == QLatin1Char('$') && next != QLatin1Char('\'')) {
                if (const qsizetype last = openDollar(text, i, word); last >= 0) {
                    return last;
                }
            }
            word.text += c;
            if (c == QLatin1Char('`')) {
                word.substitution = true;
                nest_.push_back(Nest::backtick);
            }
            return i;
        case Nest::arithmetic:
            word.text += c;
            if (c == QLatin1Char('(')) {
                ++arithmeticDepth_.back();
            } else if (c == QLatin1Char(')')) {
                if (arithmeticDepth_.back() > 0) {
                    --arithmeticDepth_.back();
                } else {
                    if (next == QLatin1Char(')')) {
                        word.text += next;
                        ++i;
                    }
                    pop();
                }
            }
            return i;
        case Nest::parameter:
        case Nest::command:
            break;
        }

        if (nest == Nest::parameter) {
            // Inside ${...}: its own quotes and substitutions, up to its closing brace.
            if (const qsizetype last = openDollar(text, i, word); last >= 0) {
                return last;
            }
            word.text += c;
            if (c == QLatin1Char('\'')) {
                nest_.push_back(Nest::single);
            } else if (c == QLatin1Char('"')) {
                nest_.push_back(Nest::doubled);
            } else if (c == QLatin1Char('`')) {
                word.substitution = true;
                nest_.push_back(Nest::backtick);
            } else if (c == QLatin1Char('}')) {
                pop();
            }
            return i;
        }
        return lexCommand(text, i, word);
    }

    // One character (or a few) inside $(...), <(...), >(...) or a parenthesis inside them: their own quotes,
    // substitutions, comments, parentheses and here-documents, and enough of their words to follow a case
    // command, whose patterns end in a `)` that closes nothing. Returns the index of the last one consumed.
    qsizetype lexCommand(const QString &text, qsizetype i, Token &word) {
        const qsizetype size = text.size();
        const QChar c = text.at(i);
        const QChar next = i + 1 < size ? text.at(i + 1) : QChar();
        InnerCommand &inner = commands_.back();

        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            word.text += c;
            endInnerWord(inner);
            return i;
        }
        if (c == QLatin1Char('#') && !inner.wordStarted) {
            word.text += text.mid(i);
            return size - 1; // a comment runs to the end of the line
        }
        if (c == QLatin1Char('$')) {
            quoteInnerWord();
            if (const qsizetype last = openDollar(text, i, word); last >= 0) {
                return last;
            }
            word.text += c;
            return i;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quoteInnerWord();
            word.text += c;
            if (c == QLatin1Char('`')) {
                word.substitution = true;
            }
            nest_.push_back(c == QLatin1Char('\'')  ? Nest::single
                            : c == QLatin1Char('"') ? Nest::doubled
                                                    : Nest::backtick);
            return i;
        }
        if (!isOperatorChar(c)) {
            word.text += c;
            inner.word += c;
            inner.wordStarted = true;
            return i;
        }

        endInnerWord(inner); // which may end a case ("esac;"): look at the case only now
        CaseCommand *currentCase = inner.cases.empty() ? nullptr : &inner.cases.back();
        const bool inPattern = currentCase && currentCase->stage == CaseCommand::Stage::pattern;
        if (c == QLatin1Char('<') && next == QLatin1Char('<') &&
            !(i + 2 < size && text.at(i + 2) == QLatin1Char('<'))) {
            return hereDocumentInside(text, i, word);
        }
        word.text += c;
        if (c == QLatin1Char('(')) {
            if (inPattern) {
                currentCase->patternStart = false; // the optional parenthesis before a pattern
            } else if (inner.commandPosition && next == QLatin1Char('(')) {
                word.text += next; // (( ... )): arithmetic, where << is a shift
                inner.wordStarted = true;
                inner.wordQuoted = true;
                pushArithmetic();
                return i + 1;
            } else {
                pushCommand();
            }
            return i;
        }
        if (c == QLatin1Char(')')) {
            if (inPattern) {
                currentCase->stage = CaseCommand::Stage::body;
                inner.commandPosition = true;
            } else {
                pop();
            }
            return i;
        }
        if (c == QLatin1Char(';')) {
            qsizetype last = i;
            if (next == QLatin1Char(';') || next == QLatin1Char('&')) {
                word.text += text.at(++last);
                if (text.at(last) == QLatin1Char(';') && last + 1 < size && text.at(last + 1) == QLatin1Char('&')) {
                    word.text += text.at(++last);
                }
                if (currentCase && currentCase->stage == CaseCommand::Stage::body) {
                    currentCase->stage = CaseCommand::Stage::pattern; // ;; ;& ;;& end a pattern's commands
                    currentCase->patternStart = true;
                }
            }
            inner.commandPosition = true;
            return last;
        }
        if (c == QLatin1Char('|') || c == QLatin1Char('&')) {
            if (inPattern) {
                currentCase->patternStart = false; // the next of several patterns
            } else {
                inner.commandPosition = true;
            }
        }
        return i; // a redirection leaves the command where it was
    }

    // "<<" or "<<-" and its delimiter word inside a command substitution: the document's text starts on
    // the next line, as for one at the top level. Returns the index of the last character consumed.
    qsizetype hereDocumentInside(const QString &text, qsizetype i, Token &word) {
        const qsizetype size = text.size();
        word.text += QStringLiteral("<<");
        i += 2;
        bool stripTabs = false;
        if (i < size && text.at(i) == QLatin1Char('-')) {
            word.text += text.at(i++);
            stripTabs = true;
        }
        while (i < size && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t'))) {
            word.text += text.at(i++);
        }
        const qsizetype end = wordEnd(text, i);
        QString written = text.mid(i, end - i);
        word.text += written;
        if (end == size && trailingReturn_) {
            written += QLatin1Char('\r'); // the line's carriage return belongs to the delimiter word
        }
        if (!written.isEmpty()) {
            heredocs_.push_back(Heredoc{delimiterOf(written), stripTabs});
        }
        return end - 1;
    }

    void lex(const QString &text, Line &line) {
        Token word;
        bool inWord = !nest_.empty();
        word.quoted = inWord; // the rest of a word begun on an earlier line is never a keyword
        const auto startWord = [&](qsizetype at) {
            if (!inWord) {
                inWord = true;
                word.begin = at;
            }
        };
        const auto endWord = [&](qsizetype at) {
            if (inWord) {
                word.end = at;
                finishWord(std::move(word), line);
                word = Token();
                inWord = false;
            }
        };
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            if (!nest_.empty()) {
                i = lexNested(text, i, word);
                continue;
            }
            const QChar c = text.at(i);
            const QChar next = i + 1 < size ? text.at(i + 1) : QChar();

            // A carriage return counts as a blank here, except in a here-document's delimiter word: the shell
            // takes it as a character of the word there, and the document then ends only at a line that
            // holds it too.
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || (c == QLatin1Char('\r') && !expectDelimiter_) ||
                isBlank(c)) {
                endWord(i);
                continue;
            }
            if (c == QLatin1Char('#') && !inWord) {
                return; // a comment runs to the end of the line
            }
            if (c == QLatin1Char('\\')) {
                if (i + 1 < size) {
                    startWord(i);
                    word.quoted = true;
                    word.text += c;
                    word.text += text.at(++i);
                } else {
                    continued_ = true;
                }
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                startWord(i);
                word.quoted = true;
                word.text += c;
                nest_.push_back(c == QLatin1Char('\'') ? Nest::single : Nest::doubled);
                continue;
            }
            if (c == QLatin1Char('`')) {
                startWord(i);
                word.substitution = true;
                word.text += c;
                nest_.push_back(Nest::backtick);
                continue;
            }
            if (c == QLatin1Char('$')) {
                startWord(i);
                if (const qsizetype last = openDollar(text, i, word); last >= 0) {
                    i = last;
                    continue;
                }
            }
            if ((c == QLatin1Char('<') || c == QLatin1Char('>')) && next == QLatin1Char('(')) {
                endWord(i);
                startWord(i);
                word.substitution = true;
                word.text += c;
                word.text += next;
                ++i;
                pushCommand();
                continue;
            }
            if (c == QLatin1Char('(') && next == QLatin1Char('(')) {
                endWord(i);
                const bool afterFor = !line.tokens.empty() && line.tokens.back().type == Token::Type::word &&
                                      !line.tokens.back().quoted && line.tokens.back().text == QLatin1String("for");
                if (commandPosition_ || afterFor) {
                    // (( ... )) and for (( ...; ...; ... )): arithmetic, where << is a shift, not a
                    // here-document; one word that runs something.
                    startWord(i);
                    word.quoted = true;
                    word.text += QStringLiteral("((");
                    ++i;
                    pushArithmetic();
                    continue;
                }
            }
            if (isOperatorChar(c)) {
                endWord(i);
                QString op(c);
                if (c == QLatin1Char('<') && next == QLatin1Char('<')) {
                    op += next;
                    ++i;
                    if (i + 1 < size && text.at(i + 1) == QLatin1Char('<')) {
                        op += text.at(++i); // a here-string, no document follows
                    } else {
                        expectDelimiter_ = true;
                        stripTabs_ = false;
                        if (i + 1 < size && text.at(i + 1) == QLatin1Char('-')) {
                            op += text.at(++i);
                            stripTabs_ = true;
                        }
                    }
                } else if (next == c || (c == QLatin1Char('|') && next == QLatin1Char('&')) ||
                           (c == QLatin1Char('&') && next == QLatin1Char('>')) ||
                           (c == QLatin1Char('>') && (next == QLatin1Char('&') || next == QLatin1Char('|'))) ||
                           (c == QLatin1Char(';') && next == QLatin1Char('&'))) {
                    op += next;
                    ++i;
                }
                finishOperator(op, line);
                continue;
            }
            startWord(i);
            word.text += c;
        }
        if (!nest_.empty() && nest_.back() == Nest::command && !continued_) {
            endInnerWord(commands_.back());
            commands_.back().commandPosition = true;
        }
        if (nest_.empty()) {
            if (expectDelimiter_ && trailingReturn_) {
                startWord(size); // `<<EOF` saved with CRLF: the delimiter is "EOF\r"
                word.text += QLatin1Char('\r');
            }
            endWord(size);
        } else {
            // The word goes on on the next line; it counts for this line as it stands.
            word.end = size;
            line.tokens.push_back(word);
        }
    }

    void finishWord(Token word, Line &line) {
        if (expectDelimiter_) {
            expectDelimiter_ = false;
            heredocs_.push_back(Heredoc{delimiterOf(word.text), stripTabs_});
            line.tokens.push_back(std::move(word));
            return;
        }
        const bool plainWord = !word.quoted && !word.substitution;
        const QString &text = word.text;
        bool nextIsCommand = false;
        if (plainWord && text == QLatin1String("{")) {
            open(text);
            nextIsCommand = true;
        } else if (plainWord && text == QLatin1String("}")) {
            close(QStringLiteral("{"));
        } else if (plainWord && commandPosition_) {
            if (text == QLatin1String("if") || text == QLatin1String("while") || text == QLatin1String("until")) {
                open(text);
                nextIsCommand = true;
            } else if (text == QLatin1String("for") || text == QLatin1String("select") ||
                       text == QLatin1String("case")) {
                open(text);
            } else if (text == QLatin1String("fi")) {
                close(QStringLiteral("if"));
            } else if (text == QLatin1String("done")) {
                closeLoop();
            } else if (text == QLatin1String("esac")) {
                close(QStringLiteral("case"));
            } else if (text == QLatin1String("then") || text == QLatin1String("else") ||
                       text == QLatin1String("elif") || text == QLatin1String("do") || text == QLatin1String("!") ||
                       text == QLatin1String("time") || !assignedName(text).isEmpty()) {
                nextIsCommand = true;
            }
        }
        commandPosition_ = nextIsCommand;
        line.tokens.push_back(std::move(word));
    }

    void finishOperator(const QString &op, Line &line) {
        if (op == QLatin1String("(") || op == QLatin1String("((")) {
            if (blocks_.empty() || blocks_.back() != QLatin1String("case")) {
                for (qsizetype n = 0; n < op.size(); ++n) {
                    open(QStringLiteral("("));
                }
            }
        } else if (op == QLatin1String(")") || op == QLatin1String("))")) {
            if (blocks_.empty() || blocks_.back() != QLatin1String("case")) {
                for (qsizetype n = 0; n < op.size(); ++n) {
                    close(QStringLiteral("("));
                }
            }
        }
        commandPosition_ = op == QLatin1String(";") || op == QLatin1String("&") || op == QLatin1String("&&") ||
                           op == QLatin1String("||") || op == QLatin1String("|") || op == QLatin1String("|&") ||
                           op == QLatin1String("(") || op == QLatin1String(")") || op == QLatin1String(";;") ||
                           op == QLatin1String(";&");
        Token token;
        token.type = Token::Type::op;
        token.text = op;
        line.tokens.push_back(std::move(token));
    }

    void open(const QString &kind) { blocks_.push_back(kind); }

    void close(const QString &kind) {
        if (blocks_.empty() || blocks_.back() != kind) {
            lost_ = true;
            blocks_.clear();
            return;
        }
        blocks_.pop_back();
    }

    void closeLoop() {
        if (blocks_.empty() ||
            (blocks_.back() != QLatin1String("for") && blocks_.back() != QLatin1String("while") &&
             blocks_.back() != QLatin1String("until") && blocks_.back() != QLatin1String("select"))) {
            lost_ = true;
            blocks_.clear();
            return;
        }
        blocks_.pop_back();
    }

    std::vector<Nest> nest_;
    std::vector<int> arithmeticDepth_;   // open parentheses inside each $((...)), innermost last
    std::vector<InnerCommand> commands_; // one for each Nest::command, innermost last
    bool continued_ = false;
    bool awaitingCommand_ = false; // the last token read, on this line or an earlier one, joins the next command
    bool commandPosition_ = true;
    bool expectDelimiter_ = false;
    bool stripTabs_ = false;
    bool trailingReturn_ = false; // the line being read ended in a carriage return, taken off before it is read
    std::deque<Heredoc> heredocs_;
    std::vector<QString> blocks_;
    bool lost_ = false;
};

// A line that, standing at the top level, only assigns or exports telemetry variables.
bool isPlainAssignment(const ShellLineReader::Line &line) {
    using Token = ShellLineReader::Token;
    if (!line.topLevel || line.runsOn) {
        return false;
    }
    std::vector<Token> tokens = line.tokens;
    if (!tokens.empty() && tokens.back().type == Token::Type::op && tokens.back().text == QLatin1String(";")) {
        tokens.pop_back(); // a closing semicolon ends the command like the line end does
    }
    if (tokens.empty()) {
        return false;
    }
    size_t first = 0;
    const bool exported = tokens.front().type == Token::Type::word && !tokens.front().quoted &&
                          tokens.front().text == QLatin1String("export");
    if (exported) {
        first = 1;
    }
    if (first >= tokens.size()) {
        return false;
    }
    for (size_t i = first; i < tokens.size(); ++i) {
        const Token &token = tokens[i];
        if (token.type != Token::Type::word || token.substitution) {
            return false;
        }
        QString name = assignedName(token.text);
        if (name.isEmpty() && exported && isIdentifier(token.text)) {
            name = token.text; // "export NAME" exports a variable set before
        }
        if (name.isEmpty() || !holdsTelemetryName(name)) {
            return false;
        }
    }
    return true;
}

// Whether an assignment's value may carry the service key: the OTLP headers variables carry credentials
// by design, and any value holding an API key header or a service key does.
bool carriesKey(const QString &name, const QString &value) {
    return name.endsWith(QLatin1String("HEADERS")) || value.contains(QLatin1String("x-api-key")) ||
           value.contains(ServiceConfig::apiKeyPrefix());
}

// `line` (a plain telemetry assignment, as `read` saw it) behind the comment prefix, with every value that
// may carry the key replaced by "[redacted]": start-up files are often readable by everyone.
QString commentedCopy(const QString &line, const ShellLineReader::Line &read) {
    QString copy = line;
    for (auto token = read.tokens.rbegin(); token != read.tokens.rend(); ++token) {
        const QString name = assignedName(token->text);
        if (token->type != ShellLineReader::Token::Type::word || name.isEmpty()) {
            continue;
        }
        const qsizetype valueStart = token->text.indexOf(QLatin1Char('=')) + 1;
        if (carriesKey(name, token->text.mid(valueStart)) && token->end - token->begin == token->text.size()) {
            copy.replace(token->begin + valueStart, token->end - token->begin - valueStart,
                         QStringLiteral("[redacted]"));
        }
    }
    return ShellStartupFiles::commentPrefix() + copy;
}

// fish has no `export NAME=value` of its own habit: `set -x`, `set -gx`, `set --export` and the like.
bool isFishTelemetryLine(const QString &line) {
    const QString trimmed = trimmedBlanks(line);
    if (trimmed.startsWith(QLatin1Char('#')) || !holdsTelemetryName(trimmed)) {
        return false;
    }
    return ShellStartupFiles::isTelemetryExportLine(line) || trimmed.startsWith(QLatin1String("set ")) ||
           trimmed.startsWith(QLatin1String("set\t"));
}

// The lines of `text`, split at every line break character.
QStringList linesOf(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text.at(i))) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    return lines;
}

QString formatLineNumbers(const QList<int> &lines) {
    QStringList parts;
    for (int line : lines) {
        parts << QString::number(line);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

ShellStartupFiles::Error::Error(Kind kind, QString path, QString reason)
    : kind_(kind)
    , path_(std::move(path))
    , reason_(std::move(reason))
    , what_(userText().toUtf8()) {}

QString ShellStartupFiles::Error::userText() const {
    switch (kind_) {
    case Kind::notStartupFile:
        return QStringLiteral("%1 is not one of the shell start-up files Tarnwick cleans").arg(path_);
    case Kind::read:
        return QStringLiteral("Could not read %1: %2").arg(path_, reason_);
    case Kind::notText:
        return QStringLiteral("%1 isn't UTF-8 text, so Tarnwick left it alone").arg(path_);
    case Kind::notAFile:
        return QStringLiteral("%1 is not a regular file, so Tarnwick left it alone").arg(path_);
    case Kind::changed:
        // Any program may save a start-up file: an editor, an installer, a shell's own history of settings.
        return platform::ForeignFileTexts::busy({QString(), QString(), path_});
    }
    return reason_;
}

namespace {

// The lines left alone, for people.
QString linesText(const ShellStartupFiles::Cleanup &cleanup) {
    if (cleanup.leftAlone.size() == 1) {
        return QStringLiteral("Tarnwick left line %1 of %2 as it was: it does more than set telemetry variables. "
                              "Edit it by hand.")
            .arg(cleanup.leftAlone.front())
            .arg(cleanup.file);
    }
    return QStringLiteral("Tarnwick left lines %1 of %2 as they were: they do more than set telemetry variables. "
                          "Edit them by hand.")
        .arg(formatLineNumbers(cleanup.leftAlone), cleanup.file);
}

} // namespace

QString ShellStartupFiles::Cleanup::userText() const {
    if (notEdited) {
        if (leftAlone.isEmpty()) {
            return {};
        }
        return QStringLiteral("Tarnwick doesn't edit fish's configuration: remove the telemetry %1 %2 of %3 by hand.")
            .arg(leftAlone.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"), formatLineNumbers(leftAlone),
                 file);
    }
    QStringList parts;
    if (blockLeftAlone > 0) {
        parts << QStringLiteral("Tarnwick left the old telemetry block at line %1 of %2 as it was: it sits inside an "
                                "if, a loop, a function or a case, and taking it out would break the file. Edit it "
                                "by hand.")
                     .arg(blockLeftAlone)
                     .arg(file);
    }
    if (!leftAlone.isEmpty()) {
        parts << linesText(*this);
    }
    return parts.join(QLatin1Char(' '));
}

QString ShellStartupFiles::commentPrefix() {
    return QStringLiteral("# Tarnwick: removed \u2014 ");
}

QString ShellStartupFiles::noteLine() {
    return QStringLiteral("# Tarnwick: OTEL exports removed by diagnostics (managed per-tool now)\n");
}

QString ShellStartupFiles::blockStartMarker() {
    return QStringLiteral("# == START TANDREL CONFIG ==");
}

QString ShellStartupFiles::blockEndMarker() {
    return QStringLiteral("# == END TANDREL CONFIG ==");
}

QStringList ShellStartupFiles::telemetryNames() {
    return {QStringLiteral("OTEL_EXPORTER_OTLP"), QStringLiteral("OTEL_METRICS_EXPORTER"),
            QStringLiteral("OTEL_LOGS_EXPORTER"), QStringLiteral("OTEL_TRACES_EXPORTER"),
            QStringLiteral("CLAUDE_CODE_ENABLE_TELEMETRY")};
}

ShellStartupFiles::ShellStartupFiles(QString homeDirectory)
    : ShellStartupFiles(std::move(homeDirectory), DebugLog::shared()) {}

ShellStartupFiles::ShellStartupFiles(QString homeDirectory, DebugLog &log)
    : homeDirectory_(QDir::cleanPath(std::move(homeDirectory)))
    , log_(&log) {}

QStringList ShellStartupFiles::shellFiles() const {
    QStringList files;
    for (const char *name : {".zshrc", ".bashrc", ".zprofile", ".bash_profile", ".profile"}) {
        files << homeDirectory_ + QLatin1Char('/') + QLatin1String(name);
    }
    return files;
}

QString ShellStartupFiles::fishConfig() const {
    return homeDirectory_ + QStringLiteral("/.config/fish/config.fish");
}

bool ShellStartupFiles::isTelemetryExportLine(const QString &line) {
    const QString trimmed = trimmedBlanks(line);
    const bool shaped = trimmed.startsWith(QLatin1String("export ")) ||
                        (trimmed.contains(QLatin1Char('=')) && !trimmed.startsWith(QLatin1Char('#')));
    return shaped && holdsTelemetryName(trimmed);
}

bool ShellStartupFiles::isPlainTelemetryAssignment(const QString &line) {
    ShellLineReader reader;
    return isPlainAssignment(reader.read(line));
}

QString ShellStartupFiles::commentOutExport(const QString &line) {
    ShellLineReader reader;
    const ShellLineReader::Line read = reader.read(line);
    if (isTelemetryExportLine(line) && isPlainAssignment(read)) {
        return commentedCopy(line, read);
    }
    return line;
}

QStringList ShellStartupFiles::shellFilesWithTelemetryExports() const {
    QStringList found;
    const QString fish = fishConfig();
    const QStringList paths = shellFiles() << fish;
    for (const QString &path : paths) {
        const std::optional<QString> text = readText(path);
        if (!text) {
            continue;
        }
        for (const QString &line : linesOf(*text)) {
            if (path == fish ? isFishTelemetryLine(line) : isTelemetryExportLine(line)) {
                found << QFileInfo(path).fileName();
                break;
            }
        }
    }
    return found;
}

std::optional<QString> ShellStartupFiles::readText(const QString &path) {
    const AgentFiles::ReadResult file = AgentFiles::read(path);
    if (file.state != AgentFiles::ReadState::readable || !file.bytes.isValidUtf8()) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.bytes);
}

bool ShellStartupFiles::blockStandsAlone(const QByteArray &text, qsizetype startMarker, qsizetype endMarker) {
    // Both markers begin their line, and the reader finds each at the top level of the file: the block
    // is a run of whole top-level lines, and what is left around it still parses.
    const auto lineStart = [&text](qsizetype at) { return at == 0 ? 0 : text.lastIndexOf('\n', at - 1) + 1; };
    const auto beginsLine = [&](qsizetype at) {
        for (qsizetype i = lineStart(at); i < at; ++i) {
            if (text.at(i) != ' ' && text.at(i) != '\t') {
                return false;
            }
        }
        return true;
    };
    if (!beginsLine(startMarker) || !beginsLine(endMarker)) {
        return false;
    }
    const qsizetype startLine = text.left(startMarker).count('\n');
    const qsizetype endLine = text.left(endMarker).count('\n');
    const QList<QByteArray> lines = text.split('\n');
    ShellLineReader reader;
    for (qsizetype i = 0; i <= endLine; ++i) {
        const ShellLineReader::Line read = reader.read(QString::fromUtf8(lines.at(i)));
        if ((i == startLine || i == endLine) && !read.topLevel) {
            return false;
        }
    }
    return true;
}

namespace {

// A failure to read a start-up file, in the words of this class.
ShellStartupFiles::Error readError(const platform::AtomicFile::Error &error, const QString &path) {
    if (error.kind() == platform::AtomicFile::Error::Kind::notAFile) {
        return ShellStartupFiles::Error(ShellStartupFiles::Error::Kind::notAFile, path);
    }
    return ShellStartupFiles::Error(ShellStartupFiles::Error::Kind::read, path,
                                    qt_error_string(error.errorNumber() != 0 ? error.errorNumber() : ENOENT));
}

// The file's text as the shell reads it; throws Error for a file that is not there, not a file, or not UTF-8.
QByteArray readOriginal(const platform::ForeignFileEdit &edit, const QString &path) {
    platform::ForeignFileEdit::Version version;
    try {
        version = edit.read();
    } catch (const platform::AtomicFile::Error &error) {
        throw readError(error, path);
    }
    if (!version.exists) {
        throw ShellStartupFiles::Error(ShellStartupFiles::Error::Kind::read, path, qt_error_string(ENOENT));
    }
    if (!version.bytes.isValidUtf8()) {
        throw ShellStartupFiles::Error(ShellStartupFiles::Error::Kind::notText, path);
    }
    return version.bytes;
}

} // namespace

ShellStartupFiles::Cleanup ShellStartupFiles::removeShellExports(const QString &file) const {
    QString path;
    const QStringList candidates = shellFiles() << fishConfig();
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).fileName() == file) {
            path = candidate;
        }
    }
    if (path.isEmpty()) {
        throw Error(Error::Kind::notStartupFile, file);
    }

    using Plan = platform::ForeignFileEdit::Plan;
    platform::ForeignFileEdit::Options options;
    options.removeWithin = homeDirectory_;
    const platform::ForeignFileEdit edit(path, options);
    // Another shell's language: found and reported, never edited.
    if (path == fishConfig()) {
        Cleanup cleanup;
        cleanup.file = file;
        const QByteArray original = readOriginal(edit, path);
        cleanup.notEdited = true;
        const QStringList lines = linesOf(QString::fromUtf8(original));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (isFishTelemetryLine(lines.at(i))) {
                cleanup.leftAlone << int(i + 1);
            }
        }
        if (!cleanup.leftAlone.isEmpty()) {
            log_->logFromAnyThread(
                QStringLiteral("[Config] Left telemetry line(s) %1 of %2 as they were: Tarnwick does not edit "
                               "fish's configuration")
                    .arg(formatLineNumbers(cleanup.leftAlone), file));
        }
        return cleanup;
    }
    Cleanup cleanup;
    // Lines for the log, written once the edit is through (the plan may be made twice).
    QStringList deferred;
    const auto planned = [&](const platform::ForeignFileEdit::Version &version, bool) -> Plan {
        if (!version.exists) {
            throw Error(Error::Kind::read, path, qt_error_string(ENOENT));
        }
        const QByteArray &original = version.bytes;
        if (!original.isValidUtf8()) {
            throw Error(Error::Kind::notText, path);
        }
        cleanup = Cleanup{};
        cleanup.file = file;
        deferred.clear();
        QByteArray result;

        // The former product's blocks: each from a start marker to the first end marker after it, through the
        // end of that marker's line (the rest of a comment) and its line break. Found on the bytes, so nothing
        // else can shift.
        const QByteArray start = blockStartMarker().toUtf8();
        const QByteArray end = blockEndMarker().toUtf8();
        const QByteArray note = noteLine().toUtf8().chopped(1);
        qsizetype copied = 0;
        for (qsizetype from = 0;;) {
            const qsizetype blockStart = original.indexOf(start, from);
            const qsizetype blockEnd = blockStart < 0 ? -1 : original.indexOf(end, blockStart + start.size());
            if (blockEnd < 0) {
                break;
            }
            qsizetype lineEnd = original.indexOf('\n', blockEnd);
            const qsizetype after = lineEnd < 0 ? original.size() : lineEnd + 1;
            from = after;
            if (!blockStandsAlone(original, blockStart, blockEnd)) {
                // Inside an if, a loop, a function or a case, taking the block out can leave that empty, which
                // is a syntax error. Left for the user; when no block could go, the lines around it are handled
                // as when there is none.
                if (cleanup.blockLeftAlone == 0) {
                    cleanup.blockLeftAlone = int(original.left(blockStart).count('\n')) + 1;
                }
                deferred << (QStringLiteral("[Config] Left the old telemetry block at line %1 of %2 as it was: it sits "
                                            "inside a compound command")
                                 .arg(original.left(blockStart).count('\n') + 1)
                                 .arg(file));
                continue;
            }
            // The note ends its line as the file does there (a file saved with CRLF keeps its carriage returns,
            // which bash would otherwise run as a command): as the end marker's line did, or, at the end of the
            // file, as the start marker's line does.
            if (lineEnd < 0) {
                lineEnd = original.indexOf('\n', blockStart);
            }
            const bool crlf = lineEnd > 0 && original.at(lineEnd - 1) == '\r';
            result += original.mid(copied, blockStart - copied) + note + (crlf ? "\r\n" : "\n");
            copied = after;
            cleanup.blockReplaced = true;
        }
        if (cleanup.blockReplaced) {
            result += original.mid(copied);
        } else {
            // Split at line feeds only and joined with them again, so carriage returns and the final line feed
            // come back as they were.
            const QList<QByteArray> lines = original.split('\n');
            ShellLineReader reader;
            QList<QByteArray> cleaned;
            cleaned.reserve(lines.size());
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString line = QString::fromUtf8(lines.at(i));
                const ShellLineReader::Line read = reader.read(line);
                if (!isTelemetryExportLine(line)) {
                    cleaned << lines.at(i);
                } else if (isPlainAssignment(read)) {
                    cleaned << commentedCopy(line, read).toUtf8();
                    ++cleanup.commentedOut;
                } else {
                    cleaned << lines.at(i);
                    cleanup.leftAlone << int(i + 1);
                }
            }
            result = cleaned.join('\n');
        }
        if (!cleanup.leftAlone.isEmpty()) {
            deferred << QStringLiteral("[Config] Left telemetry line(s) %1 of %2 as they were: they do more than "
                                       "set telemetry variables")
                            .arg(formatLineNumbers(cleanup.leftAlone), file);
        }
        if (result == original) {
            return Plan{};
        }
        // A start-up file linked from a dotfiles folder stays one file with its twin: the shared edit writes
        // into the file they share.
        return Plan{Plan::Action::write, result, true};
    };
    platform::ForeignFileEdit::Result outcome;
    try {
        outcome = edit.edit(planned);
    } catch (const platform::AtomicFile::Error &error) {
        using Kind = platform::AtomicFile::Error::Kind;
        if (error.kind() == Kind::read || error.kind() == Kind::notAFile) {
            throw readError(error, path);
        }
        // The file was read: what failed is the change (a file made read-only, a full disk, a read-only mount),
        // said as such, for the file itself.
        throw platform::ForeignFileError::naming(error, {QString(), QString(), path});
    }
    for (const QString &line : std::as_const(deferred)) {
        log_->logFromAnyThread(line);
    }
    if (outcome.ending == platform::ForeignFileEdit::Ending::busy ||
        outcome.ending == platform::ForeignFileEdit::Ending::changed) {
        log_->logFromAnyThread(QStringLiteral("[Config] %1 %2, so another program is writing it; left it alone")
                                   .arg(file, outcome.reason));
        throw Error(Error::Kind::changed, path);
    }
    cleanup.written = outcome.ending == platform::ForeignFileEdit::Ending::written;
    return cleanup;
}

} // namespace tarnwick
