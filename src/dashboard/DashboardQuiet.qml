import Tarnwick.Kit
import QtQuick

// A quiet note where data would be. It wraps onto as many lines as it needs and is never cut.
//
//     DashboardQuiet { width: parent.width; text: "Your streak is on the web." }
Text {
    objectName: "dashboardQuiet"
    textFormat: Text.PlainText
    font: BrandFonts.sans(13, Font.Normal)
    color: LanternPalette.secondaryText
    wrapMode: Text.Wrap
    lineHeightMode: Text.FixedHeight
    // Two more than the face's own line spacing.
    lineHeight: quietMetrics.lineSpacing + 2
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    FontMetrics {
        id: quietMetrics
        font: BrandFonts.sans(13, Font.Normal)
    }
}
