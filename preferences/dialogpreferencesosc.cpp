// The OSC tab: the main window's connections with the two permissions of their peers,
// made, edited, deleted and tested at once (the file follows when the preferences are
// applied), and the switches and filters of the OSC monitor, which take effect at once.
#include "preferences/dialogpreferences.h"

#include "app/custommessagebox.h"
#include "app/modalloops.h"
#include "mainwindow/windowtarno2.h"
#include "platform/osc/qoscinterface.h"
#include "preferences/dialogpreferencesform.h"
#include "preferences/tablecolumnfitter.h"
#include "remote/dialognewoscconnection.h"
#include "remote/myoscconnection.h"
#include "remote/oscports.h"

#include <QCheckBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace {

// The values are the table's column indexes, from nameColumn at 0 to privilegedCommandsColumn at
// 10, so oscColumnCount is 11. The header labels in fillOscConnectionTable follow the same order
// by position; a column added here needs its label at the same place there.
enum OscColumn {
    nameColumn,
    activeColumn,
    localAddressColumn,
    receivePortColumn,
    remoteAddressColumn,
    sendPortColumn,
    editColumn,
    deleteColumn,
    testColumn,
    anySenderColumn,
    privilegedCommandsColumn,
    oscColumnCount
};

// Key of the dynamic property that ties a row's buttons to their connection. The slots read it
// back from the clicked button, so writer and readers must share this one key.
const char* const nameProperty = "myName";

// What the user typed into the connection form.
struct ConnectionFields {
    // The order of the members matters: fieldsOf and the proposal of a new connection fill this
    // struct by position.
    QString name;
    QString remoteAddress;
    int localPort = 0;
    int remotePort = 0;
    // Both permissions start as false, and the proposal for a new connection relies on it: it
    // names four values and leaves these two at their defaults.
    bool allowAnySender = false;
    bool allowPrivilegedCommands = false;
};

ConnectionFields fieldsOf(const DialogNewOSCConnection& form)
{
    return {form.connectionName(), form.remoteAddress(),  form.localPort(),
            form.remotePort(),     form.allowAnySender(), form.allowPrivilegedCommands()};
}

// Used when adding, where the form is given no connection to show. The counterpart of fieldsOf: a
// field added to one belongs in the other, or it is lost when a refused form opens again.
void fillForm(DialogNewOSCConnection& form, const ConnectionFields& fields)
{
    form.setConnectionName(fields.name);
    form.setRemoteAddress(fields.remoteAddress);
    form.setLocalPort(fields.localPort);
    form.setRemotePort(fields.remotePort);
    form.setAllowAnySender(fields.allowAnySender);
    form.setAllowPrivilegedCommands(fields.allowPrivilegedCommands);
}

// The calls that add or edit a connection take its name, address and ports but not the
// permissions, so both paths call this afterwards.
void applyPermissions(MyOscConnection& connection, const ConnectionFields& fields)
{
    connection.setAcceptAnySender(fields.allowAnySender);
    connection.allowPrivilegedCommands = fields.allowPrivilegedCommands;
}

// A check box the user reads, not clicks: the form edits what it shows.
QCheckBox* shownFlag(bool checked, const QString& toolTip)
{
    auto* box = new QCheckBox;
    box->setChecked(checked);
    box->setEnabled(false);
    box->setToolTip(toolTip);
    box->setStyleSheet(QStringLiteral("QCheckBox { margin-left: auto; margin-right: auto; }"));
    return box;
}

// Clears the editable flag alone, so the cell can still be selected but a double click does not
// open an editor in it.
QTableWidgetItem* fixedCell(const QString& text, Qt::Alignment alignment)
{
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    cell->setTextAlignment(alignment);
    return cell;
}

void warnNameUsed(QWidget* parent)
{
    CustomMessageBox box(QObject::tr("Name already used"),
                         QObject::tr("There is already an OSC connection with the same Name!"), parent);
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Ok);
    runModal(box);
}

// An empty description means the holder of the port could not be named; a general sentence then
// takes its place in the message.
void warnPortUsed(QWidget* parent, const QString& description)
{
    const QString holder =
        description.isEmpty()
            ? QObject::tr("There is already an OSC connection (or an application) using the same Receive Port!")
            : description;
    CustomMessageBox box(QObject::tr("Port already used"),
                         QObject::tr("The OSC Receive Port selected is already used!\n") + holder, parent);
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Ok);
    runModal(box);
}

} // namespace

// Rebuilds the whole tab from the main window's state: first the table, then the monitor's
// switches and filters. Adding, editing and deleting end here, which also gives the row buttons
// the current names.
void DialogPreferences::fillOscConnectionTable()
{
    QTableWidget* table = ui->tableWidgetOSC;
    // With sorting on, a row could move as soon as its sort cell is set, and the next cells
    // written to row 0 would land in another connection's row.
    table->setSortingEnabled(false);
    table->setRowCount(0);
    table->setColumnCount(oscColumnCount);
    table->setHorizontalHeaderLabels({tr("Name"), tr("Active"), tr("Local Address"), tr("Receive Port"),
                                      tr("Remote Address"), tr("Send Port"), tr("Edit"), tr("Delete"),
                                      tr("Test Connection"), tr("Any Sender"), tr("Privileged Commands")});
    // The header items exist once setHorizontalHeaderLabels has made them, so the tool tips come
    // after it.
    table->horizontalHeaderItem(anySenderColumn)->setToolTip(DialogNewOSCConnection::anySenderToolTip());
    table->horizontalHeaderItem(privilegedCommandsColumn)
        ->setToolTip(DialogNewOSCConnection::privilegedCommandsToolTip());
    // Without a main window the table stays empty under its headers, and the monitor widgets are
    // left as they were.
    if (!mainWindow)
        return;
    for (MyOscConnection* connection : mainWindow->oscConnections)
        addOscConnectionRow(connection);
    fitTableColumns(table);
    // Switching sorting on sorts at once by the header's current column, so it waits until the
    // rows are complete.
    table->setSortingEnabled(true);

    const WindowTarno2& window = *mainWindow;
    // The blockers hold until the function returns. Without them, filling one box would write
    // half-filled boxes back to the window: if "errors only" went from on to off here, its slot
    // would copy the still unchecked "hide errors" box over a stored true before that value is
    // read below.
    const QSignalBlocker quietShow(ui->checkBoxShowOscMessages);
    const QSignalBlocker quietOnly(ui->checkBoxShowErrorOrUnknownOnly);
    const QSignalBlocker quietHide(ui->checkBoxHideErrorAndUnknown);
    const QSignalBlocker quietAddress(ui->checkBoxHideAddress);
    const QSignalBlocker quietInc(ui->lineEditOscFilterInc);
    const QSignalBlocker quietExcl(ui->lineEditOscFilterExcl);
    ui->checkBoxShowOscMessages->setChecked(window.showOscMessages);
    ui->checkBoxShowErrorOrUnknownOnly->setChecked(window.showErrorOrUnknownOnly);
    ui->checkBoxHideErrorAndUnknown->setChecked(window.hideErrorAndUnknown);
    ui->checkBoxHideAddress->setChecked(window.hideAddress);
    ui->lineEditOscFilterInc->setText(window.oscFilterInc);
    ui->lineEditOscFilterExcl->setText(window.oscFilterExcl);
    // The blocked signal of the "show messages" box cannot do this, so the widgets are shown or
    // hidden directly.
    showOscMonitorWidgets(window.showOscMessages);
}

// New rows go on top: the last connection made is listed first.
void DialogPreferences::addOscConnectionRow(MyOscConnection* connection)
{
    QTableWidget* table = ui->tableWidgetOSC;
    table->insertRow(0);
    table->setItem(0, nameColumn, fixedCell(connection->name, Qt::AlignLeft | Qt::AlignVCenter));
    table->setCellWidget(0, activeColumn, shownFlag(connection->active, QString()));
    table->setItem(0, localAddressColumn, fixedCell(connection->localAddr(), Qt::AlignCenter));
    table->setItem(0, receivePortColumn, fixedCell(QString::number(connection->localPort()), Qt::AlignCenter));
    table->setItem(0, remoteAddressColumn, fixedCell(connection->remoteAddr(), Qt::AlignCenter));
    table->setItem(0, sendPortColumn, fixedCell(QString::number(connection->remotePort()), Qt::AlignCenter));
    // Pairs each button column with its slot. The slots take a bool because clicked sends one;
    // they ignore it and find their connection through the button.
    const std::pair<int, std::pair<QString, void (DialogPreferences::*)(bool)>> buttons[] = {
        {editColumn, {tr("Edit..."), &DialogPreferences::editOSCConnection}},
        {deleteColumn, {tr("Delete..."), &DialogPreferences::deleteOSCConnection}},
        {testColumn, {tr("Test"), &DialogPreferences::testOSCConnection}}};
    for (const auto& [column, button] : buttons) {
        auto* push = new QPushButton(button.first);
        // The button keeps the name rather than a row number or a pointer, so sorting the table
        // does not matter and a connection deleted meanwhile is looked up, not followed. This
        // needs names to be unique, which the add and edit forms check.
        push->setProperty(nameProperty, connection->name);
        connect(push, &QPushButton::clicked, this, button.second);
        table->setCellWidget(0, column, push);
    }
    table->setCellWidget(0, anySenderColumn,
                         shownFlag(connection->acceptsAnySender(), DialogNewOSCConnection::anySenderToolTip()));
    table->setCellWidget(
        0, privilegedCommandsColumn,
        shownFlag(connection->allowPrivilegedCommands, DialogNewOSCConnection::privilegedCommandsToolTip()));
}

// Works only while a slot runs on a button's signal, since sender() is null otherwise. Gives null
// without a main window, a sender or a name property; callers must also expect null when the name
// is no longer known.
MyOscConnection* DialogPreferences::oscConnectionOfSender() const
{
    const QObject* button = sender();
    const QVariant name = button ? button->property(nameProperty) : QVariant();
    if (!mainWindow || !name.isValid())
        return nullptr;
    return mainWindow->findOscConnection(name.toString());
}

void DialogPreferences::on_pushButtonAddConnections_clicked()
{
    if (!mainWindow)
        return;
    // Lives outside the loop so that a refused form opens again with what the user typed. The
    // first round offers an empty name, receive port 9000 and send port 8000.
    ConnectionFields proposal{QString(), QOscInterface::defaultLocalAddr(), 9000, 8000};
    for (;;) {
        DialogNewOSCConnection form(this, nullptr);
        fillForm(form, proposal);
        if (runModal(form) != QDialog::Accepted)
            return;
        proposal = fieldsOf(form);
        // One warning per round: a used name is reported first, and the port is checked once the
        // name is free.
        if (mainWindow->findOscConnection(proposal.name)) {
            warnNameUsed(this);
            continue;
        }
        QString description;
        if (isLocalPortInUse(quint16(proposal.localPort), description)) {
            warnPortUsed(this, description);
            continue;
        }
        bool nameExists = false;
        bool portInUse = false;
        // A null result leaves no connection to give permissions to; the table is refilled in
        // either case.
        if (MyOscConnection* made =
                mainWindow->addOscConnection(proposal.name, proposal.remoteAddress, proposal.localPort,
                                             quint16(proposal.remotePort), nameExists, portInUse))
            applyPermissions(*made, proposal);
        fillOscConnectionTable();
        return;
    }
}

void DialogPreferences::editOSCConnection(bool)
{
    MyOscConnection* connection = oscConnectionOfSender();
    // The row outlived its connection, so the table is refilled to match the list.
    if (!connection) {
        fillOscConnectionTable();
        return;
    }
    // Both are taken before the loop, because a refused round switches the connection off and a
    // later one may need its first state back.
    const quint16 formerPort = connection->localPort();
    const bool formerActive = connection->active;
    for (;;) {
        DialogNewOSCConnection form(this, connection);
        if (runModal(form) != QDialog::Accepted)
            break;
        const ConnectionFields typed = fieldsOf(form);
        const auto port = quint16(typed.localPort);
        bool nameClash = false;
        bool portClash = false;
        // The edited connection is skipped, so keeping its own name is no clash. The typed receive
        // port is compared with both ports of the others: if another connection sends to 8000,
        // then 8000 counts as a clash.
        for (MyOscConnection* other : mainWindow->oscConnections) {
            if (other == connection)
                continue;
            nameClash = nameClash || other->name == typed.name;
            portClash = portClash || other->localPort() == port || other->remotePort() == port;
        }
        QString description;
        const bool heldElsewhere = isLocalPortInUse(port, description);
        // Counts only when the port has changed, as the test below looks at formerPort first.
        // Example: an active connection moves from 9000 to 9001. If another program holds 9001,
        // heldElsewhere makes it taken; if another connection uses it, portClash does; if neither,
        // the edit goes on.
        const bool taken = (port != connection->localPort() && heldElsewhere)
                           || (connection->active ? portClash : port == connection->localPort() || portClash);
        if (port == formerPort) {
            // An unchanged port needs no check, and this undoes a switch-off from an earlier
            // refused round.
            connection->setActive(formerActive);
        } else if (taken) {
            connection->setActive(false);
            warnPortUsed(this, description);
            continue;
        }
        if (nameClash) {
            connection->setActive(false);
            warnNameUsed(this);
            continue;
        }
        // Reached once port and name have both passed. The permissions follow separately, as this
        // call does not carry them.
        mainWindow->editOscConnection(connection, typed.name, port, typed.remoteAddress, quint16(typed.remotePort));
        applyPermissions(*connection, typed);
        break;
    }
    fillOscConnectionTable();
}

void DialogPreferences::deleteOSCConnection(bool)
{
    const QObject* button = sender();
    const QVariant property = button ? button->property(nameProperty) : QVariant();
    if (!mainWindow || !property.isValid())
        return;
    // The name is copied before the question opens, and the connection is looked up after the
    // answer, so no pointer to it is held while the message box runs.
    const QString name = property.toString();
    CustomMessageBox question(tr("Delete connection"),
                              tr("Do you really want to delete this connection, it can not be undone!"), this);
    question.setIcon(QMessageBox::Question);
    question.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    question.setDefaultButton(QMessageBox::NoButton);
    if (runModal(question) != QMessageBox::Yes)
        return;
    std::vector<MyOscConnection*>& connections = mainWindow->oscConnections;
    const auto found = std::find_if(connections.begin(), connections.end(),
                                    [&](const MyOscConnection* connection) { return connection->name == name; });
    if (found != connections.end()) {
        // The pointer is saved first because erase invalidates the iterator. The list holds plain
        // pointers, so erasing frees nothing and the delete is needed; in this order the list
        // never holds a deleted connection.
        MyOscConnection* connection = *found;
        connections.erase(found);
        delete connection;
    }
    fillOscConnectionTable();
}

void DialogPreferences::testOSCConnection(bool)
{
    if (!mainWindow)
        return;
    const QObject* button = sender();
    if (!button || !button->property(nameProperty).isValid())
        return;
    mainWindow->testOscConnection(oscConnectionOfSender());
}

// --- The monitor ---

void DialogPreferences::showOscMonitorWidgets(bool shown)
{
    // Changes visibility alone: the hidden switches and filters keep their values, in the widgets
    // and in the main window.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{ui->labelFilterInc, ui->lineEditOscFilterInc, ui->labelFilterExcl,
                                         ui->lineEditOscFilterExcl, ui->checkBoxShowErrorOrUnknownOnly,
                                         ui->checkBoxHideErrorAndUnknown, ui->checkBoxHideAddress})
        widget->setVisible(shown);
}

void DialogPreferences::on_checkBoxShowOscMessages_stateChanged(int state)
{
    showOscMonitorWidgets(state != Qt::Unchecked);
    if (mainWindow)
        mainWindow->showOscMessages = state != Qt::Unchecked;
}

// Copies the two switches together, since setting one may have cleared the other.
void DialogPreferences::copyOscMonitorSwitches()
{
    if (!mainWindow)
        return;
    mainWindow->showErrorOrUnknownOnly = ui->checkBoxShowErrorOrUnknownOnly->isChecked();
    mainWindow->hideErrorAndUnknown = ui->checkBoxHideErrorAndUnknown->isChecked();
}

// "Show Errors Only" and "Hide Errors" exclude each other; both may be off.
void DialogPreferences::on_checkBoxShowErrorOrUnknownOnly_stateChanged(int state)
{
    // Clearing a checked "hide errors" box runs its own slot, which gets Unchecked, skips its
    // branch and copies the switches, so the two slots do not call each other endlessly.
    if (state != Qt::Unchecked)
        ui->checkBoxHideErrorAndUnknown->setChecked(false);
    // Still needed after that: when the other box was already clear, or this one was just
    // unchecked, no other slot runs to copy the change.
    copyOscMonitorSwitches();
}

void DialogPreferences::on_checkBoxHideErrorAndUnknown_stateChanged(int state)
{
    // The mirror of the slot above: hiding errors clears "errors only", and the chain ends there
    // in the same way.
    if (state != Qt::Unchecked)
        ui->checkBoxShowErrorOrUnknownOnly->setChecked(false);
    copyOscMonitorSwitches();
}

void DialogPreferences::on_checkBoxHideAddress_stateChanged(int state)
{
    if (mainWindow)
        mainWindow->hideAddress = state != Qt::Unchecked;
}

// Runs at each change of the text, so the filter follows the typing. An empty text is stored too,
// which is how a filter is cleared.
void DialogPreferences::on_lineEditOscFilterInc_textChanged(const QString& text)
{
    if (mainWindow)
        mainWindow->oscFilterInc = text;
}

void DialogPreferences::on_lineEditOscFilterExcl_textChanged(const QString& text)
{
    if (mainWindow)
        mainWindow->oscFilterExcl = text;
}
