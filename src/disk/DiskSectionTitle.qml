import Tarnwick.Kit
import QtQuick

// A section heading of the clean-up pages: the kit's group title, a heading to accessibility.
//
//     DiskSectionTitle { text: "Leftovers" }
LanternGroupTitle {
    objectName: "diskSectionTitle"
}
