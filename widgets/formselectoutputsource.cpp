/*
 * Lets the user choose where the left and right channels are taken from: numbered driver outputs,
 * named output ports or whole tracks. The radio buttons decide the mode, and showView() arranges
 * the tables for it, fills them from the stored selection and resolves the channels again. A click
 * in a table goes the other way: the checked rows are read into a copy of the selection, which
 * publish() puts in place of the old one. The modes have lists of their own, so changing the mode
 * leaves the other choices alone.
 */
#include "widgets/formselectoutputsource.h"

#include "ui_formselectoutputsource.h"

#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"

#include <QMutexLocker>

namespace {

constexpr int rowHeight = 20;

// The item has no owner until setItem() gives it to a table.
QTableWidgetItem* centredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QTableWidgetItem* checkableItem(const QString& text, bool checked)
{
    QTableWidgetItem* item = centredItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

void clearTable(QTableWidget* table, const QStringList& headers)
{
    // clear() drops cells and headers but keeps the table's size, so the counts are set anew. The
    // columns must exist before the labels are set, as labels without a column are ignored.
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
}

// Appends a row: a checkable first cell, then plain ones.
void addRow(QTableWidget* table, const QString& first, bool checked, const QStringList& others)
{
    const int row = table->rowCount();
    table->insertRow(row);
    table->setRowHeight(row, rowHeight);
    table->setItem(row, 0, checkableItem(first, checked));
    for (int column = 0; column < others.size(); ++column)
        table->setItem(row, column + 1, centredItem(others[column]));
}

bool isChecked(const QTableWidget* table, int row)
{
    // A row without a first cell counts as unchecked, so checkedRowTexts() can use that cell of
    // every row reported to it without a test.
    const QTableWidgetItem* item = table->item(row, 0);
    return item && item->checkState() == Qt::Checked;
}

std::vector<int> checkedRows(const QTableWidget* table)
{
    std::vector<int> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (isChecked(table, row))
            rows.push_back(row);
    }
    return rows;
}

QStringList checkedRowTexts(const QTableWidget* table)
{
    QStringList texts;
    for (int row : checkedRows(table))
        texts.append(table->item(row, 0)->text());
    return texts;
}

bool contains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

FormSelectOutputSource::FormSelectOutputSource(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::FormSelectOutputSource>())
    , context(EngineContext::current())
{
    ui->setupUi(this);
    // Checked before rebuildTables(), which takes the mode from the buttons.
    ui->radioButtonPhysicalOutputs->setChecked(true);
    rebuildTables();
    resolveChannels();
}

FormSelectOutputSource::~FormSelectOutputSource() = default;

void FormSelectOutputSource::setMode(int mode)
{
    switch (mode) {
    case OutputSourceSelection::physicalOutputs:
        // setChecked() does not emit clicked(), so the view has to be switched by hand, and after
        // the button, because showView() ends up reading the buttons.
        ui->radioButtonPhysicalOutputs->setChecked(true);
        showView(true);
        break;
    case OutputSourceSelection::mappedOutputs:
        ui->radioButtonMappedOutputs->setChecked(true);
        showView(true);
        break;
    case OutputSourceSelection::trackOutputs:
        ui->radioButtonTrackOutputs->setChecked(true);
        showView(false);
        break;
    default:
        break;
    }
}

bool FormSelectOutputSource::fillFromCommand(int mode, const QStringList& arguments)
{
    // Filled as a copy: arguments that are refused leave both the selection and the view as they
    // were.
    OutputSourceSelection edited = selection;
    if (!fillOutputSourceFromArguments(edited, mode, arguments))
        return false;
    publish(std::move(edited));
    // Comes after publish(), since it fills the tables from the stored selection.
    setMode(mode);
    return true;
}

void FormSelectOutputSource::on_radioButtonPhysicalOutputs_clicked()
{
    showView(true);
}

void FormSelectOutputSource::on_radioButtonTrackOutputs_clicked()
{
    showView(false);
}

void FormSelectOutputSource::on_radioButtonMappedOutputs_clicked()
{
    showView(true);
}

void FormSelectOutputSource::on_tableWidgetLeft_cellClicked(int, int)
{
    // The clicked cell does not matter: the whole column of check boxes is read again, so the list
    // always matches what the table shows.
    OutputSourceSelection edited = selection;
    if (edited.mode == OutputSourceSelection::physicalOutputs) {
        edited.physicalLeft = checkedRows(ui->tableWidgetLeft);
    } else {
        // The left table serves two modes here: port names in the mapped view, track names in the
        // track view.
        QStringList& list = edited.mode == OutputSourceSelection::mappedOutputs ? edited.mappedLeft : edited.trackNames;
        list = checkedRowTexts(ui->tableWidgetLeft);
        prepareChosenPorts(list);
    }
    publish(std::move(edited));
}

void FormSelectOutputSource::on_tableWidgetRight_cellClicked(int, int)
{
    OutputSourceSelection edited = selection;
    // The track view hides this table and has no branch; the selection would be published
    // unchanged.
    if (edited.mode == OutputSourceSelection::physicalOutputs) {
        edited.physicalRight = checkedRows(ui->tableWidgetRight);
    } else if (edited.mode == OutputSourceSelection::mappedOutputs) {
        edited.mappedRight = checkedRowTexts(ui->tableWidgetRight);
        // Done before publish(), so that a chosen port lacking a buffer is given one before the
        // audio thread can meet it in the selection.
        prepareChosenPorts(edited.mappedRight);
    }
    publish(std::move(edited));
}

// The track view takes both channels of each track from one table.
void FormSelectOutputSource::showView(bool twoSided)
{
    ui->scrollAreaLeft->show();
    ui->groupBoxLeft->show();
    ui->scrollAreaRight->setVisible(twoSided);
    ui->groupBoxRight->setVisible(twoSided);
    ui->groupBoxLeft->setTitle(twoSided ? tr("Left channel source") : tr("Stereo channel source"));
    if (twoSided) {
        ui->groupBoxRight->setTitle(tr("Right channel source"));
        ui->tableWidgetLeft->setSelectionBehavior(QAbstractItemView::SelectRows);
        ui->tableWidgetRight->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    rebuildTables();
    // rebuildTables() publishes only when the mode changes; this resolves the channels in the
    // other case too.
    resolveChannels();
}

void FormSelectOutputSource::rebuildTables()
{
    OutputSourceSelection edited = selection;
    if (ui->radioButtonPhysicalOutputs->isChecked())
        edited.mode = OutputSourceSelection::physicalOutputs;
    else if (ui->radioButtonMappedOutputs->isChecked())
        edited.mode = OutputSourceSelection::mappedOutputs;
    else if (ui->radioButtonTrackOutputs->isChecked())
        edited.mode = OutputSourceSelection::trackOutputs;
    // The tables below are filled by the stored mode, so a new mode has to be published first.
    // Without a change the record is left alone.
    if (edited.mode != selection.mode)
        publish(std::move(edited));
    switch (selection.mode) {
    case OutputSourceSelection::mappedOutputs:
        fillMappedTable(ui->tableWidgetLeft, selection.mappedLeft);
        fillMappedTable(ui->tableWidgetRight, selection.mappedRight);
        break;
    case OutputSourceSelection::physicalOutputs:
        fillPhysicalTable(ui->tableWidgetLeft, selection.physicalLeft);
        fillPhysicalTable(ui->tableWidgetRight, selection.physicalRight);
        break;
    // Only the left table is filled. The hidden right one keeps its old rows until a two-sided
    // mode fills it again.
    default:
        fillTrackTable(ui->tableWidgetLeft, selection.trackNames);
        break;
    }
}

void FormSelectOutputSource::resolveChannels()
{
    // Passing by value makes the copy publish() needs. The choices stay the same; only their
    // channels are worked out again from the present ports.
    publish(selection);
}

// The audio thread may be reading the record: the new one is built aside and swapped in
// under engineMutex, its channels resolved there against the same port list.
void FormSelectOutputSource::publish(OutputSourceSelection edited)
{
    if (context) {
        publishOutputSourceSelection(selection, std::move(edited), *context);
        return;
    }
    // Without a context there are no ports to resolve against, so the record goes in without
    // channels.
    edited.resolvedChannels.clear();
    const QMutexLocker locker(&engineMutex);
    // The old lists end up in the parameter, which outlives the locker, so they are freed after
    // the mutex is released.
    std::swap(selection, edited);
}

void FormSelectOutputSource::fillPhysicalTable(QTableWidget* table, const std::vector<int>& chosen)
{
    clearTable(table, {tr("Physical Output"), tr("Used by track(s)")});
    // Without a context there are no rows, which also keeps usersOf() and outputChannelOf() from
    // being called: both use context untested.
    const int outputs = context ? asioDriverState.outputChannels : 0;
    // Row n must stay output n, with no gaps or sorting, because a click stores the row numbers as
    // channels.
    for (int channel = 0; channel < outputs; ++channel) {
        const QString users = usersOf([&](const QString& port) { return outputChannelOf(port) == channel; });
        addRow(table, tr("Output ") + QString::number(channel), contains(chosen, channel), {users});
    }
    table->resizeColumnsToContents();
}

void FormSelectOutputSource::fillMappedTable(QTableWidget* table, const QStringList& chosen)
{
    clearTable(table, {tr("Mapped Output"), tr("IO number"), tr("Used by track(s)")});
    if (context) {
        const AsioDeviceManager& manager = context->asioDeviceManager;
        for (const AudioPortMapping* port : manager.ioMappedNamePtrList) {
            // The list can hold null entries, inputs and ports of other drivers. Skipping them
            // makes row numbers useless as a key, so this table's choices are kept by name.
            if (!port || port->direction != AudioPortMapping::output || port->driverName != manager.currentDriverName)
                continue;
            const QString users = usersOf([&](const QString& name) { return name == port->mappedName; });
            addRow(table, port->mappedName, chosen.contains(port->mappedName), {QString::number(port->channel), users});
        }
    }
    table->resizeColumnsToContents();
}

// Input buses and chains that send to other chains have no outputs of their own to take.
void FormSelectOutputSource::fillTrackTable(QTableWidget* table, const QStringList& chosen)
{
    clearTable(table, {tr("Track"), tr("Outputs")});
    if (context) {
        for (const FxChain* chain : context->songChains) {
            if (chain->chainType == FxChain::Kind::inputBus || chain->chainType == FxChain::Kind::outputToOtherChain)
                continue;
            QStringList found;
            for (const QString& port : {chain->Output0, chain->Output1}) {
                if (context->asioDeviceManager.findOrCreatePort(port, AudioPortMapping::output, nullptr, false, false))
                    found.append(port);
            }
            // One output with a port is enough to list the track, and only the ports found are
            // shown.
            if (!found.isEmpty())
                addRow(table, chain->Name, chosen.contains(chain->Name), {found.join(QStringLiteral(", "))});
        }
    }
    table->resizeColumnsToContents();
}

// The test decides what using an output means: in the physical table the port's channel, so
// differently named ports on one channel all count; in the mapped table the name alone.
template <typename Matches>
QString FormSelectOutputSource::usersOf(Matches matches) const
{
    QStringList names;
    for (const FxChain* chain : context->songChains) {
        if (!chain->isActive())
            continue;
        // Each output is tested by itself, so a chain with both on the same port appears twice.
        for (const QString& port : {chain->Output0, chain->Output1}) {
            if (matches(port))
                names.append(chain->Name);
        }
    }
    return names.join(QStringLiteral(", "));
}

int FormSelectOutputSource::outputChannelOf(const QString& portName) const
{
    const AudioPortMapping* port =
        context->asioDeviceManager.findOrCreatePort(portName, AudioPortMapping::output, nullptr, false, false);
    return port ? port->channel : AudioPortMapping::unmapped;
}

// A port's buffer is only replaced where it has none: one the engine is mixing into stays.
void FormSelectOutputSource::prepareChosenPorts(const QStringList& names)
{
    if (!context)
        return;
    // One hold covers finding the ports and giving them buffers, so the engine does not run into a
    // port halfway through.
    const QMutexLocker locker(&engineMutex);
    for (const QString& name : names) {
        AudioPortMapping* port =
            context->asioDeviceManager.findOrCreatePort(name, AudioPortMapping::output, nullptr, false, false);
        // A name without a port is passed over.
        if (port && !port->buffer)
            context->asioDeviceManager.reallocatePortBuffer(port, false);
    }
}
