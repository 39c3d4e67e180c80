#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <rapidxml/rapidxml.hpp>

#include <atomic>
#include <cstdint>
#include <utility>

// One MIDI-learn association from a MIDI event to a command, a chain's volume or pan, a
// plug-in parameter, a script or a QML control; also the learn capture record, the copy
// handed to the controller queue when an association fires and the copy a plug-in's GUI
// queue carries. A plain copyable value: a copy keeps the toggle state and the last
// trigger time, so a copied Toggle goes on from the same state. The byte strings are
// implicitly shared, so copying one on the MIDI thread allocates nothing.
struct MidiAssignment {
    // Scope bits ("MidiLearnScope"): whose assignment it is and when it acts.
    enum Scope : int32_t {
        generalScope = 0x01,
        chainScope = 0x02,
        pluginParameterScope = 0x04,
        songSettingsScope = 0x08,
        songSpecificScope = 0x10, // in a plug-in's list with eventId 0: its editor window
        pluginScope = 0x10,
        qmlFactoryScope = 0x20,
        qmlUserScope = 0x40,
        interfaceShownScope = 0x80,
    };
    // How an event matches (the field mode).
    enum Mode : int32_t { Control = 0, Toggle = 1, Gate = 2, PitchBend = 3, AnyEvent = 4 };
    // captureState once the MIDI thread has captured an event.
    static constexpr int32_t captured = -1000;

    // A counter the MIDI thread writes and the learn dialog polls without a lock; copied
    // as a plain value.
    struct CaptureState {
        std::atomic<int32_t> value{0};
        CaptureState() = default;
        CaptureState(const CaptureState& other)
            : value(other.value.load())
        {
        }
        CaptureState& operator=(const CaptureState& other)
        {
            value.store(other.value.load());
            return *this;
        }
        CaptureState& operator=(int32_t state)
        {
            value.store(state);
            return *this;
        }
        operator int32_t() const { return value.load(); }
    };

    // Whether an event matches: device, status, channel and data 1 equal (data 1 not for
    // PitchBend, nor with bendIgnoresData1 for statuses with bits 0xE0 set: pitch bend and
    // system messages), and for a Gate the value exactly. AnyEvent never compares data 1
    // and compares device, status and channel only as its same-flags ask.
    bool matches(uint64_t eventDevice, int eventStatus, int eventChannel, int eventData1, float eventValue,
                 bool bendIgnoresData1) const;
    // The value a match delivers, and the Toggle's bookkeeping: a Toggle flips when more
    // than debounceMs passed since its last match (every match counts as one) and gives
    // maxValue when on, minValue when off; a changed range maps eventValue 0..127 onto
    // minValue..maxValue (never below 0); otherwise unscaled.
    float deliveredValue(float eventValue, float unscaled, int64_t timestamp);

    // Offers an event to a capture record: while captureState is above 0 and the event is
    // on captureChannel (-1 any) and passes textFilter (none: no text test), each event
    // counts down, and at 1 the event is taken (device, msg, status, channel, data1,
    // value) and captureState becomes captured, written last for the polling dialog.
    // True when it was taken.
    bool offerToCapture(uint64_t eventDevice, int eventMsg, int eventStatus, int eventChannel, int eventData1,
                        float eventValue, bool (*textFilter)(const MidiAssignment&));

    // The same learning: equal event id, learned id, message, status, channel, data 1,
    // value, range and mapped device name.
    bool learnsTheSameAs(const MidiAssignment& other) const;

    // The scope bits' names joined with " | ": "General", "Chain", "Plugin Interface",
    // "Song specific" (the bit, then the songSpecific flag), "QML Factory", "QML User",
    // "UI open"; empty without any.
    QByteArray scopeText() const;
    // Whether the assignment acts only while its QML interface is shown (bit 0x80).
    void setOnlyWhenInterfaceShown(bool on);
    static QString eventTypeName(int32_t mode);

    // Reads the attributes of a "MidiAssigned" element into a default-made record. A
    // missing attribute keeps the field, except the older files' defaults (mode Control,
    // debounce 100 ms, no scaling, the three same-flags on, no script). A number that
    // cannot be read keeps its field and is logged naming the attribute and source; false
    // then. The device is not resolved here (resolveMidiAssignmentDevice).
    bool readXml(const rapidxml::xml_node<char>* element, const QString& source = QString());
    // Appends a "MidiAssigned" element with its 23 attributes in their order to parent
    // (when given); name is written as "midiLearnName".
    rapidxml::xml_node<char>* writeXml(rapidxml::xml_document<char>& document, rapidxml::xml_node<char>* parent,
                                       const QByteArray& displayName) const;
    rapidxml::xml_node<char>* writeXml(rapidxml::xml_document<char>& document, rapidxml::xml_node<char>* parent) const
    {
        return writeXml(document, parent, name);
    }

    CaptureState captureState;   // 0 idle; n > 0 the n-th passing event is captured; captured
    int32_t eventId = 0;         // command event id, transport code, chain target or parameter index
    uint64_t device = 0;         // input handle or virtual id, resolved from mappedName
    QByteArray mappedName;       // mapped name of the learned device
    QByteArray name;             // label of the learned action ("midiLearnName")
    QByteArray parameterName;    // title of the learned plug-in parameter; not stored
    QString includeText;         // capture: the event description must contain it
    QString excludeText;         // capture: the event description must not contain it
    int32_t captureChannel = -1; // capture: only this channel 0..15; -1 any
    uint32_t midiLearnId = 0;    // plug-in parameter id
    int32_t msg = 0;             // the driver's message code (963 short message)
    int32_t status = 0;          // status kind without channel; whole byte for system messages
    int32_t channel = 0;         // 0..15 (-1 system message)
    int32_t data1 = 0;           // note or controller number
    bool learned = false;        // the learn dialog saw the capture
    float value = 0.0f;          // learned value; a Gate's level; in a copy the value delivered
    int32_t minValue = 0;
    int32_t maxValue = 127;
    bool minMaxChanged = false; // scale values into minValue..maxValue
    bool toggleState = false;
    int32_t mode = Gate;
    int32_t debounceMs = 100;
    int32_t rankGate = 1;
    uint64_t consoleTime = 0;    // console copy: ms since start
    float consoleBeat = 0.0f;    // console copy: song position in beats
    int64_t lastTriggerTime = 0; // driver time stamp (ms) of the last Toggle match
    int32_t scope = generalScope;
    QByteArray scriptId;
    QByteArray scriptName;
    QByteArray scriptArguments;
    bool useMidiEventAsArguments = true;
    int32_t interfacePathId = 0; // the QML interface the assignment drives; 0 none
    QByteArray pendingInterfaceKey;
    bool songSpecific = false;
    // In a copy that loop playback fired: the event was played by a caller that may not
    // run privileged commands. Not stored.
    bool firedByRestrictedSender = false;
    bool sameDevice = true;
    bool sameStatus = true;
    bool sameChannel = true;
    // Attributes of the element that this build does not know (a newer version's), kept
    // in order and written back after the known ones.
    QList<std::pair<QByteArray, QByteArray>> unknownAttributes;
};
