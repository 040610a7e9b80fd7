import Tarnwick.Popover
import QtQuick

// A launcher row drawn from a feature's row model (a LauncherRowModel): its values, and its click handed back to
// the model.
LauncherRow {
    id: row

    /// What the row shows; the launcher card hands it over as it makes the row.
    property QtObject rowModel

    glyph: rowModel !== null ? rowModel.glyph : ""
    title: rowModel !== null ? rowModel.title : ""
    fact: rowModel !== null ? rowModel.fact : ""
    hot: rowModel !== null && rowModel.hot
    loading: rowModel !== null && rowModel.loading
    help: rowModel !== null ? rowModel.help : undefined
    onOpen: if (rowModel !== null) rowModel.open()
}
