#pragma once

#include "app/myqdialog.h"

#include <QString>

#include <cstdint>
#include <vector>

class MidiConsoleFeed;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;
class QTimer;
struct DeviceConnectedEntry;
struct MidiAssignment;
struct MidiConsoleBatch;

// The MIDI console: MIDI traffic as table rows, the messages received from and sent to
// the devices, the associations that fired and the devices a rescan opened. The threads
// where MIDI passes queue what they see on the feed; a 40 ms timer turns it into rows
// while the console is shown. The main window makes one and keeps it. GUI thread.
class DialogMidiConsole : public MyQDialog {
    Q_OBJECT

public:
    // One row to be: a message or a fired association, decoded. Values below 0 are ones
    // the message lacks (channel -1: a system message).
    struct EventRow {
        uint64_t inHandle = 0;  // received from; 0 when sent
        uint64_t outHandle = 0; // sent to
        QString text;
        int status = -1;
        int channel = -1;
        int data1 = -1;
        int data2 = -1;
        std::vector<int> bytes;
        uint32_t timestampMs = 0;
        float songTick = 0.0f;
    };

    static constexpr int rowLimit = 500;
    static constexpr int tickMs = 40;

    explicit DialogMidiConsole(MidiConsoleFeed& feed, QWidget* parent = nullptr);
    // The producers stop queueing: a dying window sends no hide event of its own.
    ~DialogMidiConsole() override;

    // Appends the row unless the show options, the channel choice, an unknown device or
    // the filters keep it out (forced: shown even with MIDI events hidden); the oldest row
    // goes first when the table holds more than rowLimit rows.
    void addEventRow(const EventRow& row, bool forced);
    // A device a rescan opened, whatever the options and filters.
    void addDeviceConnectedRow(const DeviceConnectedEntry& entry, bool input);

    // The event text of a fired association: "Shortcut ", its context and its name.
    static QString shortcutText(const MidiAssignment& fired);
    // The bytes of a fired association: its status byte (the channel added below 0xF0),
    // data 1 and its value.
    static std::vector<int> shortcutBytes(const MidiAssignment& fired);

public Q_SLOTS:
    // Turns what the producers queued into rows.
    void myTimerFunc();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private Q_SLOTS:
    void on_DialogMidiConsole_finished(int result);
    void on_pushButtonClearMidiEvents_clicked();
    void on_pushButton_clicked();
    void on_useHexViewCheckBox_stateChanged(int state);

private:
    void buildForm();
    void mirrorChoicesToFeed();
    void addBatch(const MidiConsoleBatch& batch);
    void addMessages(const MidiConsoleBatch& batch);
    bool passesFilters(const QStringList& texts) const;
    void removeOldestRow();
    int appendRow(const QStringList& texts);
    void setCell(int row, int column, const QString& text, bool highlighted = false);

    MidiConsoleFeed& feed;
    QTimer* timer;
    QCheckBox* useHexViewCheckBox;
    QCheckBox* showMidiEventsCheckBox;
    QCheckBox* showShortcutsCheckBox;
    QCheckBox* interpretCcCheckBox;
    QComboBox* midiChannelComboBox;
    QLineEdit* filterLineEdit;
    QLineEdit* excludeFilterLineEdit;
    QTableWidget* tableWidgetMidiEvents;
    uint64_t rowsAdded = 0; // insertion order of the rows, kept in each row's first cell
};
