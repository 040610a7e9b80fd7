#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace tarnwick {

// The face of a crew member: the identifier convention, the file behind an identifier and the decoded
// thumbnails every crew view draws.
//
// A face identifier is "community-" followed by a member id (a portrait the community library downloaded and
// verified) or the name of a built-in portrait ("crew-<name>.jpg" in the application's data folder).
class CrewFaceFiles {
public:
    // The verified community portraits by member id: the community library's face table, read under its lock.
    // Until a verified catalog is held the table is empty, so every community face falls back to the initial.
    using CommunityLookup = std::function<QString(const QString &memberId)>;

    // The file of `face`, or empty. No file is opened: a community face is decided by `community` alone and
    // never looked for among the built-in portraits; a built-in name must be lower-case ASCII letters only,
    // and its file must exist in `dataFolder` (Paths::appDataFolder() when empty). Any thread, as long as
    // `community` may be called from it.
    static QString imageFile(const QString &face, const CommunityLookup &community, const QString &dataFolder = {});
    // The same with the community library's face table (empty until a verified catalog is adopted).
    static QString imageFile(const QString &face);

    // The member id of a community face in agent-id form, or empty when `face` is no well-formed one.
    static QString communityId(const QString &face);
    // Whether `face` is a valid built-in portrait name.
    static bool isBuiltInName(const QString &face);

    // The thumbnail of the picture at `path` whose longer side is `pixels`, decoded at that size (never at full
    // resolution), or a null image. Decoded pictures are kept for the life of the process under
    // cacheKey(path, pixels); a file that cannot be decoded is not kept and is tried again next time. Main
    // thread only.
    static QImage thumbnailOfFile(const QString &path, int pixels);
    // The same for a face identifier.
    static QImage thumbnail(const QString &face, int pixels);
    // The decoded picture under `key`, or a null image; never decodes. Main thread only.
    static QImage cached(const QString &key);
    static QString cacheKey(const QString &path, int pixels) { return path + u'@' + QString::number(pixels); }
    // How many pictures were decoded and how many are kept, for tests.
    static int decodes();
    static int cachedCount();

    // The pixel size of a face `size` points wide on a display of backing scale `scale`: rounded to the
    // nearest integer, halves away from zero.
    static int pixelsFor(double size, double scale);
    // The stand-in letter: the first user-perceived character of `name`, upper-cased; empty for an empty name.
    static QString initial(const QString &name);
};

} // namespace tarnwick
