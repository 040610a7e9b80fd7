#pragma once

#include "sounds/SoundCueInstaller.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tarnwick::test {

// A folder for one test with the places a SoundCueInstaller uses: the sounds folder, the shipped sounds, the
// theme sounds and a folder of fake players.
class SoundPlaces {
public:
    SoundPlaces() {
        QDir().mkpath(path("resources"));
        QDir().mkpath(path("system"));
        QDir().mkpath(path("bin"));
    }

    QString path(const QString &relative = {}) const {
        return relative.isEmpty() ? dir_.path() : dir_.path() + QLatin1Char('/') + relative;
    }

    QString write(const QString &relative, const QByteArray &bytes, int mode = 0644) const {
        const QString file = path(relative);
        QDir().mkpath(file.section(QLatin1Char('/'), 0, -2));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        ::chmod(QFile::encodeName(file).constData(), mode_t(mode));
        return file;
    }

    QByteArray read(const QString &relative) const {
        QFile in(path(relative));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // A fake player named `name` in bin/ that appends its arguments, one line per run, to `log`.
    QString fakePlayer(const QString &name = QStringLiteral("pw-play"), const QByteArray &extra = {}) const {
        return write(QStringLiteral("bin/") + name,
                     "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(path("player.log")) + "'\n" + extra,
                     0755);
    }

    SoundCueInstaller::Locations locations() const {
        return {path("Sounds"), path("resources"), path("system"), QStringList{path("bin")}};
    }
    SoundCueInstaller installer() const { return SoundCueInstaller(path("home"), locations()); }

private:
    QTemporaryDir dir_;
};

} // namespace tarnwick::test
