#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace tarnwick {

// XScreenSaver's settings file (~/.xscreensaver), as far as the app reads and edits it: the "programs:" list, in
// which the app keeps one entry of its own, and the one-line settings "mode:", "selected:" and "timeout:".
//
// The file is an X resource file written by XScreenSaver's settings program. "programs:" is one resource value
// continued over many lines (a line ending in a backslash goes on on the next one); its entries are separated by
// the two characters "\n" and each reads `[-] [visual:] ["Name"] command`, a leading "-" turning it off.
//
// Our entry is `"Tarnwick" '<installed program>' -root` on a line of its own. It is known by that name together
// with the installed saver's folder in its command, so a hand-made entry named "Tarnwick" that runs something else
// is left alone. Editing keeps every other line byte for byte; adding our entry at the end of the list, and taking
// it away again, only moves the continuation backslash of the line before it.
class XScreenSaverConfig {
public:
    struct Program {
        int index = 0;       // the position XScreenSaver's "selected:" counts (from 0); disabled entries count
        bool enabled = true; // no leading "-"
        QString name;        // the quoted name, empty when there is none
        QString command;     // the rest of the entry, its runs of blanks as one space
        bool ours = false;   // our marked entry
        qsizetype firstLine = 0;
        qsizetype lastLine = 0;
        bool wholeLines = false; // the entry alone fills lines firstLine to lastLine
    };

    // `saverFolder` is the installed saver's folder ("…/Screen Savers/Tarnwick.saver"), what marks our entry.
    XScreenSaverConfig(const QByteArray &bytes, QString saverFolder);

    // The path of the file for the current user: ~/.xscreensaver.
    static QString path();

    const std::vector<Program> &programs() const { return programs_; }
    bool hasProgramsList() const { return programsHeader_.has_value(); }
    // The position of our entry in the list, none when it has none.
    std::optional<int> ourIndex() const;
    // The trimmed value of a one-line setting ("mode", "selected", "timeout"), none when the file has none.
    std::optional<QString> value(const QString &key) const;

    // The file's bytes with our entry for `program` (replacing any earlier one in place, removing duplicates), or
    // none when the program's path cannot be written into the file safely (a quote, a backslash or a line break).
    std::optional<QByteArray> withEntry(const QString &program) const;
    // The file's bytes without our entry (unchanged when it has none).
    QByteArray withoutEntry() const;

    // The name a person knows an entry by: its quoted name, else its program's file name.
    static QString displayName(const Program &program);
    // "H:MM:SS", "M:SS" or a plain number of minutes (XScreenSaver's forms) as seconds; none for anything else.
    static std::optional<qint64> parseDuration(const QString &text);

private:
    void parse();
    QByteArray entryLine(const QString &program, bool continues) const;

    QList<QByteArray> lines_;
    QString saverFolder_;
    std::optional<qsizetype> programsHeader_;
    qsizetype programsEnd_ = 0; // the list's last line
    std::vector<Program> programs_;
};

} // namespace tarnwick
