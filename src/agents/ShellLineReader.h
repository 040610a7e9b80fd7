#pragma once

#include <QChar>
#include <QString>

#include <deque>
#include <vector>

namespace tarnwick {

// Reads a shell file line by line, well enough to tell where a line stands: inside a quoted text, a
// here-document, a command substitution or a block, continued from the line before, or on its own at
// the top level; and what it holds. It is not a shell parser. Where it cannot follow the file (a block
// closed that it never saw opened), it counts no later line as top-level, so that it can only ever err
// towards leaving a line alone.
//
// One reader reads one file, its lines in order: each line is read in the state the lines before it left.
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

    // The next line of the file, without its line feed (a carriage return before it is kept: the reader
    // knows what the shell makes of it).
    Line read(const QString &rawLine);

    // The platform's white space without line breaks: tab and the Unicode space separators.
    static bool isBlank(QChar c);
    // The variable an assignment word sets ("NAME=value" or "NAME+=value"), or empty.
    static QString assignedName(const QString &word);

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

    // Opens what `text` begins at `i` when it is a dollar form ($'...', $((...)), $(...), ${...}): appends
    // it to the word and returns the index of its last character; -1 when there is none at `i`.
    qsizetype openDollar(const QString &text, qsizetype i, Token &word);
    void pushCommand();
    void pushArithmetic();
    void pop();
    // The word being read inside a command substitution takes a quote, an escape or an expansion: it is
    // never a keyword then.
    void quoteInnerWord();
    // The end of a word inside a command substitution: what it means for a case command there.
    static void endInnerWord(InnerCommand &inner);
    // One character (or a few) inside the innermost nest; returns the index of the last one consumed.
    qsizetype lexNested(const QString &text, qsizetype i, Token &word);
    // One character (or a few) inside $(...), <(...), >(...) or a parenthesis inside them: their own quotes,
    // substitutions, comments, parentheses and here-documents, and enough of their words to follow a case
    // command, whose patterns end in a `)` that closes nothing. Returns the index of the last one consumed.
    qsizetype lexCommand(const QString &text, qsizetype i, Token &word);
    // "<<" or "<<-" and its delimiter word inside a command substitution: the document's text starts on
    // the next line, as for one at the top level. Returns the index of the last character consumed.
    qsizetype hereDocumentInside(const QString &text, qsizetype i, Token &word);
    void lex(const QString &text, Line &line);
    void finishWord(Token word, Line &line);
    void finishOperator(const QString &op, Line &line);
    void close(const QString &kind);
    void closeLoop();
    void open(const QString &kind) { blocks_.push_back(kind); }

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

} // namespace tarnwick
