// Tools for building a song quickly on the selected track.
import QtQuick
import CdzWidgets

CdzPanel {
    id: panel
    width: 360
    height: 330

    // The variable holds the selected track's name.
    Component.onCompleted: cadenzio.registerProperty("selectedTrack", "string")

    Column {
        id: tools
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        // The buttons share the height left by the title, so that all of them show however
        // small the panel is drawn (the interface browser's preview shrinks it).
        readonly property real buttonHeight: (height - title.height - 4 * spacing) / 4

        Text {
            id: title
            color: "white"
            font.pixelSize: 16
            text: "Selected track: " + (cadenzio.properties.selectedTrack !== undefined
                                        ? cadenzio.properties.selectedTrack : "-")
        }
        CdzButton {
            width: parent.width
            height: tools.buttonHeight
            text: "Add Loops To Selection Track"
            cdzType: "loadScript"
            cdzAction: "AddLoopsToSelectedTrack.cdzs"
        }
        CdzButton {
            width: parent.width
            height: tools.buttonHeight
            text: "Unselect All Loops"
            cdzType: "scriptCommand"
            cdzAction: "unselectAllLoops"
        }
        CdzButton {
            width: parent.width
            height: tools.buttonHeight
            text: "Delete Selected Loops"
            cdzType: "scriptCommand"
            cdzAction: "deleteSelectedLoops"
        }
        CdzButton {
            width: parent.width
            height: tools.buttonHeight
            text: "Rewind All"
            cdzType: "scriptCommand"
            cdzAction: "setBar"
            cdzParameters: "1"
        }
    }
}
