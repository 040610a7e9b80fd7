import QtQml

// The root object the application engine loads. It owns no window of its own: the tray item and the
// windows are created by the application as they are needed.
QtObject {
    objectName: "appRoot"
}
