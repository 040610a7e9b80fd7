// What the sound-cue hook editors need to write their entries in a fuzz run: a home folder with a fake
// player and one sound file per cue, and the settings that turn every cue on for one agent.
#pragma once

#include "FuzzSupport.h"
#include "SecondReader.h"

#include "agents/AgentFiles.h"

#include "sounds/SoundCueInstaller.h"
#include "sounds/SoundCueSettings.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <optional>

namespace tarnwick::fuzz {

// A hooks file as the editors read it: a leading byte-order mark is not part of the text, blank is an empty
// object, anything but an object is none.
inline std::optional<nlohmann::json> object(const QByteArray &file) {
    const QByteArray bytes = withoutByteOrderMark(file);
    if (AgentFiles::isBlank(bytes)) {
        return nlohmann::json::object();
    }
    std::optional<nlohmann::json> value = AgentFiles::parseJson(bytes, AgentFiles::Numbers::keepText);
    const bool isObject = value && value->is_object();
    const std::optional<bool> secondReader = isObjectToSimdjson(bytes);
    check(!secondReader || *secondReader == isObject, "the editor and simdjson judge the file differently");
    if (!isObject) {
        return std::nullopt;
    }
    return value;
}

struct SoundCueFixture {
    QString home;
    SoundCueInstaller sounds;

    static SoundCueInstaller::Locations locations(const QString &home) {
        SoundCueInstaller::Locations places;
        places.soundsDirectory = home + QStringLiteral("/Sounds");
        places.resourceDirectory = home + QStringLiteral("/Shipped");
        places.systemSoundsDirectory = home + QStringLiteral("/Theme");
        places.playerFolders = QStringList{home + QStringLiteral("/bin")};
        return places;
    }

    explicit SoundCueFixture(const QString &folderName)
        : home(freshFolder(folderName))
        , sounds(home, locations(home)) {
        check(QDir().mkpath(home + QStringLiteral("/bin")) && QDir().mkpath(home + QStringLiteral("/Sounds")),
              "the fixture's folders could not be made");
        const QString player = home + QStringLiteral("/bin/pw-play");
        writeFile(player, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (SoundCue cue : allSoundCues) {
            writeFile(home + QStringLiteral("/Sounds/") + fileName(cue), "RIFF");
        }
    }

    static QString fileName(SoundCue cue) { return QStringLiteral("cue-%1.wav").arg(int(cue)); }

    static SoundCueSettings allOn(SoundTool tool) {
        SoundCueSettings settings = SoundCueSettings::defaults();
        settings.enabled = true;
        settings.tools = {tool};
        for (SoundCue cue : allSoundCues) {
            settings.cues[cue] = {true, SoundChoice::custom(fileName(cue)), false, 1.0};
        }
        return settings;
    }

    static SoundCueSettings off(SoundTool tool) {
        SoundCueSettings settings = allOn(tool);
        settings.enabled = false;
        return settings;
    }
};

} // namespace tarnwick::fuzz
