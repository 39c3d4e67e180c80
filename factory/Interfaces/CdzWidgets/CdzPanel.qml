// The background of a control surface: a right click on it offers editing or reloading
// the interface's QML file.
import QtQuick

Rectangle {
    color: "#191919"

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: function(mouse) { cdzMenuHandler.showContextQmlFileMenu(Qt.point(mouse.x, mouse.y)) }
    }
}
