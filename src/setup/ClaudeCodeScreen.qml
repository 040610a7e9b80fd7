import Tarnwick.Kit as Kit
import Tarnwick.Setup
import QtQuick
import QtQuick.Layouts

// The Claude Code step: what the band is, a mock-up of it, what its state means here, and the problem box
// when adding it failed. Shown, it asks for the band's state once while none is known.
//
//     ClaudeCodeScreen { guide: setupGuide; stepState: claudeCodeGuideState }
GuidePage {
    id: screen

    /// The SetupGuide.
    property QtObject guide: null
    /// The step's ClaudeCodeGuideState.
    property QtObject stepState: null
    readonly property ClaudeCodeScreenModel model: ClaudeCodeScreenModel {
        guide: screen.guide
        stepState: screen.stepState
    }

    objectName: "claudeCodeScreen"
    title: model.title
    detail: model.detail
    prop: model.prop
    walking: model.walking

    Component.onCompleted: model.load()
    onVisibleChanged: {
        if (visible) {
            model.load();
        }
    }

    ClaudeCodeBandPreview {
        objectName: "claudeCodeScreenPreview"
        visible: screen.model.showsPreview
        opacity: screen.model.previewOpacity
        repo: screen.model.previewRepo
        status: screen.model.previewStatus
    }

    GuideCard {
        objectName: "claudeCodeScreenCard"
        visible: screen.model.showsRow

        GuideRow {
            objectName: "claudeCodeScreenRow"
            title: screen.model.rowTitle
            detail: screen.model.rowDetail
            dot: screen.model.rowDot
        }
    }

    GuideNote {
        objectName: "claudeCodeScreenNote"
        visible: text.length > 0
        text: screen.model.note
        role: "tertiaryText"
    }

    ClaudeCodeProblem {
        objectName: "claudeCodeScreenProblem"
        visible: screen.model.problem.length > 0
        title: screen.model.problemTitle
        text: screen.model.problem
    }
}
