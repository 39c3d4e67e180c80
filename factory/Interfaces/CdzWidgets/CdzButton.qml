// A button of a control surface: a click runs its command through "cadenzio", a right
// click offers MIDI learn for that command.
import QtQuick

Rectangle {
    id: button

    // What the button runs, in the words of cdzExecute.
    property string cdzType: "shortcut"
    property string cdzAction: "shortcutByID"
    property string cdzParameters: ""
    property string text: ""
    property color baseColor: "#2d2d30"
    readonly property string cdzItemType: "button"

    signal clicked()

    implicitWidth: 160
    implicitHeight: 60
    radius: 6
    color: area.pressed ? Qt.lighter(baseColor, 1.6) : (area.containsMouse ? Qt.lighter(baseColor, 1.2) : baseColor)
    border.color: "#2BC0FF"
    border.width: 1

    Text {
        anchors.fill: parent
        anchors.margins: 4
        text: button.text
        color: "white"
        font.pixelSize: Math.max(10, Math.min(button.height / 3, 22))
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: function(mouse) {
            if (mouse.button === Qt.RightButton) {
                cdzMenuHandler.showContextMenu(Qt.point(mouse.x, mouse.y), button.cdzType, button.cdzAction,
                                               button.cdzParameters)
                return
            }
            button.clicked()
            cadenzio.cdzExecute(button.cdzType, button.cdzAction, button.cdzParameters)
        }
    }
}
