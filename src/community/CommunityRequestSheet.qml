import Tarnwick.Kit
import Tarnwick.Community
import QtQuick

// The request sheet as a page presents it: a modal sheet named by the form's title, capped to its window, that
// shows the form while it is open and a model is given. The page opens and closes it as its own state says
// (the form's Escape, Cancel and Done ask the model to close); `opener` takes the focus back.
//
//     CommunityRequestSheet { id: requestSheet; opener: requestLink }   // model set as it opens
LanternSheet {
    id: sheet

    property CommunityRequestModel model: null

    objectName: "communityRequestSheet"
    title: sheet.model !== null ? sheet.model.title : ""
    contentItem: Loader {
        objectName: "communityRequestSheetLoader"
        active: sheet.visible && sheet.model !== null
        sourceComponent: CommunityRequestView {
            model: sheet.model
        }
    }
}
