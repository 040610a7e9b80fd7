#pragma once

#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QString>

namespace tarnwick::platform {

// Whose file an edit was for, as people read it, so every editor of another program's file (ForeignFileEdit)
// says the same things in the same words when its edit could not be made.
struct ForeignFileName {
    // The program that saves the file ("Codex"); empty for a file that any program may write (a shell start-up
    // file): "another program" then.
    QString program;
    // What the file is to that program ("its hooks file"); empty: the path alone names it.
    QString what;
    // The file as shown ("~/.codex/hooks.json").
    QString path;
};

class ForeignFileTexts {
public:
    ForeignFileTexts() = delete;

    // The edit ended `busy` or `changed`: the other program kept saving the file, nothing was written, and the
    // edit will go through once it pauses. "Codex kept saving its hooks file (~/.codex/hooks.json), so Tarnwick
    // could not change it yet. It will go through once Codex pauses: try again then."
    static QString busy(const ForeignFileName &name);

    // A failed edit in words that name the file, never the backup or the temporary file beside it:
    // - on a read-only file system (EROFS), whichever step met it, the file could not be changed because of that;
    // - a file its owner made read-only, in AtomicFile's own words;
    // - a write that failed (a full disk) says what could not be done for the file: write (the temporary file
    //   beside it included), save to disk, or replace it;
    // - anything else (a read, a folder, a backup that failed for another reason) as AtomicFile says it.
    static QString failure(const AtomicFile::Error &error, const ForeignFileName &name);
};

// An AtomicFile::Error of an edit of another program's file, with the words of ForeignFileTexts: the kind, path
// and number stay those of the step that failed (a busy file: Kind::replace, EAGAIN), so callers that tell
// AtomicFile's errors apart still can; userText() and what() give the words. A caller that holds it as an
// AtomicFile::Error gets the words from what() (userText() is not virtual).
class ForeignFileError : public AtomicFile::Error {
public:
    ForeignFileError(const AtomicFile::Error &cause, QString text);

    // The edit ended `busy` or `changed` on `path`.
    static ForeignFileError busy(const QString &path, const ForeignFileName &name);
    // `error` in the words of ForeignFileTexts::failure.
    static ForeignFileError naming(const AtomicFile::Error &error, const ForeignFileName &name);

    QString userText() const { return text_; }
    const char *what() const noexcept override { return bytes_.constData(); }

private:
    QString text_;
    QByteArray bytes_;
};

} // namespace tarnwick::platform
