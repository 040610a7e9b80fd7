import Tarnwick.Popover
import QtQuick

// A launcher row drawn from a feature's row model (a LauncherRowModel): its values, and its click handed back to
// the model; its icon (`glyph`) is the one its drawn row was registered with.
LauncherRow {
    id: row

    /// What the row shows; the launcher card hands it over as it makes the row.
    property var rowModel

    title: rowModel ? rowModel.title : ""
    fact: rowModel ? rowModel.fact : ""
    hot: !!rowModel && rowModel.hot
    loading: !!rowModel && rowModel.loading
    help: rowModel ? rowModel.help : undefined
    onOpen: if (rowModel) rowModel.open()
}
