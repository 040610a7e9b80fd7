#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace tarnwick {

// A leftover the clean-up finds on disk.
struct DiskItem {
    // The kinds of leftovers, in declaration order; their raw values are the case names.
    enum class Kind { scratch, version, build, npx, simulator };

    static constexpr std::array<Kind, 5> allKinds{Kind::scratch, Kind::version, Kind::build, Kind::npx,
                                                  Kind::simulator};

    static QString kindRawValue(Kind kind);
    // The kind of a raw value (exact match), or none.
    static std::optional<Kind> kindFromRawValue(const QString &raw);
};

// Hashes the kind's position in declaration order.
size_t qHash(DiskItem::Kind kind, size_t seed = 0) noexcept;

} // namespace tarnwick
