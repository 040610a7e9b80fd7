#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace tarnwick::test {

// A temporary home folder for one test. Points TARNWICK_HOME, HOME and the XDG folders into it (and
// XDG_RUNTIME_DIR at a private 0700 folder inside it, or in /tmp when TMPDIR is too deep for a socket's path),
// and puts the old values back when it goes away.
// The test main makes one for the whole process too, so no test can reach the real home folder.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const;
    // The private runtime folder XDG_RUNTIME_DIR names.
    QString runtime() const { return runtime_; }
    // The absolute path of `relative` inside the home folder.
    QString file(const QString &relative) const;
    // Writes `bytes` to `relative`, creating its folders; returns the absolute path.
    QString write(const QString &relative, const QByteArray &bytes, int mode = 0644) const;
    QByteArray read(const QString &relative) const;
    bool exists(const QString &relative) const;
    // Moves `relative`'s modification time `seconds` into the past, as for a file saved that long ago (a file
    // saved a moment ago may still be being written, and the app waits before it edits one).
    void age(const QString &relative, int seconds = 3600) const;
    // Creates the folder `relative` (and its parents); returns the absolute path.
    QString mkdir(const QString &relative) const;

    // For the child process of a death test, which ends without unwinding, so no home of its would remove
    // itself: from then on homes are made inside the home the child inherited, which its parent removes, and a
    // runtime folder too deep for sockets gives way to the inherited one rather than to one in /tmp.
    static void makeHomesInInheritedHome();

private:
    void set(const char *name, const QString &value);
    // The longest runtime folder's path that leaves room for the sockets made in it.
    static constexpr qsizetype maxRuntimeBytes = 40;
    QTemporaryDir dir_;
    std::optional<QTemporaryDir> shortRuntime_;
    QString runtime_;
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

} // namespace tarnwick::test
