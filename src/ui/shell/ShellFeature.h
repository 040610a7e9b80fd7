#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>

namespace tarnwick {

class ShellPlace;

// One entry of the shell window's sidebar. Every feature opens one place, its first page; every place belongs to
// one feature (ShellPlace::feature()).
enum class ShellFeature { dashboard, leaderboard, awake, cleanUp, crew, aws, screensaver, sounds, settings };

// Every feature in declaration order. The sidebar builds its own list.
inline constexpr std::array<ShellFeature, 9> allShellFeatures{
    ShellFeature::dashboard, ShellFeature::leaderboard, ShellFeature::awake,  ShellFeature::cleanUp, ShellFeature::crew,
    ShellFeature::aws,       ShellFeature::screensaver, ShellFeature::sounds, ShellFeature::settings};

// The name shown in the sidebar row and the rail's tooltip ("Dashboard", "Infra costs", …).
QString shellFeatureTitle(ShellFeature feature);
// The symbol name of its icon ("chart.bar", "internaldrive", …), a key of the kit's symbol table.
QString shellFeatureSymbol(ShellFeature feature);
// The place the feature opens.
ShellPlace shellFeaturePlace(ShellFeature feature);
// The case's name ("dashboard", "cleanUp", …), for logs and tests.
QString shellFeatureName(ShellFeature feature);

size_t qHash(ShellFeature feature, size_t seed = 0) noexcept;

} // namespace tarnwick
