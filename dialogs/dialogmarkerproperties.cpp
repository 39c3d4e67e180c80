/*
 * Fills a form from one marker, writes it back on OK, and carries the change on to undo, views and
 * other selected markers. editMarkerProperties drives it: it copies the marker as it was, runs the
 * dialog, looks the marker up again and does the follow-up work. on_buttonBox_accepted does the
 * writing, reading the texts first and then storing under engineMutex. The form, the copy and the
 * list of other markers share no raw pointer across a modal loop, since a marker may be deleted
 * while one runs.
 */
#include "dialogs/dialogmarkerproperties.h"
#include "ui_dialogmarkerproperties.h"

#include "app/custommessagebox.h"
#include "app/messagelog.h"
#include "app/modalloops.h"
#include "dialogs/dialogmanymarkersselected.h"
#include "dialogs/markerpropertycopy.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"
#include "model/undoaction.h"
#include "script/scriptfiledialog.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

// These texts are data as well as labels: OK stores the current entry in the marker's trackName,
// and fillType selects it again by its text.
const QString selectedTrackEntry = QStringLiteral("Selected track");
const QString firstEmptyLoopEntry = QStringLiteral("First empty loop");

void logUnknownType(int type)
{
    logMessage(QString::asprintf("Marker type %d [%d]: Not implemented yet!!!", type, 0));
}

QString barText(double bar)
{
    // Six significant digits: 12.3456789 shows as 12.3457, and 5.0 as 5.
    return QString::number(bar, 'g', 6);
}

} // namespace

DialogMarkerProperties::DialogMarkerProperties(EventMarker* editedMarker, const std::vector<FxChain*>* chains,
                                               QWidget* parent, bool forceActive)
    : MyQDialog(parent)
    , ui(new Ui::DialogMarkerProperties)
    , edited(editedMarker)
{
    ui->setupUi(this);
    setAlwaysOnTop(true);
    // The track list comes before fillType, which selects a Jam marker's track among the entries.
    if (chains)
        fillTrackList(*editedMarker, *chains);
    fillType(*editedMarker);
    fillFields(*editedMarker, forceActive);
    ui->lineEditName->setFocus();
}

DialogMarkerProperties::~DialogMarkerProperties()
{
    delete ui;
}

// The chains, then the two entries that name no chain; the marker's own chain is current.
void DialogMarkerProperties::fillTrackList(const EventMarker& marker, const std::vector<FxChain*>& chains)
{
    ui->comboBoxTRackList->clear();
    for (const FxChain* chain : chains)
        ui->comboBoxTRackList->addItem(chain->Name);
    ui->comboBoxTRackList->addItem(selectedTrackEntry);
    ui->comboBoxTRackList->addItem(firstEmptyLoopEntry);
    if (marker.jamChain) {
        // A chain that is not in the list gives index 0, the first entry. The chains were added
        // first, so an index into the vector is also an index into the combo box.
        const auto found = std::find(chains.begin(), chains.end(), marker.jamChain);
        ui->comboBoxTRackList->setCurrentIndex(found == chains.end() ? 0 : int(found - chains.begin()));
    } else {
        ui->comboBoxTRackList->setCurrentText(selectedTrackEntry);
    }
}

void DialogMarkerProperties::fillType(const EventMarker& marker)
{
    switch (marker.markerType) {
    case EventMarker::stopMarker:
        ui->radioStop->setChecked(true);
        break;
    case EventMarker::pauseMarker:
        ui->radioPause->setChecked(true);
        break;
    case EventMarker::gotoMarker:
        ui->radioGoto->setChecked(true);
        break;
    case EventMarker::jamMarker:
        ui->radioStartJam->setChecked(true);
        // The stored name is applied after fillTrackList's choice by chain, so "First empty loop",
        // which has no chain, is found again too.
        ui->comboBoxTRackList->setCurrentText(marker.trackName);
        // value2 and value3 are numbers that serve a Jam marker as switches: 0 is off, and
        // applyTypeSettings writes 1.0 or 0.0 back.
        ui->checkBoxLockOtherRecordTracks->setChecked(int(marker.value2) != 0);
        ui->checkStartInOverdub->setChecked(int(marker.value3) != 0);
        break;
    case EventMarker::sectionMarker:
        ui->radioSection->setChecked(true);
        break;
    case EventMarker::scriptMarker:
        ui->radioExecuteScript->setChecked(true);
        break;
    // These types have no radio button here. With none checked, checkedType gives -1 and OK leaves
    // the type as it was.
    case EventMarker::noType:
    case EventMarker::lyricsLineMarker:
        break;
    default:
        logUnknownType(marker.markerType);
        break;
    }
}

void DialogMarkerProperties::fillFields(const EventMarker& marker, bool forceActive)
{
    ui->lineEditName->setText(marker.markerName);
    ui->labelMarkerID->setText(marker.id);
    ui->lineEditBar->setText(barText(marker.markerBar));
    ui->lineEditGotoBar->setText(barText(marker.destinationBar));
    // trackName serves two types: the script file of a script marker and the track entry of a Jam
    // marker. applyTypeSettings stores this field for script markers alone.
    ui->lineEditScriptFileName->setText(marker.trackName);
    ui->lineEditScriptArguments->setText(marker.scriptArguments);
    ui->checkBoxShowName->setChecked(marker.showMarkerName);
    ui->checkBoxActive->setChecked(forceActive || marker.active);
}

// The type of the checked button, in the order the buttons are asked; -1 when none is.
int DialogMarkerProperties::checkedType() const
{
    const std::pair<const QRadioButton*, int> buttons[] = {
        {ui->radioPause, EventMarker::pauseMarker},     {ui->radioStop, EventMarker::stopMarker},
        {ui->radioGoto, EventMarker::gotoMarker},       {ui->radioStartJam, EventMarker::jamMarker},
        {ui->radioSection, EventMarker::sectionMarker}, {ui->radioExecuteScript, EventMarker::scriptMarker},
    };
    for (const auto& [button, type] : buttons) {
        if (button->isChecked())
            return type;
    }
    return -1;
}

// A text that is no finite number keeps the marker's value: the user is told, the log
// keeps the line.
double DialogMarkerProperties::numberOr(const EventMarker& marker, const QString& text, double fallback,
                                        const QString& what)
{
    bool isNumber = false;
    const double value = text.trimmed().toDouble(&isNumber);
    if (isNumber && std::isfinite(value))
        return value;
    // The four texts go into one arg call, which replaces the places in a single pass: a "%2"
    // inside a marker name stays as typed.
    const QString message = QStringLiteral("Marker \"%1\": the %2 \"%3\" is not a number; the marker keeps %4.")
                                .arg(marker.markerName, what, text, barText(fallback));
    logMessage(message, true);
    showNonModalWarningBox(parentWidget(), windowTitle(), message);
    return fallback;
}

// The engine reads every field of a live marker in each block: all of it changes under
// engineMutex, after the texts are read and checked.
void DialogMarkerProperties::on_buttonBox_accepted()
{
    EventMarker* marker = edited.findForEdit(parentWidget(), QStringLiteral("its properties were open"));
    if (!marker) {
        // The lookup has already told the user; rejecting makes editMarkerProperties return false,
        // so nothing is recorded for undo.
        reject();
        return;
    }
    const double bar = numberOr(*marker, ui->lineEditBar->text(), marker->markerBar, QStringLiteral("bar"));
    const int type = checkedType();
    // The destination text is read for a goto marker alone, so leftover text in that field brings
    // no warning for another type.
    const double destination =
        type == EventMarker::gotoMarker
            ? numberOr(*marker, ui->lineEditGotoBar->text(), marker->value1, QStringLiteral("destination bar"))
            : marker->value1;
    Song* song = nullptr;
    {
        const QMutexLocker lock(&engineMutex);
        // -1 means that no button is checked, so a lyrics line marker keeps its type.
        if (type >= 0)
            marker->markerType = type;
        if (bar != marker->markerBar)
            marker->markerBar = bar;
        marker->markerName = ui->lineEditName->text();
        // Both flags take the box's state, so activeBeforeToggle does not keep a value from before
        // this edit.
        marker->active = marker->activeBeforeToggle = ui->checkBoxActive->isChecked();
        marker->showMarkerName = ui->checkBoxShowName->isChecked();
        // Switches on marker->markerType, so the new type must be stored by now.
        applyTypeSettings(*marker, destination);
        marker->setColorMarker();
        marker->updateTicks();
        // Taken while the lock is held, so that the sort after the release does not need to read
        // the marker again.
        song = marker->song;
        if (song)
            song->insertMarkerSorted(nullptr, false);
    }
    // The list goes back in order aside, after the hold.
    if (song)
        song->sortMarkersAside();
}

// The settings of the marker's (new) type. engineMutex held.
void DialogMarkerProperties::applyTypeSettings(EventMarker& marker, double destination)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    switch (marker.markerType) {
    case EventMarker::jamMarker:
        marker.trackName = ui->comboBoxTRackList->currentText();
        marker.value2 = ui->checkBoxLockOtherRecordTracks->isChecked() ? 1.0 : 0.0;
        marker.value3 = ui->checkStartInOverdub->isChecked() ? 1.0 : 0.0;
        break;
    case EventMarker::gotoMarker:
        marker.setDestinationBar(destination);
        break;
    case EventMarker::scriptMarker:
        marker.scriptArguments = ui->lineEditScriptArguments->text();
        marker.trackName = ui->lineEditScriptFileName->text();
        break;
    case EventMarker::noType:
    case EventMarker::stopMarker:
    case EventMarker::pauseMarker:
    case EventMarker::sectionMarker:
    case EventMarker::lyricsLineMarker:
        break;
    default:
        logUnknownType(marker.markerType);
        break;
    }
}

void DialogMarkerProperties::on_pushButton_clicked()
{
    const QString chosen = openScriptFileDialog(this, ui->lineEditScriptFileName->text());
    // An empty result leaves the name in the field as it was.
    if (!chosen.isEmpty())
        ui->lineEditScriptFileName->setText(chosen);
}

namespace {

void showSectionsOfSong()
{
    if (mainWindow)
        mainWindow->updateSongStructureView(true);
}

// The properties the user picks go from the edited marker to the other selected markers,
// all found again once the user has picked them.
void copyToSelectedMarkers(const EditedMarker& edited, const EventMarker& before,
                           const std::vector<EditedMarker>& selection, QWidget* parent)
{
    DialogManyMarkersSelected choice(parent);
    if (runModal(choice) != QDialog::Accepted)
        return;
    const QString during = QStringLiteral("the properties to copy were chosen");
    const EventMarker* source = edited.findForEdit(parent, during);
    if (!source)
        return;
    // A marker deleted during the choice drops out here, and the copy goes on with the rest.
    std::vector<EventMarker*> targets;
    for (const EditedMarker& target : selection) {
        if (EventMarker* found = target.findForEdit(parent, during))
            targets.push_back(found);
    }
    // The source already holds the edited values and before holds the old ones, so their
    // difference is what the dialog changed.
    const MarkerPropertySelection chosen = choice.selection(changedMarkerProperties(*source, before));
    if (copyMarkerProperties(*source, targets, chosen))
        showSectionsOfSong();
}

} // namespace

bool editMarkerProperties(EventMarker* asked, const std::vector<FxChain*>* chains, QWidget* parent, bool forceActive,
                          const std::vector<EventMarker*>* selection)
{
    if (!asked)
        return false;
    // Must run before the dialog, while the marker still has the bar and destination it had before
    // the edit.
    asked->saveBarAndDestination();
    // A full copy, not a reference: OK writes into the marker itself, and copyToSelectedMarkers
    // needs the old values to compare with.
    const EventMarker before(*asked);
    const EditedMarker edited(asked);
    std::vector<EditedMarker> others;
    if (selection && selection->size() > 1) {
        for (const EventMarker* other : *selection) {
            // The edited marker is the source of the copy, so it is left out of the targets.
            if (other != asked)
                others.emplace_back(other);
        }
    }
    DialogMarkerProperties dialog(asked, chains, parent, forceActive);
    if (runModal(dialog) != QDialog::Accepted)
        return false;
    // The dialog has told the user when the marker went.
    EventMarker* marker = edited.findQuietly();
    if (!marker)
        return false;
    // The script file or its arguments may have changed, so the script is attached anew after OK
    // even if the type stayed the same.
    if (marker->markerType == EventMarker::scriptMarker)
        marker->attachScript();
    if (marker->markerType == EventMarker::jamMarker) {
        if (EngineContext* context = EngineContext::current())
            context->resolveJamMarkerTrack(marker);
    }
    if (isSectionMarkerType(marker->markerType))
        showSectionsOfSong();
    if (Song* song = marker->song) {
        song->setModified(true);
        // Recorded after the script and the track have been settled, and before the copy to the
        // other markers, which asks a further question the user may cancel without losing this
        // step.
        song->undoList.pushMarkerAction(UndoAction::modifyMarker, marker, 0.0);
    }
    if (!others.empty())
        copyToSelectedMarkers(edited, before, others, parent);
    return true;
}
