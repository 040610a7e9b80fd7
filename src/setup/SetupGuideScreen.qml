import QtQuick

// The guide's area of the setup window: the screen the guide's current step defines, made afresh with the guide
// and the step's own properties when the step changes; nothing on the sign-in step.
//
//     SetupGuideScreen { guide: setupGuide }
Item {
    id: host

    /// The SetupGuide.
    property QtObject guide: null
    readonly property string step: guide ? guide.step : ""
    readonly property Item screen: loader.item

    objectName: "setupGuideScreen"

    function load() {
        // Emptied first: two steps may show the same component, each made anew.
        loader.source = "";
        if (host.guide === null || host.guide.screen.toString() === "")
            return;
        const properties = Object.assign({}, host.guide.screenProperties);
        properties.guide = host.guide;
        loader.setSource(host.guide.screen, properties);
    }
    onStepChanged: host.load()
    Component.onCompleted: host.load()

    Loader {
        id: loader
        anchors.fill: parent
    }
}
