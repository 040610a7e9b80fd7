/*
 * Passes QML's questions about illustrations on to AwakeArt, turning the kind string into a kind
 * first and answering with an empty name or zero width when that fails.
 */
#include "awake/AwakeStyle.h"

#include "awake/AwakeArt.h"

namespace tarnwick {

QString AwakeStyle::artName(const QString &kind) {
    const auto found = AwakeArt::kind(kind);
    return found ? AwakeArt::spotName(*found) : QString();
}

double AwakeStyle::headerArtWidth(const QString &kind) {
    const auto found = AwakeArt::kind(kind);
    return found ? AwakeArt::headerWidth(*found) : 0;
}

QString AwakeStyle::artFolder() {
    return AwakeArt::folder();
}

} // namespace tarnwick

#include "moc_AwakeStyle.cpp"
