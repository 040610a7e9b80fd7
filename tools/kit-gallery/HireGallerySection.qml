import Tarnwick.Kit
import Tarnwick.Hiring
import QtQuick
import QtQuick.Layouts

// The hire page's building blocks in the gallery: role tiles chosen, plain, on the crew, empty and with a long
// name; the large arches by their initial, without a name and empty; the first-job box and the on-the-crew badge.
ColumnLayout {
    id: section

    objectName: "hireGallerySection"
    Layout.fillWidth: true
    spacing: 16

    LanternSectionHeader {
        Layout.fillWidth: true
        title: "Hiring"
    }

    Row {
        spacing: 8
        HireTile { name: "Wren"; job: "Reviews every pull request"; selected: true }
        HireTile { name: "Aurelia"; job: "Chief of staff" }
        HireTile { name: "Tom"; job: "Keeps the docs true"; hired: true }
        HireTile { name: "Someone new"; job: "Describe them"; empty: true }
        HireTile { name: "Marguerite-Élodie"; job: "Watches the flaky tests overnight" }
        HireTile { name: "<b>x</b>"; job: "<i>as typed</i>" }
    }

    Row {
        spacing: 24
        HireArch { name: "Wren"; width: 120; height: 156 }
        HireArch { name: ""; width: 62; height: 74; anchors.bottom: parent.bottom }
        HireArch { name: "Someone new"; empty: true; width: 120; height: 156 }
    }

    HireFirstJob {
        Layout.preferredWidth: 460
        text: "Ask Wren to review the open pull requests in this repository and note what needs a second look"
    }

    HireOnCrew {}
}
