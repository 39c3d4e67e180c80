// Tools for building a song quickly on the selected track.
import QtQuick
import CdzWidgets

CdzPanel {
    id: panel
    width: 360
    height: 330

    Component.onCompleted: cadenzio.registerProperty("selectedTrack", "int")

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        Text {
            color: "white"
            font.pixelSize: 16
            text: "Selected track: " + (cadenzio.properties.selectedTrack !== undefined
                                        ? cadenzio.properties.selectedTrack : "-")
        }
        CdzButton {
            width: parent.width
            text: "Add Loops To Selection Track"
            cdzType: "loadScript"
            cdzAction: "AddLoopsToSelectedTrack.cdzs"
        }
        CdzButton {
            width: parent.width
            text: "Unselect All Loops"
            cdzType: "scriptCommand"
            cdzAction: "unselectAllLoops"
        }
        CdzButton {
            width: parent.width
            text: "Delete Selected Loops"
            cdzType: "scriptCommand"
            cdzAction: "deleteSelectedLoops"
        }
        CdzButton {
            width: parent.width
            text: "Rewind All"
            cdzType: "scriptCommand"
            cdzAction: "setBar"
            cdzParameters: "1"
        }
    }
}
