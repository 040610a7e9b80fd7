#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace tarnwick {

// The saver's design the user chose in the app. Written in the snapshot file as its raw value; the gallery
// and the pickers list the designs in the order of allCases().
class ScreensaverStyle {
public:
    enum Case {
        matrix,      // "matrix": token rain
        den,         // "den": Pemble's den
        dashboard,   // "dashboard"
        leaderboard, // "leaderboard"
    };

    // Implicit, so a case reads as a style: `ScreensaverStyle style = ScreensaverStyle::den;`.
    constexpr ScreensaverStyle(Case value)
        : value_(value) {}

    constexpr Case value() const { return value_; }

    // The design used wherever none is known: token rain.
    static constexpr ScreensaverStyle standard() { return matrix; }
    // The four designs in display order.
    static constexpr std::array<ScreensaverStyle, 4> allCases() { return {matrix, den, dashboard, leaderboard}; }

    // "matrix", "den", "dashboard", "leaderboard".
    QString rawValue() const;
    // The style whose raw value is exactly `raw` (case and spaces count); none for any other text.
    static std::optional<ScreensaverStyle> fromRawValue(QStringView raw);

    // "Token rain", "Pemble's den", "Dashboard", "Leaderboard".
    QString title() const;
    // One sentence describing the design, for the gallery and the setup guide.
    QString summary() const;

    friend constexpr bool operator==(ScreensaverStyle, ScreensaverStyle) = default;
    friend size_t qHash(ScreensaverStyle style, size_t seed = 0) noexcept { return ::qHash(int(style.value_), seed); }

private:
    Case value_;
};

} // namespace tarnwick
