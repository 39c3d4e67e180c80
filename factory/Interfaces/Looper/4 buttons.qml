// A hardware looper of four foot switches: record loops one after the other, move to the
// next track, start over.
import QtQuick
import CdzWidgets

CdzPanel {
    width: 480
    height: 160

    Row {
        anchors.centerIn: parent
        spacing: 12

        CdzButton {
            width: 60
            height: 120
            text: "?"
            cdzType: "scriptCommand"
            cdzAction: "printInMessageBox"
            // In quotes: the help text is one argument, not one per word.
            cdzParameters: "\"Loop: records a new loop on the selected track, click again to end it and record the next one. "
                           + "Change Track: selects the next track. Reset: deletes every loop. "
                           + "Right-click a button to link it to a MIDI pedal.\""
        }
        CdzButton {
            width: 120
            height: 120
            text: "Loop"
            baseColor: "#7a1f1f"
            cdzType: "loadScript"
            cdzAction: "LoopPedal.cdzs"
        }
        CdzButton {
            width: 120
            height: 120
            text: "Change Track"
            cdzAction: "shortcutByID"
            cdzParameters: "33"
        }
        CdzButton {
            width: 120
            height: 120
            text: "Reset"
            cdzType: "scriptCommand"
            cdzAction: "deleteAllLoops"
        }
    }
}
