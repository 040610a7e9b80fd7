/*
 * Splits shell text into words and operators, one line per call of read(), and works out whether a
 * line stands at the top level and whether it runs on into the next. A pending here-document takes
 * the line first; otherwise lex() walks the characters, passing them to lexNested() while nest_
 * holds an open quote or substitution, and to finishWord() and finishOperator() when a token ends.
 * nest_, blocks_, heredocs_ and the continuation flags live on between calls, so one reader must
 * be given a script's lines in order. Nested commands get a small parser of their own in
 * lexCommand().
 */
#include "agents/ShellLineReader.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <utility>

namespace tarnwick {

namespace {

// `;` and `&` are left out: after them the command is complete and the next line starts a new one.
bool isJoiningOperator(const QString &op) {
    return op == QLatin1String("&&") || op == QLatin1String("||") || op == QLatin1String("|") ||
           op == QLatin1String("|&");
}

bool isOperatorChar(QChar c) {
    return c == QLatin1Char(';') || c == QLatin1Char('&') || c == QLatin1Char('|') || c == QLatin1Char('<') ||
           c == QLatin1Char('>') || c == QLatin1Char('(') || c == QLatin1Char(')');
}

// The character an ANSI-C escape ($'...') stands for, the escape beginning after the backslash at `i`;
// `i` is left on its last character. Enough for a here-document's delimiter: the letters, octal and
// hexadecimal forms; anything else stands for itself, as the shell keeps it.
QString ansiEscape(const QString &text, qsizetype &i) {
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
    // Reads at most `most` digits from `from` and gives the value with the number of digits used.
    // A character that is no digit at all is given the value `base`, so the one test below stops
    // at it too.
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
    // `i` stands on the first digit already, so only count - 1 is added: for 101 the value is 1*64
    // + 0*8 + 1 = 65, "A", and `i` moves by two.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('7')) {
        const auto [value, count] = digits(i, 8, 3);
        i += count - 1;
        return QString(QChar(char16_t(value)));
    }
    if (c == QLatin1Char('x')) {
        // Here `i` stands on the x, so the whole count is added: x41 gives 4*16 + 1 = 65 and `i`
        // moves by two. Without a hexadecimal digit the escape falls through and keeps its
        // backslash.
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
QString delimiterOf(const QString &word) {
    // Quoted and bare parts join into one word: `E"O"F` gives EOF. A quote with no partner runs to
    // the end of the word.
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
qsizetype wordEnd(const QString &text, qsizetype i) {
    // A start on a blank or an operator gives `i` back unchanged, which hereDocumentInside() sees
    // as an empty word. For `'a b'c d`, read from 0, the result is 6: the blank inside the quotes
    // does not count.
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
        // `$'...'` has to be told from '...' because a \' inside it does not close it.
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

} // namespace

bool ShellLineReader::isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString ShellLineReader::assignedName(const QString &word) {
    // The name must be followed at once by = or +=: `PATH+=:/bin` gives PATH, while `2X=1` and
    // `a[0]=1` give an empty string, which the callers here read as no assignment. The expression
    // is compiled once and shared.
    static const QRegularExpression assignment(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\+?="));
    const QRegularExpressionMatch match = assignment.match(word);
    return match.hasMatch() ? match.captured(1) : QString();
}

ShellLineReader::Line ShellLineReader::read(const QString &rawLine) {
    Line line;
    // Waiting documents are served first, in the order they were opened: after `cat <<A <<B` the
    // text of A comes before that of B. Nothing but the queue changes here, so an && written
    // before the document still waits for its command after it.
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
    // The carriage return is taken off so that it does not end up inside a quoted or nested word,
    // but remembered, because a here-document's delimiter must have it back.
    trailingReturn_ = text.endsWith(QLatin1Char('\r'));
    if (trailingReturn_) {
        text.chop(1);
    }

    // Taken before lex() runs, so it describes the state in which the line begins: the line with
    // `if` can be top level, but the lines inside the block are not, and neither is a later one
    // with `fi`. While lost_ is set, no line counts as top level.
    line.topLevel = nest_.empty() && !continued_ && blocks_.empty() && !lost_;
    // A continued line keeps the position the previous one left: after `echo \` the next word is
    // an argument, after `a &&` it is a command.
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

// Shared by the top level and the nested states. Returns the index of the last character it took,
// or -1 when nothing was opened; then neither `word` nor the stacks have changed and the caller
// treats the $ as text.
qsizetype ShellLineReader::openDollar(const QString &text, qsizetype i, Token &word) {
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
    // `$((` must be tried before `$(`, or arithmetic would be read as a command and its << taken
    // for a here-document. Arithmetic does not set `substitution`.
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

// commands_ has one entry for each Nest::command in nest_, as arithmeticDepth_ has one for each
// Nest::arithmetic; the two push functions and pop() keep the stacks in step.
void ShellLineReader::pushCommand() {
    nest_.push_back(Nest::command);
    commands_.emplace_back();
}

void ShellLineReader::pushArithmetic() {
    nest_.push_back(Nest::arithmetic);
    arithmeticDepth_.push_back(0);
}

void ShellLineReader::pop() {
    if (nest_.back() == Nest::arithmetic) {
        arithmeticDepth_.pop_back();
    } else if (nest_.back() == Nest::command) {
        commands_.pop_back();
    }
    nest_.pop_back();
}

// Must be called before a quote or substitution is pushed, while the command is still on top. It
// marks the word as begun even if the quotes are empty, so `case "" in` has a subject, and as
// quoted, so `"case"` is no keyword.
void ShellLineReader::quoteInnerWord() {
    if (!nest_.empty() && nest_.back() == Nest::command) {
        commands_.back().wordStarted = true;
        commands_.back().wordQuoted = true;
    }
}

// Tells the inner parser that a word is over. It follows `case x in a) ... esac` through subject,
// inWord, pattern and body, so that lexCommand() knows whether a `)` ends a pattern or the
// substitution.
void ShellLineReader::endInnerWord(InnerCommand &inner) {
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
            // `esac` ends the case only as the first word where a pattern may start: in `a|esac)`
            // it is a pattern.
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
    // After an ordinary word the rest are arguments, so `echo case` opens nothing.
    inner.commandPosition = false;
}

// Handles one step inside the innermost open construct and returns the index of the last character
// used; the loop in lex() moves on from there. What is read is also added to `word`, so a whole
// substitution stays one token with its text as written.
qsizetype ShellLineReader::lexNested(const QString &text, qsizetype i, Token &word) {
    const qsizetype size = text.size();
    const QChar c = text.at(i);
    const QChar next = i + 1 < size ? text.at(i + 1) : QChar();
    const Nest nest = nest_.back();
    // Taking the next character along here keeps it from closing anything: `\"` does not end
    // double quotes. Only plain single quotes have no escape. At the end of the line there is no
    // next character, and the line is joined to the following one.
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
        // Inside double quotes `$'` means nothing special, so the pair is kept from openDollar().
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
            // In `$((1+(2*3)))` the inner parenthesis raises the depth to 1 and its partner lowers
            // it to 0; the next `)` then finds depth 0 and is taken together with the one after
            // it.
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
            // In `${a:-${b}}` openDollar() has pushed a second parameter, so the first brace
            // closes only that one.
            pop();
        }
        return i;
    }
    return lexCommand(text, i, word);
}

// `word` receives the text as written, while inner.word holds just the unquoted characters of the
// current word, to be compared with the keywords.
qsizetype ShellLineReader::lexCommand(const QString &text, qsizetype i, Token &word) {
    const qsizetype size = text.size();
    const QChar c = text.at(i);
    const QChar next = i + 1 < size ? text.at(i + 1) : QChar();
    InnerCommand &inner = commands_.back();

    if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
        word.text += c;
        endInnerWord(inner);
        return i;
    }
    // In `a#b` a word has begun and the # belongs to it. A `)` in a comment closes nothing, since
    // the rest of the line is skipped over.
    if (c == QLatin1Char('#') && !inner.wordStarted) {
        word.text += text.mid(i);
        return size - 1; // a comment runs to the end of the line
    }
    if (c == QLatin1Char('$')) {
        // This has to come before openDollar(): once that has pushed another command,
        // commands_.back() would be the wrong one to mark.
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
        nest_.push_back(c == QLatin1Char('\'') ? Nest::single : c == QLatin1Char('"') ? Nest::doubled : Nest::backtick);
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
    if (c == QLatin1Char('<') && next == QLatin1Char('<') && !(i + 2 < size && text.at(i + 2) == QLatin1Char('<'))) {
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
            // A subshell inside the substitution counts as a command of its own, so its `)` closes
            // it and not the substitution.
            pushCommand();
        }
        return i;
    }
    if (c == QLatin1Char(')')) {
        // In `$(case $x in a) echo 1;; esac)` the first `)` moves the case to its body, `;;`
        // brings it back to pattern, `esac` removes it, and so the last `)` closes the
        // substitution.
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

// `i` must stand on the first < of <<. The document joins the same queue as those opened at top
// level, and read() takes its lines even while the substitution is still open. Returning end - 1
// leaves the character after the delimiter to lexCommand(), so the `)` in `$(cat <<EOF)` still
// closes the substitution.
qsizetype ShellLineReader::hereDocumentInside(const QString &text, qsizetype i, Token &word) {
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
    // Without a delimiter nothing is queued, or read() would take the following lines for document
    // text.
    if (!written.isEmpty()) {
        heredocs_.push_back(Heredoc{delimiterOf(written), stripTabs});
    }
    return end - 1;
}

void ShellLineReader::lex(const QString &text, Line &line) {
    Token word;
    // A line that begins inside an open construct goes on with that word at once.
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
        // `inWord` stays true when the nesting closes, so `"a"b` comes out as one word.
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
        // `<(` and `>(` begin a word of their own that holds a command, so they are looked for
        // before the redirection operators.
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
            // finishWord() has turned commandPosition_ off after `for`, so that case is recognised
            // by the last token instead.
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
    // The end of the line ends an inner command as a `;` would, unless a backslash joined the
    // lines. With a quote still open inside it, nest_.back() is not the command and its word goes
    // on.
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
        // This does not pass through finishWord(), so a word spread over three lines gives a token
        // on each, and the keyword tests and a pending delimiter wait for its end.
        line.tokens.push_back(word);
    }
}

void ShellLineReader::finishWord(Token word, Line &line) {
    // A delimiter is never a keyword, even if it reads `done`.
    if (expectDelimiter_) {
        expectDelimiter_ = false;
        heredocs_.push_back(Heredoc{delimiterOf(word.text), stripTabs_});
        line.tokens.push_back(std::move(word));
        return;
    }
    const bool plainWord = !word.quoted && !word.substitution;
    const QString &text = word.text;
    bool nextIsCommand = false;
    // Braces are recognised without asking for command position, since in `function f {` the brace
    // follows a name.
    if (plainWord && text == QLatin1String("{")) {
        open(text);
        nextIsCommand = true;
    } else if (plainWord && text == QLatin1String("}")) {
        close(QStringLiteral("{"));
    } else if (plainWord && commandPosition_) {
        if (text == QLatin1String("if") || text == QLatin1String("while") || text == QLatin1String("until")) {
            open(text);
            nextIsCommand = true;
        } else if (text == QLatin1String("for") || text == QLatin1String("select") || text == QLatin1String("case")) {
            open(text);
        } else if (text == QLatin1String("fi")) {
            close(QStringLiteral("if"));
        } else if (text == QLatin1String("done")) {
            closeLoop();
        } else if (text == QLatin1String("esac")) {
            close(QStringLiteral("case"));
        } else if (text == QLatin1String("then") || text == QLatin1String("else") || text == QLatin1String("elif") ||
                   text == QLatin1String("do") || text == QLatin1String("!") || text == QLatin1String("time") ||
                   !assignedName(text).isEmpty()) {
            // In `if a; then b; fi` the `then` neither opens nor closes a block; it only keeps the
            // next word a command, as `A=1` does in `A=1 make`.
            nextIsCommand = true;
        }
    }
    commandPosition_ = nextIsCommand;
    line.tokens.push_back(std::move(word));
}

void ShellLineReader::finishOperator(const QString &op, Line &line) {
    if (op == QLatin1String("(") || op == QLatin1String("((")) {
        // Directly within a case, parentheses are not counted in either direction, since the `)`
        // after a pattern has no partner. Both halves of a subshell's pair are left out there, so
        // the count still agrees.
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
    // After a redirection operator a file name or descriptor follows, so commandPosition_ goes
    // off.
    commandPosition_ = op == QLatin1String(";") || op == QLatin1String("&") || op == QLatin1String("&&") ||
                       op == QLatin1String("||") || op == QLatin1String("|") || op == QLatin1String("|&") ||
                       op == QLatin1String("(") || op == QLatin1String(")") || op == QLatin1String(";;") ||
                       op == QLatin1String(";&");
    Token token;
    token.type = Token::Type::op;
    token.text = op;
    line.tokens.push_back(std::move(token));
}

void ShellLineReader::close(const QString &kind) {
    // A block that closes without its opening, such as a `fi` on its own, means blocks_ no longer
    // mirrors the script. With lost_ set, read() reports no line as top level.
    if (blocks_.empty() || blocks_.back() != kind) {
        lost_ = true;
        blocks_.clear();
        return;
    }
    blocks_.pop_back();
}

void ShellLineReader::closeLoop() {
    // `done` closes any of the four loop kinds, so there is no single kind to hand to close(); a
    // mismatch is treated as it is there.
    if (blocks_.empty() || (blocks_.back() != QLatin1String("for") && blocks_.back() != QLatin1String("while") &&
                            blocks_.back() != QLatin1String("until") && blocks_.back() != QLatin1String("select"))) {
        lost_ = true;
        blocks_.clear();
        return;
    }
    blocks_.pop_back();
}

} // namespace tarnwick
