#include "platform/ForeignFileTexts.h"

#include <QtGlobal>

#include <cerrno>
#include <utility>

namespace tarnwick::platform {

using Kind = AtomicFile::Error::Kind;

QString ForeignFileTexts::busy(const ForeignFileName &name) {
    const bool named = !name.program.isEmpty();
    // The program opens the sentence ("the crew member" too) and is named again as it was given.
    QString who = named ? name.program : QStringLiteral("Another program");
    who[0] = who.at(0).toUpper();
    const QString file = name.what.isEmpty() ? name.path : QStringLiteral("%1 (%2)").arg(name.what, name.path);
    return QStringLiteral("%1 kept saving %2, so Tarnwick could not change it yet. It will go through once %3 "
                          "pauses: try again then.")
        .arg(who, file, named ? name.program : QStringLiteral("that program"));
}

QString ForeignFileTexts::failure(const AtomicFile::Error &error, const ForeignFileName &name) {
    // A read-only mount refuses the first thing the edit makes, the backup or the temporary file, whose names mean
    // nothing to people: it is the file that cannot be changed there.
    if (error.errorNumber() == EROFS && error.kind() != Kind::read && error.kind() != Kind::notAFile) {
        return QStringLiteral("Could not change %1 because its file system is read-only.").arg(name.path);
    }
    switch (error.kind()) {
    case Kind::readOnly:
    case Kind::write:
    case Kind::sync:
    case Kind::replace:
        return AtomicFile::Error(error.kind(), name.path, error.errorNumber()).userText();
    case Kind::temporary:
        // The new version is written beside the file first: that is the file's write failing.
        return AtomicFile::Error(Kind::write, name.path, error.errorNumber()).userText();
    case Kind::folder:
    case Kind::link:
    case Kind::read:
    case Kind::backup:
    case Kind::notAFile:
    case Kind::notYours:
        break;
    }
    return error.userText();
}

ForeignFileError::ForeignFileError(const AtomicFile::Error &cause, QString text)
    : AtomicFile::Error(cause.kind(), cause.path(), cause.errorNumber())
    , text_(std::move(text))
    , bytes_(text_.toUtf8()) {}

ForeignFileError ForeignFileError::busy(const QString &path, const ForeignFileName &name) {
    return ForeignFileError(AtomicFile::Error(Kind::replace, path, EAGAIN), ForeignFileTexts::busy(name));
}

ForeignFileError ForeignFileError::naming(const AtomicFile::Error &error, const ForeignFileName &name) {
    return ForeignFileError(error, ForeignFileTexts::failure(error, name));
}

} // namespace tarnwick::platform
