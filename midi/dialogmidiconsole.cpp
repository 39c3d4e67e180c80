/*
 * Shows MIDI traffic, triggered associations and device connections as rows of a table. Producers
 * leave entries in the feed; a timer on the GUI thread takes them as a batch, and addBatch turns
 * them into rows through addEventRow, which applies the channel choice and the text filters. The
 * feed's flags carry the dialog's visibility and choices the other way. Rows are built with the
 * table's sorting off and carry their arrival order in a hidden role, so the oldest can be found
 * after any sort. The feed has to outlive the dialog, whose destructor still writes to it.
 */
#include "midi/dialogmidiconsole.h"

#include "app/formbuilding.h"
#include "app/midiassignment.h"
#include "app/numberfunctions.h"
#include "app/textclassification.h"
#include "engine/midiconsolefeed.h"
#include "mainwindow/windowtarno2.h"
#include "midi/mididevicelookups.h"
#include "midi/midimessagenames.h"
#include "preferences/colorpalette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order is relied on in several places: the header labels and widths follow it, appendRow
// fills the first four columns from its texts, and the value columns from channel to data must
// stay adjacent because the hex switch rewrites that range. columnCount stays last.
enum Column {
    dirColumn,
    deviceColumn,
    mappedNamesColumn,
    eventColumn,
    channelColumn,
    statusColumn,
    parameterColumn,
    valueColumn,
    dataColumn,
    timestampColumn,
    songTickColumn,
    columnCount
};

// The cells that show MIDI values, in decimal or hexadecimal.
constexpr int firstValueColumn = channelColumn;
constexpr int lastValueColumn = dataColumn;

const char* const rescanToolTip =
    "<html><head/><body><p>MIDI devices are automatically scanned while a song is stopped so newly connected (or "
    "restarted) devices are detected. However for some devices, Windows does not detect when they disconnect so "
    "Cadenzio can not detect a reconnection. This button will force the reconnection of all devices. It is not "
    "necessary to do this manually for most MIDI devices.</p></body></html>";

const QString mappedNameSeparator = QStringLiteral(" | ");

// Pads to two digits, and toUpper also raises the pattern's own "h": 10 becomes "0AH" and 127
// becomes "7FH".
QString hexValue(int value, const char* pattern)
{
    return QString::fromLatin1(pattern).arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString valueText(int value, bool hex)
{
    return hex ? hexValue(value, "%1h") : QString::number(value);
}

// Both forms put a blank after each byte, the hexadecimal one through its pattern. The bytes 144,
// 60, 100 give "144 60 100 " or "90H 3CH 64H ".
QString dataText(const std::vector<int>& bytes, bool hex)
{
    QString text;
    for (int byte : bytes)
        text += hex ? hexValue(byte, "%1h ") : QString::number(byte) + QLatin1Char(' ');
    return text;
}

QColor highlightColor()
{
    return colorPalette.color(highlightedTextAndWidgetsColorId);
}

// The context a fired association is shown in, from its scope bits.
QString scopePrefix(int32_t scope)
{
    // The first matching bit wins, so the order here is a priority: a scope with both the chain
    // and the plug-in bit shows as "(Chain): ". A scope with none of these bits gets no prefix.
    const std::pair<int32_t, const char*> prefixes[] = {
        {MidiAssignment::generalScope, "(General): "},
        {MidiAssignment::chainScope, "(Chain): "},
        {MidiAssignment::pluginParameterScope, "(PluginParameter): "},
        {MidiAssignment::pluginScope, "(PluginInterface): "},
    };
    for (const auto& [bit, prefix] : prefixes) {
        if (scope & bit)
            return QString::fromLatin1(prefix);
    }
    return QString();
}

} // namespace

DialogMidiConsole::DialogMidiConsole(MidiConsoleFeed& consoleFeed, QWidget* parent)
    : MyQDialog(parent)
    , feed(consoleFeed)
    , timer(new QTimer(this))
    , useHexViewCheckBox(named<QCheckBox>("useHexViewCheckBox", QStringLiteral("Hex view")))
    , showMidiEventsCheckBox(named<QCheckBox>("showMidiEventsCheckBox", QStringLiteral("Show MIDI events")))
    , showShortcutsCheckBox(named<QCheckBox>("showShortcutsCheckBox", QStringLiteral("Show triggered shortcuts")))
    , interpretCcCheckBox(named<QCheckBox>("interpretCcCheckBox", QStringLiteral("Interpret CC")))
    , midiChannelComboBox(named<QComboBox>("midiChannelComboBox"))
    , filterLineEdit(named<QLineEdit>("filterLineEdit"))
    , excludeFilterLineEdit(named<QLineEdit>("excludeFilterLineEdit"))
    , tableWidgetMidiEvents(named<QTableWidget>("tableWidgetMidiEvents"))
{
    // connectSlotsByName also looks at the dialog itself, so this name is what connects
    // on_DialogMidiConsole_finished. Renaming one without the other would leave the timer running
    // after the dialog is closed.
    setObjectName(QStringLiteral("DialogMidiConsole"));
    setWindowTitle(QStringLiteral("MIDI Console"));
    resize(945, 361);
    // buildForm sets the default choices and makes the widgets children of the dialog.
    // mirrorChoicesToFeed then copies those defaults, and connectSlotsByName needs the children to
    // exist, so both come after it.
    buildForm();
    connect(timer, &QTimer::timeout, this, &DialogMidiConsole::myTimerFunc);
    mirrorChoicesToFeed();
    QMetaObject::connectSlotsByName(this);
    setAlwaysOnTop(true);
}

DialogMidiConsole::~DialogMidiConsole()
{
    // Destroying a dialog that is still shown does not reach the hideEvent below, because the
    // derived part is gone by the time the base class hides the window. Without this store the
    // feed would keep counting the console as visible.
    feed.visible.store(false);
}

void DialogMidiConsole::buildForm()
{
    showMidiEventsCheckBox->setChecked(true);
    showShortcutsCheckBox->setChecked(true);
    // "All" takes index 0, so the index of a later item equals its channel number from 1 to 16.
    // addEventRow and the feed's channelChoice use the index in that sense.
    midiChannelComboBox->addItem(QStringLiteral("All"));
    for (int channel = 1; channel <= 16; ++channel)
        midiChannelComboBox->addItem(QString::number(channel));
    filterLineEdit->setMaximumWidth(60);
    excludeFilterLineEdit->setMaximumWidth(60);
    auto* filterLabel = named<QLabel>("label", QStringLiteral("Filter: "));
    filterLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* top = new QHBoxLayout;
    for (QWidget* widget : std::initializer_list<QWidget*>{
             useHexViewCheckBox, showMidiEventsCheckBox, showShortcutsCheckBox, interpretCcCheckBox,
             named<QLabel>("label_2", QStringLiteral("MIDI channel: ")), midiChannelComboBox, filterLabel,
             named<QLabel>("label_3", QStringLiteral("inc.")), filterLineEdit,
             named<QLabel>("label_4", QStringLiteral("excl.")), excludeFilterLineEdit})
        top->addWidget(widget);

    QTableWidget* table = tableWidgetMidiEvents;
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    table->setColumnCount(columnCount);
    table->setHorizontalHeaderLabels({"Dir", "Device", "Mapped Names", "Event", "Channel", "Status", "Parameter",
                                      "Value", "Data", "Timestamp", "Song Tick"});
    const int widths[columnCount] = {25, 120, 175, 150, 75, 75, 75, 75, 150, 75, 75};
    for (int column = 0; column < columnCount; ++column)
        table->setColumnWidth(column, widths[column]);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(14);
    // Rows keep their arrival order until a header is clicked.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);

    auto* clearButton = named<QPushButton>("pushButtonClearMidiEvents", QStringLiteral("Clear MIDI events"));
    clearButton->setToolTip(QStringLiteral("Clear all MIDI messages"));
    // Push buttons in a dialog are auto-default unless told otherwise, so Enter in a filter field
    // could press this one and empty the table.
    clearButton->setAutoDefault(false);
    auto* rescanButton = named<QPushButton>("pushButton", QStringLiteral("Rescan all MIDI devices"));
    rescanButton->setMinimumWidth(140);
    rescanButton->setAutoDefault(false);
    rescanButton->setToolTip(QString::fromLatin1(rescanToolTip));
    // Takes Enter, so that Enter in a filter closes nothing.
    auto* dummyButton = named<QPushButton>(
        "invisibleDummyButton", QStringLiteral("Invisible dummy button to do nothing when Enter is pressed"));
    auto* buttonBox = dialogButtonBox(this, QDialogButtonBox::Close);
    buttonBox->setFixedWidth(150);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(clearButton);
    bottom->addWidget(rescanButton);
    bottom->addWidget(dummyButton);
    bottom->addStretch();
    bottom->addWidget(buttonBox);
    dummyButton->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table);
    layout->addLayout(bottom);
}

// The producers on other threads read the choices from the feed, never from the widgets.
void DialogMidiConsole::mirrorChoicesToFeed()
{
    // Hex view and CC interpretation are not mirrored: they affect how rows are written, which
    // happens on the GUI thread. The channel goes out as the combo box index, 0 for all.
    const auto mirror = [this] {
        feed.showMidiEvents.store(showMidiEventsCheckBox->isChecked());
        feed.showShortcuts.store(showShortcutsCheckBox->isChecked());
        feed.channelChoice.store(midiChannelComboBox->currentIndex());
    };
    connect(showMidiEventsCheckBox, &QCheckBox::toggled, this, mirror);
    connect(showShortcutsCheckBox, &QCheckBox::toggled, this, mirror);
    connect(midiChannelComboBox, &QComboBox::currentIndexChanged, this, mirror);
    // The defaults were set before the connections above existed, so no signal has reported them;
    // this call sends the starting state.
    mirror();
}

void DialogMidiConsole::showEvent(QShowEvent* event)
{
    timer->start(tickMs);
    feed.visible.store(true);
    MyQDialog::showEvent(event);
}

void DialogMidiConsole::hideEvent(QHideEvent* event)
{
    // The timer is not stopped here but in the finished slot, so a plain hide() leaves it ticking
    // and batches are still taken while producers see the console as not visible.
    feed.visible.store(false);
    MyQDialog::hideEvent(event);
}

void DialogMidiConsole::on_DialogMidiConsole_finished(int)
{
    timer->stop();
}

// Takes a batch by reference, so the clear() at the end acts on the feed's own object and must
// come after the last row is made from it. Updates are off meanwhile, so a long batch is painted
// once. An empty batch returns early and does not scroll the table away from where the user is
// reading.
void DialogMidiConsole::myTimerFunc()
{
    MidiConsoleBatch& batch = feed.takeBatch();
    if (batch.empty())
        return;
    QTableWidget* table = tableWidgetMidiEvents;
    table->setUpdatesEnabled(false);
    {
        const QSignalBlocker blocker(table);
        // A sorted table would move a row away while its cells are being filled.
        table->setSortingEnabled(false);
        addBatch(batch);
        table->setSortingEnabled(true);
    }
    table->setUpdatesEnabled(true);
    table->scrollToBottom();
    batch.clear();
}

// Rows of one tick are grouped by kind, connections first, then messages, then triggered
// associations. Their timestamps can therefore step back within a batch.
void DialogMidiConsole::addBatch(const MidiConsoleBatch& batch)
{
    for (const DeviceConnectedEntry& entry : batch.inConnected)
        addDeviceConnectedRow(entry, true);
    for (const DeviceConnectedEntry& entry : batch.outConnected)
        addDeviceConnectedRow(entry, false);
    addMessages(batch);
    for (size_t i = 0; i < batch.triggeredCount; ++i) {
        const MidiAssignment& fired = batch.triggered[i];
        EventRow row;
        row.inHandle = fired.device;
        row.text = shortcutText(fired);
        row.status = fired.status;
        row.channel = fired.channel;
        row.data1 = fired.data1;
        row.data2 = int(fired.value);
        row.bytes = shortcutBytes(fired);
        row.timestampMs = uint32_t(fired.consoleTime);
        row.songTick = fired.consoleBeat;
        // Forced, so the row appears even with "Show MIDI events" off. The channel choice and the
        // text filters still apply to it.
        addEventRow(row, true);
    }
}

// The feed keeps no more messages than a tick shows; the decoder thins a running MIDI
// clock.
void DialogMidiConsole::addMessages(const MidiConsoleBatch& batch)
{
    // Clamped, so that a count larger than the room cannot lead to a read past the stored
    // messages.
    const size_t count = std::min(batch.messageCount, MidiConsoleBatch::messageRoom);
    for (size_t i = 0; i < count; ++i) {
        const MidiConsoleMessage& message = batch.messages[i];
        // A fresh row per message keeps values of the previous one from showing up where
        // describeMidiMessage sets nothing. When that call returns false, the message gets no row.
        EventRow row;
        row.inHandle = message.inHandle;
        row.outHandle = message.outHandle;
        row.bytes = batch.messageBytes(message);
        row.timestampMs = message.timestampMs;
        row.songTick = message.songTick;
        if (describeMidiMessage(row.bytes, row.text, row.channel, row.status, row.data1, row.data2,
                                interpretCcCheckBox->isChecked()))
            addEventRow(row, false);
    }
}

QString DialogMidiConsole::shortcutText(const MidiAssignment& fired)
{
    return QStringLiteral("Shortcut ") + scopePrefix(fired.scope) + QString::fromUtf8(fired.name);
}

std::vector<int> DialogMidiConsole::shortcutBytes(const MidiAssignment& fired)
{
    // Below 0xF0 the low four bits of a status byte carry the channel: 0xB0 with channel 2 gives
    // 0xB2. A negative channel counts as 0. From 0xF0 on, system messages have no channel, so the
    // status is used as it is.
    const int status = fired.status < 0xF0 ? fired.status + std::max(fired.channel, 0) : fired.status;
    return {status, fired.data1, int(fired.value)};
}

// Adds one row if it passes the choices, the device lookup and the filters, in that order. The
// checkbox and channel are tested again here, although the feed has them too, so entries queued
// before a change follow the present choice.
void DialogMidiConsole::addEventRow(const EventRow& row, bool forced)
{
    if (!forced && !showMidiEventsCheckBox->isChecked())
        return;
    const int channelChoice = midiChannelComboBox->currentIndex();
    // Row channels count from 0, with a negative one for none: channel 0 passes choice 1. A
    // message without a channel gives -1 + 1 = 0, which equals no numbered choice, so it is listed
    // under "All" alone.
    if (channelChoice != 0 && row.channel + 1 != channelChoice)
        return;
    // Before the filters: traffic that is filtered out still makes room.
    if (tableWidgetMidiEvents->rowCount() > rowLimit)
        removeOldestRow();
    // An input handle other than 0 marks the row as incoming; with 0 the output handle is looked
    // up instead.
    const bool input = row.inHandle != 0;
    const QString device =
        QString::fromStdString(input ? midiInputDeviceName(row.inHandle) : midiOutputDeviceName(row.outHandle));
    if (device.isEmpty())
        return;
    const QString mappedNames = QString::fromStdString(
        input ? joinMidiInMappedNames(row.inHandle, row.channel, mappedNameSeparator.toStdString())
              : joinMidiOutMappedNames(row.outHandle, row.channel, mappedNameSeparator.toStdString()));
    const QStringList texts{input ? QStringLiteral("IN") : QStringLiteral("OUT"), device, mappedNames, row.text};
    if (!passesFilters(texts))
        return;
    const bool hex = useHexViewCheckBox->isChecked();
    const int index = appendRow(texts);
    for (int column = dirColumn; column <= eventColumn; ++column)
        tableWidgetMidiEvents->item(index, column)->setTextAlignment(Qt::AlignCenter);
    // A negative value means the message has no such part and leaves its cell out. The channel is
    // shown counting from 1, but a missing one is kept at -1, since adding 1 would turn it into a
    // visible 0.
    if (!row.bytes.empty()) {
        const std::pair<int, int> values[] = {{channelColumn, row.channel < 0 ? -1 : row.channel + 1},
                                              {statusColumn, row.status},
                                              {parameterColumn, row.data1},
                                              {valueColumn, row.data2}};
        for (const auto& [column, value] : values) {
            if (value >= 0)
                setCell(index, column, valueText(value, hex), hex);
        }
    }
    setCell(index, dataColumn, dataText(row.bytes, hex), hex);
    setCell(index, timestampColumn, QString::number(row.timestampMs));
    setCell(index, songTickColumn, QString::number(row.songTick, 'f', 3));
}

// Searches the direction, device, mapped names and event texts, not the numbers, and ignores case,
// so "in" also matches the "IN" of incoming rows. The exclude filter is tested first and wins when
// both match; an empty filter has no effect.
bool DialogMidiConsole::passesFilters(const QStringList& texts) const
{
    const auto found = [&texts](const QString& wanted) {
        return std::any_of(texts.begin(), texts.end(),
                           [&wanted](const QString& text) { return text.contains(wanted, Qt::CaseInsensitive); });
    };
    const QString excluded = excludeFilterLineEdit->text();
    if (!excluded.isEmpty() && found(excluded))
        return false;
    const QString included = filterLineEdit->text();
    return included.isEmpty() || found(included);
}

// Goes straight to appendRow, so the channel choice, the text filters and the row limit are not
// applied to connections. Its value and data cells stay unset, which the hex switch has to allow
// for.
void DialogMidiConsole::addDeviceConnectedRow(const DeviceConnectedEntry& entry, bool input)
{
    const std::string names = input ? joinMidiInMappedNames(entry.inHandle, anyMidiChannelIndex, " | ")
                                    : joinMidiOutMappedNames(entry.outHandle, anyMidiChannelIndex, " | ");
    const int index = appendRow(
        {input ? QStringLiteral("IN") : QStringLiteral("OUT"), entry.deviceName, QString::fromStdString(names),
         input ? QStringLiteral("In Device Connected") : QStringLiteral("Out Device Connected")});
    for (int column = deviceColumn; column <= eventColumn; ++column)
        tableWidgetMidiEvents->item(index, column)->setTextAlignment(Qt::AlignCenter);
    setCell(index, timestampColumn, QString::number(entry.timestampMs));
    setCell(index, songTickColumn, QString::number(entry.songTick, 'f', 3));
}

// The sort may have moved the oldest row anywhere: the first cell of each row carries its
// place in the arrival order.
void DialogMidiConsole::removeOldestRow()
{
    QTableWidget* table = tableWidgetMidiEvents;
    int oldest = -1;
    qulonglong oldestOrder = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Read without a null check, which relies on appendRow having given the row a first cell.
        // With the orders 7, 5 and 9, the row holding 5 is removed.
        const qulonglong order = table->item(row, dirColumn)->data(Qt::UserRole).toULongLong();
        if (oldest < 0 || order < oldestOrder) {
            oldest = row;
            oldestOrder = order;
        }
    }
    if (oldest >= 0)
        table->removeRow(oldest);
}

// The table's sorting is off meanwhile, so the new row stays the last one.
int DialogMidiConsole::appendRow(const QStringList& texts)
{
    QTableWidget* table = tableWidgetMidiEvents;
    const int index = table->rowCount();
    table->insertRow(index);
    for (int column = 0; column < int(texts.size()); ++column)
        table->setItem(index, column, new QTableWidgetItem(texts[column]));
    // Kept in the user role, so the number is neither displayed nor part of the text that sorting
    // compares. Clearing the table does not reset the counter, so later rows keep rising numbers.
    table->item(index, dirColumn)->setData(Qt::UserRole, qulonglong(rowsAdded++));
    return index;
}

void DialogMidiConsole::setCell(int row, int column, const QString& text, bool highlighted)
{
    // The table takes ownership of the item and deletes the one it replaces.
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    if (highlighted)
        item->setForeground(highlightColor());
    tableWidgetMidiEvents->setItem(row, column, item);
}

void DialogMidiConsole::on_pushButtonClearMidiEvents_clicked()
{
    tableWidgetMidiEvents->clearContents();
    tableWidgetMidiEvents->setRowCount(0);
}

void DialogMidiConsole::on_pushButton_clicked()
{
    if (mainWindow)
        mainWindow->reopenMidiDevices(true);
}

// Rows added in the hexadecimal view end in "H", converted ones in "h": both convert back.
void DialogMidiConsole::on_useHexViewCheckBox_stateChanged(int)
{
    const bool hex = useHexViewCheckBox->isChecked();
    QTableWidget* table = tableWidgetMidiEvents;
    const QSignalBlocker blocker(table);
    // A new text in the sorted column could move its row during the loop, so that some rows were
    // converted twice and others missed.
    table->setSortingEnabled(false);
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = firstValueColumn; column <= lastValueColumn; ++column) {
            QTableWidgetItem* item = table->item(row, column);
            if (!item)
                continue;
            // The data cell ends in a blank after its last byte.
            std::string text = item->text().trimmed().toStdString();
            // Brings the text to decimal first, whichever form it is in, so a cell already in
            // hexadecimal is not converted twice. The last letter is enough to tell: neither a
            // decimal nor a hexadecimal digit is an "h".
            if (!text.empty() && (text.back() == 'h' || text.back() == 'H'))
                text = hexBytesToDecimals(text);
            if (hex) {
                text = decimalsToHexBytes(text);
                item->setForeground(highlightColor());
            } else {
                // An empty brush drops the highlight and lets the view use its normal text colour
                // again.
                item->setForeground(QBrush());
            }
            item->setText(QString::fromStdString(text));
        }
    }
    // Sorts again by the new texts, so the row order can change with the view.
    table->setSortingEnabled(true);
}
