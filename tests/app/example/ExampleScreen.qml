import Tarnwick.Setup as Setup
import QtQuick

// The example's setup step, on the guide's page kit: the title and detail beside the mascot, then a card with
// one row that says how often it was counted.
Setup.GuidePage {
    id: screen

    /// The SetupGuide.
    property QtObject guide: null
    /// The ExampleCount the step shows.
    property QtObject count: null

    objectName: "exampleScreen"
    title: "Example"
    detail: "Count once more to go on."

    Setup.GuideCard {
        objectName: "exampleScreenCard"

        Setup.GuideRow {
            objectName: "exampleScreenRow"
            title: "Counted " + (screen.count ? screen.count.count : 0)
            detail: "The continue button counts one more."
        }
    }
}
