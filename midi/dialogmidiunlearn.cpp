/*
 * Shows the learned associations that match one command or script link as table rows, each with
 * its own Unlearn and Edit button. fillTable walks a copy of the list, keeps what belongsToContext
 * accepts and takes the cell texts from rowTexts. A button hands its row's copy to a
 * HeldAssignment, which finds the entry again in the live list before changing it. Either action
 * then queues a new fillTable, and listChanged records for the caller that something was altered.
 */
#include "midi/dialogmidiunlearn.h"

#include "app/custommessagebox.h"
#include "app/formbuilding.h"
#include "app/midiassignment.h"
#include "app/modalloops.h"
#include "app/windowstacking.h"
#include "commands/shortcutentry.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogeditmidilearn.h"
#include "midi/heldassignment.h"
#include "midi/mididevicelookups.h"
#include "midi/midilearnflow.h"
#include "model/learnedlists.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"
#include "script/scriptfiles.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Works on its by-value copy, so the caller's string stays as it is: "drums\fill" gives
// "drums/fill".
QString withForwardSlashes(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString withForwardSlashes(const QByteArray& text)
{
    return withForwardSlashes(QString::fromUtf8(text));
}

// Both header lists must keep the order in which rowTexts appends its cells: ten shared columns,
// then four for commands or five for scripts. Interface has to stay last, as fillTable takes the
// last column for it.
const QStringList commandHeaders = {"Unlearn", "Edit...",   "Action", "Device", "Event type", "Msg",     "Status",
                                    "Channel", "Parameter", "Value",  "Min",    "Max",        "Context", "Interface"};
const QStringList scriptHeaders = {"Unlearn", "Edit...", "Action",   "Device",    "Event type",
                                   "Msg",     "Status",  "Channel",  "Parameter", "Value",
                                   "Script",  "Args",    "Shortcut", "Context",   "Interface"};

// The key of the script the link loaded, in portable text; empty without one.
QString linkedScriptKey(const MidiAssignment& assignment)
{
    if (assignment.scriptId.isEmpty())
        return QString();
    // Held until the key has been turned into text, so the script found cannot be used outside the
    // lock; the returned string is a copy of its own.
    const QMutexLocker stepping(&scriptSteppingMutex);
    const MyScript* script = scriptEngine.findScript(QString::fromUtf8(assignment.scriptId));
    return script && script->shortcutEntry ? script->shortcutEntry->activeKey.toString(QKeySequence::PortableText)
                                           : QString();
}

} // namespace

DialogMidiUnlearn::DialogMidiUnlearn(QWidget* parent, std::vector<MidiAssignment>* list, int32_t target,
                                     int32_t interfaceId, int32_t mask, MidiAssignment* captureRecord, bool scriptLinks,
                                     const QString& scriptName, const QString& scriptArguments)
    : MyQDialog(parent)
    , assignmentList(list)
    , learnCaptureRecord(captureRecord)
    , targetIndex(target)
    , scopeMask(mask)
    , interfaceFilter(interfaceId)
    , scriptMode(scriptLinks)
    , linkScriptName(withForwardSlashes(scriptName))
    , linkScriptArguments(withForwardSlashes(scriptArguments))
    , labelEventCategory(named<QLabel>("labelEventCategory", QStringLiteral("Category")))
    , midiAssignedTableWidget(named<QTableWidget>("midiAssignedTableWidget"))
{
    setObjectName(QStringLiteral("DialogMidiUnlearn"));
    setWindowTitle(QStringLiteral("MIDI edit/unlearn"));
    resize(914, 287);
    QFont categoryFont = labelEventCategory->font();
    categoryFont.setPointSize(12);
    labelEventCategory->setFont(categoryFont);
    labelEventCategory->setAlignment(Qt::AlignCenter);
    auto* area = named<QWidget>("midiAssignedAera");
    auto* grid = new QGridLayout(area);
    grid->addWidget(labelEventCategory, 0, 0);
    grid->addWidget(midiAssignedTableWidget, 1, 0);
    auto* scrollArea = named<QScrollArea>("scrollArea");
    scrollArea->setWidgetResizable(true);
    scrollArea->setWidget(area);
    // OK is the only button because an unlearn or an accepted edit has already reached the list by
    // then; nothing is pending that a Cancel could drop.
    auto* buttonBox = dialogButtonBox(this, QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scrollArea);
    layout->addWidget(buttonBox);
    QMetaObject::connectSlotsByName(this);
    setAlwaysOnTop(true);
    // Comes last, since filling reads the filters and writes to the label and table set up above.
    fillTable();
}

// Names are compared as the script folders of the context resolve them, with "\" read as
// "/", so a link stored with either separator is found.
QString DialogMidiUnlearn::resolvedScript(const QString& name) const
{
    // Without a main window the list is empty, and value() then gives empty folder names instead
    // of reading out of range.
    const QStringList folders = mainWindow ? mainWindow->getScriptFolders(scopeMask) : QStringList();
    return findScriptFile(folders.value(0), folders.value(1), name).path;
}

bool DialogMidiUnlearn::belongsToContext(const MidiAssignment& assignment) const
{
    bool matches;
    if (scriptMode) {
        // The arguments are compared first, so the script files are looked up only for links whose
        // arguments already agree.
        matches = withForwardSlashes(assignment.scriptArguments) == linkScriptArguments
                  && resolvedScript(withForwardSlashes(assignment.scriptName)) == resolvedScript(linkScriptName);
    } else {
        matches = assignment.eventId == targetIndex;
    }
    // An interface filter of 0 lets every interface through. The scopes need just one common bit:
    // scope 6 with mask 2 passes, scope 4 with mask 2 does not, and scope 0 never does.
    return matches && (interfaceFilter == 0 || assignment.interfacePathId == interfaceFilter)
           && (assignment.scope & scopeMask) != 0;
}

QStringList DialogMidiUnlearn::rowTexts(const MidiAssignment& assignment, QString& interfacePath) const
{
    // A handle of 0 means no device is resolved, so the stored mapped name is shown in its place.
    const QString device = assignment.device != 0
                               ? QString::fromStdString(midiDeviceText(assignment.device, assignment.channel + 1))
                               : QString::fromUtf8(assignment.mappedName);
    // The first two cells stay empty because fillTable puts the buttons there. Channels are stored
    // from 0 and shown from 1, so a stored 9 reads 10.
    QStringList texts = {QString(),
                         QString(),
                         QString::fromUtf8(assignment.name),
                         device,
                         MidiAssignment::eventTypeName(assignment.mode),
                         QString::number(assignment.msg),
                         QString::number(assignment.status),
                         QString::number(assignment.channel + 1),
                         QString::number(assignment.data1),
                         QString::number(assignment.value, 'g', 6)};
    const QString context = QString::fromUtf8(assignment.scopeText());
    interfacePath = interfaceDisplayPathOf(assignment);
    if (scriptMode)
        texts << QString::fromUtf8(assignment.scriptName) << QString::fromUtf8(assignment.scriptArguments)
              << linkedScriptKey(assignment) << context << interfacePath;
    else
        texts << QString::number(assignment.minValue) << QString::number(assignment.maxValue) << context
              << interfacePath;
    return texts;
}

void DialogMidiUnlearn::fillTable()
{
    QTableWidget* table = midiAssignedTableWidget;
    // With sorting on, setting a cell in the sorted column could move the row at once, and the
    // remaining cells would land in another row.
    table->setSortingEnabled(false);
    // Deletes the old rows along with their buttons, so this must not run inside a button's own
    // click handler.
    table->setRowCount(0);
    const QStringList& headers = scriptMode ? scriptHeaders : commandHeaders;
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    const int interfaceColumn = int(headers.size()) - 1;
    bool anyInterface = false;
    for (const MidiAssignment& assignment : copyOfLearnedList(*assignmentList)) {
        if (!belongsToContext(assignment))
            continue;
        // The first matching row supplies the heading. When no row matches, the label keeps the
        // text it had.
        if (table->rowCount() == 0)
            labelEventCategory->setText(QString::fromUtf8(assignment.name));
        const int row = table->rowCount();
        table->insertRow(row);
        QString interfacePath;
        const QStringList texts = rowTexts(assignment, interfacePath);
        anyInterface = anyInterface || !interfacePath.isEmpty();
        for (int column = 0; column < texts.size(); ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setTextAlignment(column == interfaceColumn ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)
                                                             : Qt::Alignment(Qt::AlignCenter));
            table->setItem(row, column, item);
        }
        auto* unlearn = new QPushButton(QStringLiteral("Unlearn"));
        // Captures the association by value, not by row number: the loop's copy of the list is
        // gone by the time of a click, and sorting may have moved the row.
        connect(unlearn, &QPushButton::clicked, this, [this, assignment] { unlearnButtonClick(assignment); });
        table->setCellWidget(row, 0, unlearn);
        auto* edit = new QPushButton(QStringLiteral("Edit..."));
        connect(edit, &QPushButton::clicked, this, [this, assignment] { editButtonClick(assignment); });
        table->setCellWidget(row, 1, edit);
    }
    // Set on each fill in both directions, so the column comes back when a refill finds an
    // association with an interface path.
    table->setColumnHidden(interfaceColumn, !anyInterface);
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    table->setSortingEnabled(true);
}

// The refill is queued: the button that was clicked belongs to the table it replaces.
void DialogMidiUnlearn::unlearnButtonClick(const MidiAssignment& shown)
{
    // Takes its own copy before the question opens. The argument refers to the copy kept in the
    // clicked button's connection, which a refill during the question's event loop would destroy.
    HeldAssignment held(*assignmentList, shown, this);
    if (showModalQuestionBox(this, QStringLiteral("Message"),
                             QStringLiteral("Are you sure you want to unlearn this? It can not be undone!"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return;
    // erase() returns false when the entry has gone meanwhile, and listChanged then stays as it
    // was. The refill below runs in both cases, so a stale row disappears too.
    if (held.erase())
        listChanged = true;
    QMetaObject::invokeMethod(this, &DialogMidiUnlearn::fillTable, Qt::QueuedConnection);
}

void DialogMidiUnlearn::editButtonClick(const MidiAssignment& shown)
{
    // The edit dialog gets this object, not a pointer into the list, so it can still find the
    // entry if the list is replaced while it is open.
    HeldAssignment held(*assignmentList, shown, this);
    DialogEditMidiLearn edit(this, &held, learnCaptureRecord);
    // The constructor made this window stay on top; that is lifted while the edit dialog runs and
    // restored whether it ends with OK or Cancel.
    suspendAlwaysOnTop();
    if (runModal(edit) == QDialog::Accepted)
        listChanged = true;
    restoreAlwaysOnTop();
    // Refills after a Cancel as well, because the list may have been changed from elsewhere while
    // the edit dialog was up.
    QMetaObject::invokeMethod(this, &DialogMidiUnlearn::fillTable, Qt::QueuedConnection);
}
