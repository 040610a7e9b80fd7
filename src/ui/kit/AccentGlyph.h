#pragma once

#include <QVariantMap>

namespace tarnwick {

// The two-tone icons (settings tabs, setup guide, the mascot's props) are drawn by AccentGlyph.qml; this is
// their geometry as the C++ side knows it. No instances.
class AccentGlyph {
public:
    AccentGlyph() = delete;

    // Path data in a 24-unit box: the outline, stroked in the outline colour, always present; an optional part
    // filled with the accent colour and an optional part stroked with it (nullptr when absent).
    struct Geometry {
        const char *outline = "";
        const char *accentFill = nullptr;
        const char *accentLine = nullptr;

        // The form AccentGlyph.qml takes as its `shape`: "outline", and "accentFill" and "accentLine" when present.
        QVariantMap toVariantMap() const;
    };
};

} // namespace tarnwick
