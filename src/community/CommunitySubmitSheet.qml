import Tarnwick.Kit
import Tarnwick.Community
import QtQuick

// The submit form as a page presents it: a modal sheet named by the form's title, capped to its window, that
// shows the form while it is open and a model is given. The page opens and closes it as its own state says
// (its Escape, Cancel and Done ask the model to close); `opener` takes the focus back.
//
//     CommunitySubmitSheet { id: submitSheet; opener: shareButton }   // model set as it opens
LanternSheet {
    id: sheet

    property CommunitySubmitModel model: null

    objectName: "communitySubmitSheet"
    title: sheet.model !== null ? sheet.model.title : ""
    contentItem: Loader {
        objectName: "communitySubmitSheetLoader"
        active: sheet.visible && sheet.model !== null
        sourceComponent: CommunitySubmitView {
            model: sheet.model
        }
    }
}
