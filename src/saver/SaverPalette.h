#pragma once

#include <QColor>

namespace tarnwick {

// The colours every design of the saver shares, opaque sRGB.
namespace SaverPalette {

inline constexpr QColor background{31, 26, 23};   // #1F1A17, the fill of the whole view
inline constexpr QColor track{46, 39, 35};        // #2E2723, the empty session bar
inline constexpr QColor bar{74, 64, 57};          // #4A4039, bars of past days
inline constexpr QColor text{237, 232, 225};      // #EDE8E1, today's count while fresh, the percentage
inline constexpr QColor secondary{168, 162, 158}; // #A8A29E, stale count, plan line, countdown, totals
inline constexpr QColor tertiary{120, 113, 108};  // #78716C, small headings, weekday letters, footer, hints
inline constexpr QColor brand{200, 76, 34};       // #C84C22, wordmark, session fill below 80 %, today's bar
inline constexpr QColor critical{229, 72, 77};    // #E5484D, session fill at 80 % and above

} // namespace SaverPalette

} // namespace tarnwick
