/*
 * Shows a plug-in's parameters in a table and lets the user learn, edit and drop MIDI associations
 * for them. The work happens on workingAssignments, a copy taken from the plug-in: learnParameter
 * adds to it, the unlearn dialog gets a pointer to it, and fillParameterTable draws the rows from
 * it. on_buttonBox_accepted replaces the plug-in's whole list with that copy under engineMutex, so
 * rereadAssignments has to bring in outside changes before the dialog is shown again. Signals then
 * tell the owner to refresh its buttons and that the stored associations changed.
 */
#include "midi/dialogmidiassign.h"

#include "app/formbuilding.h"
#include "app/modalloops.h"
#include "app/windowstacking.h"
#include "engine/pluginfx.h"
#include "midi/dialogmidilearn.h"
#include "midi/dialogmidiunlearn.h"
#include "model/enginelocks.h"
#include "model/learnedlists.h"
#include "preferences/colorpalette.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The order has to match parameterHeaders, whose size sets the column count. The click slot also
// relies on these positions, both to read a row back and to tell a click on Learn from one on
// Unlearn/Edit.
enum Column { numberColumn, idColumn, nameColumn, normalizedColumn, plainColumn, textColumn, learnColumn, editColumn };

const QStringList parameterHeaders = {"No",       "ID",   "Parameter name", "N. Value",
                                      "P. Value", "Text", "MIDI Learn",     "MIDI Unlearn/Edit"};

// Plug-ins put byte strings into their UTF-16 texts: the low byte of each code unit, read
// back as UTF-8.
QString parameterText(const VST3::String128 text)
{
    // An "é" arrives as the two code units 0x00C3 and 0x00A9; the bytes C3 A9 then decode to one
    // character. The bound of 128 ends a text that fills the whole array without a terminating
    // zero.
    QByteArray bytes;
    for (int i = 0; i < 128 && text[i]; ++i)
        bytes.append(char(text[i] & 0xFF));
    return QString::fromUtf8(bytes);
}

// Stores the number itself rather than its text, so the table sorts 9 before 10 and the click slot
// can read the index back. A 64-bit value holds an unsigned 32-bit parameter ID without turning it
// negative.
QTableWidgetItem* numberItem(qlonglong number)
{
    auto* item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, number);
    return item;
}

QLabel* toolTipped(QLabel* label, const char* toolTip)
{
    label->setToolTip(QLatin1String(toolTip));
    return label;
}

// The field has no validator: fillParameterTable reads it with toInt, so an empty or non-numeric
// entry counts as 0.
QLineEdit* indexEdit(const char* objectName, const char* text, const char* toolTip)
{
    auto* edit = named<QLineEdit>(objectName, QLatin1String(text));
    edit->setFixedWidth(60);
    edit->setToolTip(QLatin1String(toolTip));
    return edit;
}

} // namespace

DialogMidiAssign::DialogMidiAssign(QWidget* parent, PluginFx* pluginFx)
    : MyQDialog(parent)
    , plugin(pluginFx)
{
    // The form comes first because connectSlotsByName looks for existing child widgets by object
    // name. The associations are taken before the table is filled, since the rows ask the working
    // list whether they are assigned. With a null plug-in the box stays unchecked and the table
    // empty.
    buildForm();
    QMetaObject::connectSlotsByName(this);
    setAlwaysOnTop(true);
    takePluginAssignments();
    midiAssignedActive->setChecked(plugin && plugin->midiAssignedActive);
    fillParameterTable();
}

void DialogMidiAssign::buildForm()
{
    setObjectName(QStringLiteral("DialogMidiAssign"));
    setWindowTitle(QStringLiteral("Plugin MIDI assign"));
    resize(979, 510);
    pluginLabelName = named<QLabel>("PluginLabelName");
    parameterCount = named<QLabel>("parameterCount");
    labelPluginId = named<QLabel>("labelPluginID");
    labelPluginId->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    midiAssignedActive = named<QCheckBox>("midiAssignedActive", QStringLiteral("Active MIDI learn for this plugin"));
    midiAssignedActive->setToolTip(
        QStringLiteral("<html><head/><body><p>If unchecked, all MIDI learn mapping will be ignored</p></body></html>"));
    labelPc = named<QLabel>("labelPC", QStringLiteral("PC: "));
    labelPreset = toolTipped(
        named<QLabel>("labelPreset", QStringLiteral("Preset")),
        "<html><head/><body><p>This parameter controls the plugin's Preset (Program). It allows you to select Presets "
        "using standard MIDI Program Change (PC) messages or by automating this parameter directly within the "
        "host.</p></body></html>");
    minIndex = indexEdit("minIndex", "0",
                         "<html><head/><body><p>Minimal index number showned. Press enter or Refresh after changing "
                         "this value.</p><p>Already set parameters will still be showned</p></body></html>");
    maxIndex = indexEdit("maxIndex", "20",
                         "<html><head/><body><p>Maxima number of parameters showned. Press enter or Refresh after "
                         "changing this value.</p><p>Already set parameters will still be showned</p></body></html>");
    filterText = named<QLineEdit>("filterText");
    filterText->setToolTip(QStringLiteral(
        "<html><head/><body><p>Show only parameters containing this filter. Press Enter or refresh after changing the "
        "filter.</p><p>Already set parameters will still be showned.</p></body></html>"));
    auto* refreshButton = named<QPushButton>("refreshButton", QStringLiteral("Refresh"));
    refreshButton->setToolTip(QStringLiteral("Refresh the list."));
    parameterTableWidget = named<QTableWidget>("parameterTableWidget");
    auto* buttonBox = named<QDialogButtonBox>("buttonBox", QDialogButtonBox::Cancel);
    buttonBox->setMaximumWidth(100);
    // Cancel is the box's one button and it emits rejected. Apply and OK are plain buttons outside
    // the box, so their slots call on_buttonBox_accepted themselves.
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Adding the rows to the dialog's layout makes the dialog the parent of their widgets.
    // connectSlotsByName depends on that, as it searches the dialog's children.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rowOf({named<QLabel>("PluginLabel", QStringLiteral("Plugin Name: ")), pluginLabelName}));
    layout->addLayout(rowOf({named<QLabel>("label", QStringLiteral("Number of parameters: ")), parameterCount,
                             named<QLabel>("label_4", QStringLiteral("Plugin ID: ")), labelPluginId}));
    layout->addLayout(rowOf({midiAssignedActive, labelPc, labelPreset}));
    layout->addLayout(rowOf({named<QLabel>("label_3", QStringLiteral("Index min. :")), minIndex,
                             named<QLabel>("label_2", QStringLiteral("Max parameters (exclude assigned) :")), maxIndex,
                             named<QLabel>("LabelText", QStringLiteral("Search")), filterText, refreshButton}));
    layout->addWidget(parameterTableWidget);
    layout->addLayout(rowOf({named<QPushButton>("pushButton", QStringLiteral("Apply")),
                             named<QPushButton>("okButton", QStringLiteral("OK")), buttonBox}));
}

void DialogMidiAssign::takePluginAssignments()
{
    if (!plugin)
        return;
    // Both lists start equal. Edits go into workingAssignments, while takenAssignments stays as
    // the baseline that rereadAssignments compares with.
    takenAssignments = copyOfLearnedList(plugin->midiAssignments);
    workingAssignments = takenAssignments;
    workingEdited = false;
}

// Without edits of its own the dialog takes the plug-in's list as it stands; with edits it
// keeps them and adds what was learned elsewhere since its list was taken.
void DialogMidiAssign::rereadAssignments()
{
    if (!plugin)
        return;
    if (!workingEdited) {
        takePluginAssignments();
        return;
    }
    std::vector<MidiAssignment> current = copyOfLearnedList(plugin->midiAssignments);
    // Say A and B were taken, then B was unlearned and C learned here, and the plug-in now has A,
    // B and D. B is in the taken list, so it is not brought back; D is in neither list and is
    // added, which gives A, C, D. The second test keeps out a duplicate when the same event was
    // learned both here and elsewhere.
    for (const MidiAssignment& assignment : current) {
        const auto sameLearning = [&](const MidiAssignment& other) { return other.learnsTheSameAs(assignment); };
        if (std::none_of(takenAssignments.begin(), takenAssignments.end(), sameLearning)
            && std::none_of(workingAssignments.begin(), workingAssignments.end(), sameLearning))
            workingAssignments.push_back(assignment);
    }
    takenAssignments = std::move(current);
}

bool DialogMidiAssign::isAssignedParameter(int32_t index) const
{
    // An association with the same eventId but without the plug-in parameter bit does not mark the
    // row as assigned.
    return std::any_of(workingAssignments.begin(), workingAssignments.end(), [index](const MidiAssignment& a) {
        return a.eventId == index && (a.scope & MidiAssignment::pluginParameterScope);
    });
}

void DialogMidiAssign::fillParameterTable()
{
    if (!plugin)
        return;
    pluginLabelName->setText(plugin->Name);
    const int first = minIndex->text().toInt();
    const int most = maxIndex->text().toInt();
    const QString filter = filterText->text();
    const bool hasProgramChange = !plugin->programChangeTitle.isEmpty();
    labelPc->setVisible(hasProgramChange);
    labelPreset->setVisible(hasProgramChange);
    if (hasProgramChange)
        labelPreset->setText(plugin->programChangeTitle);

    QTableWidget* table = parameterTableWidget;
    // With sorting on, setting a cell in the sorted column could move the row, and the cells that
    // follow would land in another one.
    table->setSortingEnabled(false);
    table->setRowCount(0);
    table->setColumnCount(int(parameterHeaders.size()));
    table->setHorizontalHeaderLabels(parameterHeaders);
    VST3::IEditController* controller = plugin->editController.get();
    const int32_t count = controller ? controller->getParameterCount() : 0;
    parameterCount->setText(QString::number(count));
    labelPluginId->setText(plugin->ID);
    const QColor assignedColor = colorPalette.color(highlightedTextAndWidgetsColorId);
    for (int32_t index = 0; index < count; ++index) {
        // An assigned parameter passes the minimum, the maximum and the filter, so its association
        // can still be reached for editing. With a minimum of 10, parameter 3 is listed if it is
        // assigned and skipped if not. The range is tested before the controller is asked, so
        // parameters outside it cost no further calls into the plug-in.
        const bool assigned = isAssignedParameter(index);
        if (!assigned && (index < first || table->rowCount() > most))
            continue;
        // Zeroed, as is valueText below: a controller that fills nothing in leaves ID 0 and empty
        // texts instead of random memory.
        VST3::ParameterInfo info{};
        controller->getParameterInfo(index, info);
        const double normalized = controller->getParamNormalized(info.id);
        const double plain = controller->normalizedParamToPlain(info.id, normalized);
        VST3::String128 valueText{};
        controller->getParamStringByValue(info.id, normalized, valueText);
        const QString title = parameterText(info.title);
        const QString text = parameterText(valueText);
        // The filter can't be tested earlier because it needs the texts from the controller. It
        // matches the name or the value text without regard to case: "gain" finds "Input Gain".
        if (!assigned && !filter.isEmpty() && !title.contains(filter, Qt::CaseInsensitive)
            && !text.contains(filter, Qt::CaseInsensitive))
            continue;
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, numberColumn, numberItem(index));
        table->setItem(row, idColumn, numberItem(info.id));
        auto* nameItem = new QTableWidgetItem(title);
        nameItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table->setItem(row, nameColumn, nameItem);
        table->setItem(row, normalizedColumn, new QTableWidgetItem(QString::number(normalized, 'g', 6)));
        table->setItem(row, plainColumn, new QTableWidgetItem(QString::number(plain, 'g', 6)));
        table->setItem(row, textColumn, new QTableWidgetItem(text));
        table->setItem(row, learnColumn, new QTableWidgetItem(QStringLiteral("Learn...")));
        auto* editItem = new QTableWidgetItem(assigned ? QStringLiteral("Unlearn/Edit...") : QString());
        if (assigned)
            editItem->setForeground(assignedColor);
        editItem->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, editColumn, editItem);
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    // Switching sorting back on sorts at once, so from here a row's position says nothing about
    // its parameter; the number cell does.
    table->setSortingEnabled(true);
}

void DialogMidiAssign::on_refreshButton_clicked()
{
    fillParameterTable();
}

void DialogMidiAssign::on_minIndex_returnPressed()
{
    fillParameterTable();
}

void DialogMidiAssign::on_maxIndex_returnPressed()
{
    fillParameterTable();
}

void DialogMidiAssign::on_filterText_returnPressed()
{
    fillParameterTable();
}

// Finds the parameter through the row's number cell, since sorting moves rows. A click that gets
// past the checks ends in a refill, whatever its column; that deletes the cells read here, so
// their pointers must not be used afterwards.
void DialogMidiAssign::on_parameterTableWidget_cellClicked(int row, int column)
{
    const QTableWidgetItem* numberCell = parameterTableWidget->item(row, numberColumn);
    const QTableWidgetItem* nameCell = parameterTableWidget->item(row, nameColumn);
    const QTableWidgetItem* normalizedCell = parameterTableWidget->item(row, normalizedColumn);
    if (!plugin || !numberCell || !nameCell || !normalizedCell)
        return;
    const int32_t index = numberCell->data(Qt::DisplayRole).toInt();
    const bool hasAssociations = std::any_of(workingAssignments.begin(), workingAssignments.end(),
                                             [index](const MidiAssignment& a) { return a.eventId == index; });
    if (column == learnColumn) {
        learnParameter(index, nameCell->text(), normalizedCell->text().toDouble());
    } else if (column == editColumn && hasAssociations) {
        // The dialog edits the working list in place; the plug-in's own list stays as it is until
        // Apply or OK. The working list counts as edited afterwards whatever the user did there,
        // because no result is asked for.
        DialogMidiUnlearn dialog(this, &workingAssignments, index, 0, MidiAssignment::pluginParameterScope,
                                 &plugin->midiLearnCapture, false);
        suspendAlwaysOnTop();
        runModal(dialog);
        restoreAlwaysOnTop();
        workingEdited = true;
    }
    fillParameterTable();
}

// The capture keeps the mode, bounds and filters of its previous learn, as edited in the
// learn dialog.
void DialogMidiAssign::learnParameter(int32_t index, const QString& title, double normalized)
{
    MidiAssignment& capture = plugin->midiLearnCapture;
    {
        // The lock covers just the change of the name. Held across the modal dialog below, it
        // would block other users of engineMutex for as long as the user takes to play an event.
        const QMutexLocker locker(&engineMutex);
        capture.name = "Control MIDI parameter " + title.toUtf8();
    }
    {
        DialogMidiLearn dialog(this, &capture, DialogMidiLearn::Target::continuous);
        runModal(dialog);
    }
    // A learn that ended without an event leaves the working list and its edited flag alone.
    if (!capture.learned)
        return;
    // Asked before the lock is taken, so engineMutex is not held here during a call into the
    // plug-in. Without a controller the ID stays 0.
    VST3::ParameterInfo info{};
    if (plugin->editController)
        plugin->editController->getParameterInfo(index, info);
    const QMutexLocker locker(&engineMutex);
    capture.eventId = index;
    capture.parameterName = title.toUtf8();
    capture.scope = MidiAssignment::pluginParameterScope;
    capture.midiLearnId = info.id;
    // A toggle starts from the side the parameter is on now: 0.5 gives true, 0.49 gives false.
    if (capture.mode == MidiAssignment::Toggle)
        capture.toggleState = normalized >= 0.5;
    // The list gets its own copy, so the next learn can reuse the capture record without changing
    // this entry.
    workingAssignments.push_back(capture);
    workingEdited = true;
}

void DialogMidiAssign::on_pushButton_clicked()
{
    on_buttonBox_accepted();
    Q_EMIT slotButtonsOutdated(false);
}

// Writes first and closes last. close() does not go through the button box, so
// on_buttonBox_rejected is not run after an OK.
void DialogMidiAssign::on_okButton_clicked()
{
    on_buttonBox_accepted();
    Q_EMIT slotButtonsOutdated(true);
    close();
}

// The MIDI thread sees either the old list or the new one: the copy is made before the
// lock and swapped in under one hold, never emptied and refilled piece by piece.
void DialogMidiAssign::on_buttonBox_accepted()
{
    if (!plugin)
        return;
    // After the swap this holds the plug-in's old list, which is freed when the method returns.
    // The lock is released by then, so the MIDI thread does not wait for the clean-up.
    std::vector<MidiAssignment> written = workingAssignments;
    bool switched = false;
    {
        const QMutexLocker locker(&engineMutex);
        plugin->midiAssignments.swap(written);
        // Compared before the next line overwrites the flag; afterwards the two would be equal.
        switched = plugin->midiAssignedActive != midiAssignedActive->isChecked();
        plugin->midiAssignedActive = midiAssignedActive->isChecked();
    }
    takenAssignments = workingAssignments;
    // The exchange stands first so that the flag is cleared in any case. Behind a true switched,
    // the short-circuit would skip it and the next write would report edits again.
    if (std::exchange(workingEdited, false) || switched)
        Q_EMIT assignmentsWritten();
}

// Nothing is written back; the working list keeps its edits for the next showing.
void DialogMidiAssign::on_buttonBox_rejected()
{
    Q_EMIT slotButtonsOutdated(false);
}
