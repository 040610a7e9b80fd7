import Tarnwick.Kit
import Tarnwick.Crew
import QtQuick
import QtQuick.Layouts

// The crew views' kit in the gallery: faces by their initial at three sizes (one without a name), the calendar
// pills regular, compact and disabled with the quiet label, member chips in a flow, and a digest with headings,
// nested bullets and inline Markdown (a link, code, strikethrough and raw HTML that stays as typed).
ColumnLayout {
    id: section

    objectName: "crewGallerySection"
    Layout.fillWidth: true
    spacing: 16

    LanternSectionHeader {
        Layout.fillWidth: true
        title: "Crew views"
    }

    Row {
        spacing: 12
        CrewFace { name: "Wren"; size: 44 }
        CrewFace { name: "élodie"; size: 30.25; anchors.verticalCenter: parent.verticalCenter }
        CrewFace { name: "Aurelia"; face: "community-not-held"; size: 24; anchors.verticalCenter: parent.verticalCenter }
        CrewFace { name: ""; size: 30; anchors.verticalCenter: parent.verticalCenter }
    }

    Row {
        spacing: 10
        CrewPill { title: "Add to the calendar" }
        CrewPill { title: "Save"; enabled: false }
        CrewPill { title: "Cancel"; primary: false }
        CrewQuietLabel { title: "Delete" }
    }

    ColumnLayout {
        Layout.preferredWidth: 260
        spacing: 8
        CrewPill { Layout.fillWidth: true; title: "Run now"; compact: true }
        CrewPill { Layout.fillWidth: true; title: "See report"; compact: true; primary: false }
    }

    ChipFlow {
        Layout.preferredWidth: 320
        spacing: 6
        Repeater {
            model: ["Wren", "Aurelia", "Tom", "Élodie", "Marguerite", "Oskar", "Ines"]
            delegate: Rectangle {
                required property string modelData
                implicitWidth: chipText.implicitWidth + 24
                implicitHeight: 28
                radius: 14
                color: Palette.accentTint
                Text {
                    id: chipText
                    anchors.centerIn: parent
                    text: parent.modelData
                    textFormat: Text.PlainText
                    font: BrandFonts.sans(12.5, Font.Medium)
                    color: Palette.accentText
                }
            }
        }
    }

    CrewDigestText {
        Layout.preferredWidth: 520
        text: "# Weekly digest\n## What the crew did\n- **Wren** fixed the flaky build, see [the run](https://example.com/run)\n"
              + "  - kept `make check` green\n    * nested twice\n## Decisions\nA paragraph with *emphasis*, ~~old plan~~ "
              + "and <b>raw HTML</b>  kept as typed.\n### not a heading"
    }
}
