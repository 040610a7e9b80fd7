import Tarnwick.Kit
import QtQuick

// Stands in for the usage card until the first poll has answered.
Item {
    implicitWidth: 316
    implicitHeight: 92
}
