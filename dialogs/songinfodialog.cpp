/*
 * Builds and runs the song configuration dialog: signature, tempo, metronome counts, sounds,
 * volumes and outputs, and the devices that receive MIDI clock. The form is made in code,
 * connectSlotsByName ties the slots to the object names, and fillFromSong then loads the song's
 * values. Volumes, clock flags and the port order act at once, while the typed and ticked settings
 * wait for OK or Apply, which both run applyDeferredSettings. That method finishes its checks
 * before it writes anything, then stores the settings in steps, taking engineMutex around what the
 * engine's block reads.
 */
#include "dialogs/songinfodialog.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/formbuilding.h"
#include "app/midiassignment.h"
#include "app/modalloops.h"
#include "app/myvolumeslider.h"
#include "app/windowstacking.h"
#include "commands/shortcutentry.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "midi/midiclockout.h"
#include "midi/mididevicelists.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

constexpr double lowestTempo = Song::minimumTempo;
constexpr double highestTempo = Song::maximumTempo;
// The floor for the typed lower limit: "15", an empty box and a text that is no number all give
// 20.
constexpr float lowestFreeTempoLimit = 20.0f;
// Tempos no further apart than this count as equal. The tempo box shows six significant digits, so
// a song at 123.4567 reads 123.457, and that difference of 0.0003 must not pass for a change.
constexpr double tempoTolerance = 0.001;
constexpr int largestNumerator = 32; // what a song document accepts
// Identifies "Tap tempo" among the shortcuts and, with 1000 added, as a learn id: 1049.
constexpr int tapTempoCommand = 49;

// Numerators with a button of their own; the others up to 32, such as 8, go through "Other".
const std::array<int, 8> numeratorChoices{2, 3, 4, 5, 6, 7, 9, 12};
const std::array<int, 6> denominatorChoices{1, 2, 4, 8, 16, 32};
// Both position and text matter: fillFromSong takes entry n as 1 / (64 >> (n - 1)), and
// applyPreRecordTime parses the text around the slash. A new entry has to fit both.
const QStringList preRecordChoices{"0", "1/64", "1/32", "1/16", "1/8", "1/4"};

const QString warningTitle = QStringLiteral("Warning");

// A line edit's whole number; a text that is no number reads as 0.
int countIn(const QLineEdit* field)
{
    return field->text().toInt();
}

// The value doubles as the button's id in the group, so checkedId() gives the chosen number
// directly and button(value) finds its button. The object names come out as "den4" or "num3".
void addRadioRow(QHBoxLayout* row, QButtonGroup* group, const char* prefix, int value)
{
    auto* button = new QRadioButton(QString::number(value));
    button->setObjectName(QLatin1String(prefix) + QString::number(value));
    group->addButton(button, value);
    row->addWidget(button);
}

// The first loop of the song's chains that holds audio, or null.
const Loop* firstLoopWithAudio(const std::vector<FxChain*>& chains)
{
    for (const FxChain* chain : chains) {
        // An entry of the chain list may be null, and a chain may have no track; both are passed
        // over.
        if (!chain || !chain->track)
            continue;
        for (const Loop* loop : chain->track->loops) {
            if (loop->hasAudio)
                return loop;
        }
    }
    return nullptr;
}

// A record loop that has no rendering of its audio at the tempo: a tempo change would lose
// it for good, so a snapshot is kept first.
bool someRecordLoopUnrendered(const std::vector<FxChain*>& chains, double tempo)
{
    for (const FxChain* chain : chains) {
        if (!chain || !chain->track)
            continue;
        for (const Loop* loop : chain->track->loops) {
            if (!loop->isRecordLoop())
                continue;
            // The cache's keys are tempos and are compared exactly, without the tolerance used for
            // a typed tempo.
            const bool rendered = std::any_of(loop->stretchCache.begin(), loop->stretchCache.end(),
                                              [tempo](const auto& entry) { return double(entry.first) == tempo; });
            // A recordedTempo of -1 counts as unrendered whatever the cache holds, and one such
            // loop settles the answer for all chains.
            if (loop->recordedTempo == -1.0f || !rendered)
                return true;
        }
    }
    return false;
}

} // namespace

SongInfoDialog::SongInfoDialog(Song* song, WindowTarno2* mainWindow)
    : MyQDialog(mainWindow)
    , song(song)
    , window(mainWindow)
{
    // The order matters: connectSlotsByName finds only children that already exist and have names,
    // so the form comes first. Filling comes after it, so the connected slots already run while
    // fillFromSong sets the fields.
    buildForm();
    setAlwaysOnTop(true);
    QMetaObject::connectSlotsByName(this);
    fillFromSong();
    // The dialog filters its own events, so eventFilter sees Escape before keyPressEvent does.
    installEventFilter(this);
    connect(&tapTimer, &QTimer::timeout, this, &SongInfoDialog::updateTapTempoValue);
    // The label polls the window's tapped tempo about 13 times a second, so taps from the button
    // and from the shortcut show alike.
    tapTimer.start(75);
}

// ---- The form ----

void SongInfoDialog::buildForm()
{
    // The object names below are part of the wiring: a slot is found by "on_", the object name and
    // the signal name. Renaming a widget leaves its slot unconnected without any compile error.
    setObjectName(QStringLiteral("SongInfoDialog"));
    setWindowTitle(QStringLiteral("Song configuration"));
    resize(753, 688);

    auto* signature = named<QGroupBox>("groupBox_3", QStringLiteral("Signature"));
    auto* signatureLayout = new QVBoxLayout(signature);
    buttonGroupDen = new QButtonGroup(this);
    buttonGroupDen->setObjectName(QStringLiteral("buttonGroupDen"));
    auto* denominators = new QHBoxLayout;
    denominators->addWidget(new QLabel(QStringLiteral("Signature denominator:")));
    for (int value : denominatorChoices)
        addRadioRow(denominators, buttonGroupDen, "den", value);
    denominators->addStretch();
    buttonGroupNum = new QButtonGroup(this);
    buttonGroupNum->setObjectName(QStringLiteral("buttonGroupNum"));
    auto* numerators = new QHBoxLayout;
    numerators->addWidget(new QLabel(QStringLiteral("Signature numerator:")));
    for (int value : numeratorChoices)
        addRadioRow(numerators, buttonGroupNum, "num", value);
    // Every numerator a song may hold can be shown and kept, not only the usual ones.
    numOther = named<QRadioButton>("numOther", QStringLiteral("Other:"));
    // Id 0 can be no numerator, so it stands for "Other", and chosenNumerator then reads the spin
    // box. With no button checked, checkedId() gives -1 instead.
    buttonGroupNum->addButton(numOther, 0);
    numOtherValue = named<QSpinBox>("numOtherValue");
    // The range has to be set before the connection below: it lifts the spin box from its initial
    // 0 to 1, and that valueChanged would check "Other".
    numOtherValue->setRange(1, largestNumerator);
    // Changing the number selects "Other" too, so the new number is the one that counts.
    connect(numOtherValue, &QSpinBox::valueChanged, numOther, [this] { numOther->setChecked(true); });
    numerators->addWidget(numOther);
    numerators->addWidget(numOtherValue);
    numerators->addStretch();
    signatureLayout->addLayout(denominators);
    signatureLayout->addLayout(numerators);

    auto* tempo = named<QGroupBox>("groupBox_2", QStringLiteral("Tempo"));
    auto* tempoLayout = new QGridLayout(tempo);
    preRecordBarForMidi = named<QComboBox>("preRecordBarForMidi");
    preRecordBarForMidi->addItems(preRecordChoices);
    preRecordBarForMidi->setToolTip(QStringLiteral(
        "Period in bars before a record loop that MIDI events will still be recorded and shift to the beginning of the "
        "loop. This value can be low for good musician and higher for beginners."));
    tempoValue = named<QLineEdit>("tempoValue");
    tempoValue->setToolTip(QStringLiteral("Tempo of the song. "));
    auto* tap = named<QPushButton>("pushButtonTapTempo", QStringLiteral("TAP"));
    tap->setToolTip(QStringLiteral("Hit this button many times at the song's pace, then press \"Use\"."));
    // With this policy a right click emits customContextMenuRequested, which opens the learn menu
    // for tapping.
    tap->setContextMenuPolicy(Qt::CustomContextMenu);
    labelTempoFromTap = named<QLabel>("labelTempoFromTap", QStringLiteral("120"));
    labelTempoFromTap->setToolTip(QStringLiteral("The tempo of the last taps on TAP."));
    auto* use = named<QPushButton>("pushButtonUseTapTempo", QStringLiteral("Use"));
    use->setToolTip(QStringLiteral("Copies the tapped tempo into the tempo box."));
    freeTempoModeCheckBox = named<QCheckBox>("freeTempoModeCheckBox", QStringLiteral("Free Tempo Mode "));
    QFont bold = freeTempoModeCheckBox->font();
    bold.setBold(true);
    freeTempoModeCheckBox->setFont(bold);
    freeTempoModeCheckBox->setToolTip(
        QStringLiteral("The tempo is computed from the time between the two presses of Record that delimit the first "
                       "record loop and from its number of bars. The lower limit sizes that loop's buffer."));
    freeTempoLowerLimitLineEdit = named<QLineEdit>("freeTempoLowerLimitLineEdit");
    auto* limitLabel = new QLabel(QStringLiteral("Tempo lower limit:"));
    limitLabel->setToolTip(QStringLiteral("About 70 % to 80 % of the expected tempo."));
    tempoLayout->addWidget(new QLabel(QStringLiteral("Prerecord time for MIDI events (in bars)")), 0, 0);
    tempoLayout->addWidget(preRecordBarForMidi, 0, 1);
    tempoLayout->addWidget(new QLabel(QStringLiteral("Tempo:")), 1, 0);
    tempoLayout->addWidget(tempoValue, 1, 1);
    tempoLayout->addWidget(tap, 1, 2);
    tempoLayout->addWidget(labelTempoFromTap, 1, 3);
    tempoLayout->addWidget(use, 1, 4);
    tempoLayout->addWidget(freeTempoModeCheckBox, 2, 0);
    tempoLayout->addWidget(new QLabel(QStringLiteral("(first record loop will be used to compute Tempo)")), 2, 1, 1, 4);
    tempoLayout->addWidget(limitLabel, 3, 0);
    tempoLayout->addWidget(freeTempoLowerLimitLineEdit, 3, 1);

    auto* tabs = named<QTabWidget>("tabWidget");
    tabs->addTab(buildMetronomeTab(), QStringLiteral("Metronome"));
    tabs->addTab(buildMidiClockTab(), QStringLiteral("MIDI Clock"));
    tabs->setCurrentIndex(0);

    auto* buttons =
        named<QDialogButtonBox>("buttonBox", QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    // OK hides the dialog only once its settings were applied (on_buttonBox_accepted).
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Kept so that on_buttonBox_clicked can tell Apply from OK and Cancel.
    applyButton = buttons->button(QDialogButtonBox::Apply);
    for (QAbstractButton* button : buttons->buttons()) {
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            // Push buttons in a dialog start as autoDefault, which would let Return click the one
            // that has the focus.
            push->setAutoDefault(false);
            push->setDefault(false);
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(signature);
    layout->addWidget(tempo);
    layout->addWidget(tabs, 1);
    layout->addWidget(buttons);
}

QWidget* SongInfoDialog::buildMetronomeTab()
{
    auto* tab = named<QWidget>("Tab");
    auto* grid = new QGridLayout(tab);
    const auto countField = [](const char* name, const char* toolTip) {
        auto* field = named<QLineEdit>(name);
        field->setToolTip(QString::fromLatin1(toolTip));
        return field;
    };
    // The count fields have no validator: countIn reads a text that is no number as 0, and
    // applyDeferredSettings clamps the result.
    nbTicksBeforeRecording = countField("nbTicksBeforeRecording", "Number of bars before recording starts.");
    nbTicksAfterRecording = countField(
        "nbTicksAfterRecording",
        "Number of bars of metronome after recording starts. Metronome sound file must be selected.");
    nbTicksBeforePlaying = countField("nbTicksBeforePlaying", "Number of bars before playing starts.");
    nbTicksAfterPlaying = countField(
        "nbTicksAfterPlaying", "Number of bars of metronome after playing starts. Metronome sound file must be selected.");
    checkBoxRecordMetronomeAlwaysOn = named<QCheckBox>("checkBoxRecordMetronomeAlwaysOn", QStringLiteral("Always On"));
    checkBoxPlayMetronomeAlwaysOn = named<QCheckBox>("checkBoxPlayMetronomeAlwaysOn", QStringLiteral("Always On"));
    grid->addWidget(new QLabel(QStringLiteral("Nb of metronome ticks when recording ")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Before")), 0, 1);
    grid->addWidget(nbTicksBeforeRecording, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("After")), 0, 3);
    grid->addWidget(nbTicksAfterRecording, 0, 4);
    grid->addWidget(checkBoxRecordMetronomeAlwaysOn, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("Nb of metronome ticks when playing")), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Before")), 1, 1);
    grid->addWidget(nbTicksBeforePlaying, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("After")), 1, 3);
    grid->addWidget(nbTicksAfterPlaying, 1, 4);
    grid->addWidget(checkBoxPlayMetronomeAlwaysOn, 1, 5);

    const auto fileRow = [grid](int row, const char* label, const char* fieldName, const char* buttonName,
                                const char* toolTip) {
        auto* field = named<QLineEdit>(fieldName);
        field->setToolTip(QString::fromLatin1(toolTip));
        grid->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
        grid->addWidget(field, row, 1, 1, 4);
        // The button's name decides which on_browse slot its click reaches.
        grid->addWidget(named<QPushButton>(buttonName, QStringLiteral("Browse")), row, 5);
        return field;
    };
    firstTickSoundFile = fileRow(2, "First tick sound file", "firstTickSoundFile", "browseFirstTickButton",
                                 "Sound file for first tick. Must be a wav file. Audio output must be selected.");
    otherTickSoundFile =
        fileRow(3, "Other tick sound file", "otherTickSoundFile", "browseOtherTicksButton",
                "Sound file for ticks other than first tick. Must be a wav file. Audio output must be selected.");

    // The label is a reference to a pointer, so each call also sets the matching member:
    // playLabel, recordLabel or mergedLabel.
    const auto slider = [](const char* name, const char* labelName, QLabel*& label) {
        auto* fader = named<MyVolumeSlider>(name);
        fader->setOrientation(Qt::Horizontal);
        fader->setMaximum(1000);
        // Just a start position: no slot is connected yet, so it changes no volume.
        fader->setValue(100);
        fader->setContextMenuPolicy(Qt::CustomContextMenu);
        label = named<QLabel>(labelName, QStringLiteral("0 dB"));
        return fader;
    };
    // Makes two named widgets: the outer area, whose right click asks for the port order, and the
    // inner container, whose entries fillOutputGrids builds and applyOutputs reads back.
    const auto scrollArea = [](const char* parentName, const char* containerName, QWidget*& container) {
        auto* area = named<QScrollArea>(parentName);
        area->setWidgetResizable(true);
        area->setContextMenuPolicy(Qt::CustomContextMenu);
        container = named<QWidget>(containerName);
        area->setWidget(container);
        return area;
    };
    auto* output = named<QGroupBox>("audioOutputGroup", QStringLiteral("Audio Output"));
    output->setToolTip(QStringLiteral("The metronome sound will be added to this output"));
    auto* outputLayout = new QGridLayout(output);
    playSlider = slider("metronomePlayAudioVolumeHorizontalSlider", "metronomePlayAudioVolumeLabel", playLabel);
    playSlider->setToolTip(QStringLiteral("Metronome volume when playing. This value is saved with the song."));
    recordSlider = slider("metronomeRecordAudioVolumeHorizontalSlider", "metronomeRecordAudioVolumeLabel", recordLabel);
    recordSlider->setToolTip(QStringLiteral("Metronome volume when recording. This value is saved with the song."));
    outputLayout->addWidget(new QLabel(QStringLiteral("Play Volume")), 0, 0);
    outputLayout->addWidget(playSlider, 0, 1);
    outputLayout->addWidget(playLabel, 0, 2);
    outputLayout->addWidget(new QLabel(QStringLiteral("Record Volume")), 1, 0);
    outputLayout->addWidget(recordSlider, 1, 1);
    outputLayout->addWidget(recordLabel, 1, 2);
    outputLayout->addWidget(scrollArea("audioOutScrollAeraParent", "audioOutScrollAera", audioOutScrollAera), 2, 0, 1, 3);

    auto* merged = named<QGroupBox>("groupBox_4", QStringLiteral("Tap To (Merge) Audio Output (optional)"));
    merged->setToolTip(QStringLiteral("The metronome Audio Output will be merged with this output"));
    auto* mergedLayout = new QGridLayout(merged);
    mergedSlider = slider("mergedAudioVolumeHorizontalSlider", "mergedAudioVolumeLabel", mergedLabel);
    mergedLayout->addWidget(new QLabel(QStringLiteral("Volume")), 0, 0);
    mergedLayout->addWidget(mergedSlider, 0, 1);
    mergedLayout->addWidget(mergedLabel, 0, 2);
    mergedLayout->addWidget(
        scrollArea("mergedAudioOutScrollAeraParent", "mergedAudioOutScrollAera", mergedAudioOutScrollAera), 1, 0, 1, 3);

    auto* outputs = new QHBoxLayout;
    outputs->addWidget(output);
    outputs->addWidget(merged);
    grid->addLayout(outputs, 4, 0, 1, 6);
    return tab;
}

QWidget* SongInfoDialog::buildMidiClockTab()
{
    auto* tab = named<QWidget>("midiClockTab");
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(new QLabel(QStringLiteral("Choose which MIDI devices receive MIDI Clock signal:")));
    midiClockTableWidget = named<QTableWidget>("midiClockTableWidget");
    // Cells are not edited in place; on_midiClockTableWidget_cellClicked toggles the device's flag
    // instead.
    midiClockTableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(midiClockTableWidget);
    return tab;
}

// ---- Filling ----

void SongInfoDialog::fillFromSong()
{
    tempoValue->setText(QString::number(song->tempo, 'g', 6));
    // button() gives null for a numerator without a button of its own: 4 checks "num4", while 8
    // goes on to the spin box.
    if (QAbstractButton* numerator = buttonGroupNum->button(song->numerator)) {
        numerator->setChecked(true);
    } else if (song->numerator >= 1 && song->numerator <= largestNumerator) {
        numOtherValue->setValue(song->numerator);
        // Needed for a numerator of 1: the spin box already holds 1, so setValue emits nothing and
        // "Other" would stay unchecked.
        numOther->setChecked(true);
    }
    // A denominator without a button leaves the group unchecked, and chosenDenominator then keeps
    // the song's value.
    if (QAbstractButton* denominator = buttonGroupDen->button(song->denominator))
        denominator->setChecked(true);
    freeTempoLowerLimitLineEdit->setText(QString::number(double(song->freeTempoLowerLimit), 'g', 6));
    freeTempoModeCheckBox->setChecked(song->computeTempoFromFirstRecordLoop);
    // The record and play volumes are shown from the chains; while a chain is missing, its slider
    // keeps the start position.
    if (window->metronomeRecordChain)
        setMetronomeRecordVolume(window->metronomeRecordChain->Volume, true);
    if (window->metronomePlayChain)
        setMetronomePlayVolume(window->metronomePlayChain->Volume, true);
    if (song->midiPreRecordBar == 0.0) {
        preRecordBarForMidi->setCurrentIndex(0);
    } else {
        for (int item = 1; item < preRecordChoices.size(); ++item) {
            // Entry 1 gives 1/64, entry 3 gives 1 / (64 >> 2) = 1/16 and entry 5 gives 1/4. The
            // margin of 1/256 is less than half the smallest gap between entries, 1/64, so no
            // value fits two of them.
            const double bars = 1.0 / double(64 >> (item - 1));
            if (std::fabs(song->midiPreRecordBar - bars) <= 1.0 / 256.0) {
                preRecordBarForMidi->setCurrentIndex(item);
                break;
            }
        }
    }
    nbTicksBeforeRecording->setText(QString::number(song->nbMetronomeTickBeforeStartRecording));
    nbTicksAfterRecording->setText(QString::number(song->nbMetronomeTickAfterStartRecording));
    nbTicksBeforePlaying->setText(QString::number(song->nbMetronomeTickBeforeStartPlaying));
    nbTicksAfterPlaying->setText(QString::number(song->nbMetronomeTickAfterStartPlaying));
    // The two "Always On" boxes are set after the counts: filling in a count such as 4 runs the
    // textChanged slot, which unticks the box and would lose the song's setting.
    checkBoxRecordMetronomeAlwaysOn->setChecked(song->recordMetronomeAlwaysOn);
    checkBoxPlayMetronomeAlwaysOn->setChecked(song->playMetronomeAlwaysOn);
    firstTickSoundFile->setText(song->firstTickFile);
    otherTickSoundFile->setText(song->otherTicksFile);
    fillOutputGrids();
    setMergedAudioVolume(song->metronomeMergedAudioVolume, true);
    fillMidiClockTable();
}

// Ports whose channel the opened driver lacks can still be merged into (they are shown
// highlighted) but never carry the metronome itself.
void SongInfoDialog::fillOutputGrids()
{
    // Both lists start empty because this also runs again after the port order was changed.
    metronomeEntries.clear();
    mergedEntries.clear();
    const AsioDeviceManager& devices = window->asioDeviceManager;
    for (const AudioPortMapping* port : devices.ioMappedNamePtrList) {
        if (!port || port->direction != AudioPortMapping::output || port->driverName != devices.currentDriverName)
            continue;
        ChannelSelectionEntry merged;
        merged.channelId = port->channel;
        merged.name = port->mappedName;
        // Ports are matched by pointer against the song's merge list, not by name.
        const auto& mergedPorts = song->metronomeMergedOutput;
        merged.checkState = std::find(mergedPorts.begin(), mergedPorts.end(), port) != mergedPorts.end() ? Qt::Checked
                                                                                                          : Qt::Unchecked;
        // Channels count from 0: with 8 opened outputs, channel 7 is ordinary and channel 8 is
        // highlighted.
        merged.highlighted = port->channel >= asioDriverState.outputChannels;
        mergedEntries.append(merged);
        if (merged.highlighted)
            continue;
        ChannelSelectionEntry metronome = merged;
        // An unused slot of metronomeOutput is null and matches nothing here, as port is known not
        // to be null.
        const bool used = song->metronomeOutput[0] == port || song->metronomeOutput[1] == port;
        metronome.checkState = used ? Qt::Checked : Qt::Unchecked;
        metronomeEntries.append(metronome);
    }
    const bool sorted = window->sortPortNamesAlphabetically;
    buildChannelSelectionGrid(sorted, audioOutScrollAera, metronomeEntries,
                              QStringLiteral("Select metronome audio outputs"), false, false);
    buildChannelSelectionGrid(sorted, mergedAudioOutScrollAera, mergedEntries,
                              QStringLiteral("Select other audio outputs to merge with the metronome output"), false,
                              false);
}

void SongInfoDialog::fillMidiClockTable()
{
    QTableWidget* table = midiClockTableWidget;
    // With sorting on, a row could move while its cells are being set. The row number must also
    // stay the index into midiOutputDevices, because the click handler uses it that way.
    table->setSortingEnabled(false);
    table->setRowCount(0);
    table->setColumnCount(5);
    table->setHorizontalHeaderLabels({QStringLiteral("MIDI Device"), QStringLiteral("MIDI Clock"),
                                      QStringLiteral("Start not Continue"), QStringLiteral("Song Position Pointer"),
                                      QStringLiteral("Send if song is stopped")});
    const std::array<int, 5> widths{200, 75, 125, 125, 125};
    for (int column = 0; column < 5; ++column)
        table->setColumnWidth(column, widths[size_t(column)]);
    const auto cell = [](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        return item;
    };
    // The check state is only a picture of the device's flag; nothing reads it back from the cell.
    const auto flag = [&cell](const QString& text, bool on) {
        QTableWidgetItem* item = cell(text);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        return item;
    };
    int row = 0;
    for (const auto& device : midiOutputDevices) {
        table->insertRow(row);
        table->setItem(row, 0, cell(QString::fromStdString(device->deviceName)));
        table->setItem(row, 1, flag(QStringLiteral("Active"), device->sendMidiClock));
        table->setItem(row, 2, flag(QStringLiteral("Always start"), device->sendStartInsteadOfContinue));
        table->setItem(row, 3, flag(QStringLiteral("Send SPP"), device->sendSongPositionPointer));
        table->setItem(row, 4, flag(QStringLiteral("Active when stopped"), device->sendEvenIfSongIsStopped));
        ++row;
    }
}

// The clock reads the flags in its block under engineMutex.
void SongInfoDialog::on_midiClockTableWidget_cellClicked(int row, int column)
{
    // Column 0 holds the device's name and has nothing to toggle. The row is compared with the
    // present device list because it becomes an index into it.
    if (column < 1 || column > 4 || row < 0 || row >= int(midiOutputDevices.size()))
        return;
    MidiOutputDevice& device = *midiOutputDevices[size_t(row)];
    {
        const QMutexLocker locker(&engineMutex);
        // The order must match columns 1 to 4 of fillMidiClockTable: a click in column 3 toggles
        // flags[2], the song position pointer.
        bool* flags[] = {&device.sendMidiClock, &device.sendStartInsteadOfContinue, &device.sendSongPositionPointer,
                         &device.sendEvenIfSongIsStopped};
        *flags[column - 1] = !*flags[column - 1];
    }
    // Only a change of sendMidiClock, the flag in column 1, needs this call, which comes after the
    // mutex is released.
    if (column == 1)
        midiClockOut.updateClockOutputFlag();
    // A click right on a check box makes Qt toggle the cell as well; filling the table again from
    // the flags makes both agree, wherever in the cell the click fell.
    fillMidiClockTable();
}

// ---- Volumes ----

void SongInfoDialog::setMergedAudioVolume(float gain, bool updateWidgets)
{
    {
        const QMutexLocker locker(&engineMutex); // the block's metronome feed reads it
        song->metronomeMergedAudioVolume = gain;
    }
    // False when the slider itself is the source, so that its position is not written back to it
    // while it is being moved.
    if (!updateWidgets)
        return;
    mergedSlider->setGain(gain);
    setDbLabel(mergedLabel, gain);
}

void SongInfoDialog::setMetronomePlayVolume(double gain, bool moveSlider)
{
    // The label follows the gain in either case; the slider moves only when asked to.
    if (moveSlider) {
        // Without the blocker, moving the slider would emit valueChanged and send its gain back to
        // the window as if the user had set it.
        const QSignalBlocker quiet(playSlider);
        playSlider->setGain(float(gain));
    }
    setDbLabel(playLabel, gain);
}

void SongInfoDialog::setMetronomeRecordVolume(double gain, bool moveSlider)
{
    if (moveSlider) {
        // Blocked for the same reason as the play slider: showing a volume must not set it again.
        const QSignalBlocker quiet(recordSlider);
        recordSlider->setGain(float(gain));
    }
    setDbLabel(recordLabel, gain);
}

void SongInfoDialog::on_metronomePlayAudioVolumeHorizontalSlider_valueChanged(int)
{
    // The signal's raw position, which goes up to 1000, is ignored; gain() gives the factor the
    // window takes.
    window->setMetronomePlayVolume(playSlider->gain(), false);
}

void SongInfoDialog::on_metronomeRecordAudioVolumeHorizontalSlider_valueChanged(int)
{
    window->setMetronomeRecordVolume(recordSlider->gain(), false);
}

void SongInfoDialog::on_mergedAudioVolumeHorizontalSlider_actionTriggered(int)
{
    // Qt emits actionTriggered for the user's actions and not for setValue, so filling the dialog
    // does not mark the song as modified here.
    setMergedAudioVolume(mergedSlider->gain(), false);
    song->setModified(true);
    setDbLabel(mergedLabel, mergedSlider->gain());
}

void SongInfoDialog::volumeMenu(MyVolumeSlider* slider, QLabel* label, float& songGain, int learnId,
                                const QString& learnName, const QPoint&)
{
    // Serves all three volume sliders; songGain refers to the song's own field, so an assignment
    // to it changes the song directly. The window runs the menu together with the learn entry for
    // learnId, and a result other than the two actions made here leaves the volume as it is.
    QMenu menu;
    QAction* reset = menu.addAction(QStringLiteral("Reset to 0 db"));
    QAction* ask = menu.addAction(QStringLiteral("Set volume..."));
    QAction* chosen =
        window->execLearnContextMenu(menu, learnId, learnName, QCursor::pos(), MidiAssignment::songSettingsScope);
    if (chosen == reset) {
        songGain = 1.0f;
    } else if (chosen == ask) {
        // The question works on the slider, so the new gain is read back from it, and after a
        // cancelled question this is the gain the slider already had.
        askVolumeInDb(slider);
        songGain = slider->gain();
    } else {
        return;
    }
    // Signals stay on here, unlike in setMetronomePlayVolume, so a play or record slider that
    // moves also passes its gain on to the window.
    slider->setGain(songGain);
    setDbLabel(label, songGain);
    song->setModified(true);
}

void SongInfoDialog::on_metronomeRecordAudioVolumeHorizontalSlider_customContextMenuRequested(const QPoint& position)
{
    volumeMenu(recordSlider, recordLabel, song->metronomeRecordVolume, 1046,
               QStringLiteral("Set record metronome volume"), position);
}

void SongInfoDialog::on_metronomePlayAudioVolumeHorizontalSlider_customContextMenuRequested(const QPoint& position)
{
    volumeMenu(playSlider, playLabel, song->metronomePlayVolume, 1047, QStringLiteral("Set play metronome volume"),
               position);
}

void SongInfoDialog::on_mergedAudioVolumeHorizontalSlider_customContextMenuRequested(const QPoint& position)
{
    volumeMenu(mergedSlider, mergedLabel, song->metronomeMergedAudioVolume, 1108,
               QStringLiteral("Set metronome audio merged volume"), position);
}

void SongInfoDialog::askOrderAndRebuildGrids()
{
    // The order is one setting of the window, shared by both grids, so a change rebuilds the two
    // together, whichever was clicked.
    if (askDisplayOrder(window->sortPortNamesAlphabetically))
        fillOutputGrids();
}

void SongInfoDialog::on_audioOutScrollAeraParent_customContextMenuRequested(const QPoint&)
{
    askOrderAndRebuildGrids();
}

void SongInfoDialog::on_mergedAudioOutScrollAeraParent_customContextMenuRequested(const QPoint&)
{
    askOrderAndRebuildGrids();
}

// ---- Tapping, counts and files ----

void SongInfoDialog::on_pushButtonTapTempo_pressed()
{
    // Bound to pressed rather than clicked, so that the beat is taken when the button goes down
    // and not when it is let go.
    window->tapTempo();
}

void SongInfoDialog::updateTapTempoValue()
{
    // One decimal is shown, and "Use" copies just this text: a tapped 121.37 arrives in the tempo
    // box as 121.4.
    labelTempoFromTap->setText(QString::number(window->tappedTempo, 'f', 1));
}

void SongInfoDialog::on_pushButtonUseTapTempo_clicked()
{
    // Only the box changes; the song takes the tempo with OK or Apply.
    tempoValue->setText(labelTempoFromTap->text());
}

void SongInfoDialog::on_pushButtonTapTempo_customContextMenuRequested(const QPoint&)
{
    QMenu menu;
    // The learn id is 1000 + 49 = 1049, and the returned action is not needed, as the menu has no
    // entry of its own.
    window->execLearnContextMenu(menu, 1000 + tapTempoCommand, QStringLiteral("Tap tempo"), QCursor::pos(),
                                 MidiAssignment::songSettingsScope);
}

void SongInfoDialog::on_nbTicksAfterRecording_textChanged(const QString& text)
{
    // Any text but a plain "0" unticks the box, an emptied field included: a limited number of
    // bars and "Always On" exclude each other.
    if (text != QLatin1String("0"))
        checkBoxRecordMetronomeAlwaysOn->setChecked(false);
}

void SongInfoDialog::on_nbTicksAfterPlaying_textChanged(const QString& text)
{
    if (text != QLatin1String("0"))
        checkBoxPlayMetronomeAlwaysOn->setChecked(false);
}

void SongInfoDialog::chooseTickFile(QLineEdit* field)
{
    // The dialog stays on top of other windows and could cover the file chooser, so this is lifted
    // until the chooser has closed.
    suspendAlwaysOnTop();
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Choose file"),
                                                      window->factoryFolder + QStringLiteral("/data/Sounds"),
                                                      QStringLiteral("Wav Files (*.wav)"));
    restoreAlwaysOnTop();
    // A cancelled chooser returns an empty name, and the field then keeps its text.
    if (!file.isEmpty())
        field->setText(file);
}

void SongInfoDialog::on_browseFirstTickButton_clicked()
{
    chooseTickFile(firstTickSoundFile);
}

void SongInfoDialog::on_browseOtherTicksButton_clicked()
{
    chooseTickFile(otherTickSoundFile);
}

// Only the shortcut of "Tap tempo" is served; Return and Enter press no button.
void SongInfoDialog::keyPressEvent(QKeyEvent* event)
{
    const QKeySequence sequence = keyPressSequence(event);
    const ShortcutEntry* entry = window->findShortcutById(tapTempoCommand);
    // The test for an empty sequence matters: a shortcut without a key would have an empty
    // activeKey too, and the two would compare equal.
    if (!sequence.isEmpty() && entry && entry->activeKey == sequence)
        window->tapTempo();
}

bool SongInfoDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Escape has to be caught here because keyPressEvent does not call the base class, whose
    // handling would close the dialog. Returning true ends the event's processing.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return MyQDialog::eventFilter(watched, event);
}

// ---- Applying ----

void SongInfoDialog::on_buttonBox_accepted()
{
    // A refused change keeps the dialog open with what was typed.
    if (applyDeferredSettings())
        accept();
}

void SongInfoDialog::on_buttonBox_clicked(QAbstractButton* button)
{
    // The box emits clicked for OK and Cancel as well. Without this test OK would apply the
    // settings twice, and Cancel would apply them too.
    if (button == applyButton)
        applyDeferredSettings();
}

int SongInfoDialog::chosenNumerator() const
{
    // A button's id is its numerator, so "num7" gives 7 at once; 0 means "Other" and -1 means that
    // none is checked.
    const int id = buttonGroupNum->checkedId();
    if (id > 0)
        return id;
    // With nothing checked the song's own numerator is returned, so an unusual value is not
    // replaced by a guess.
    return numOther->isChecked() ? numOtherValue->value() : song->numerator;
}

int SongInfoDialog::chosenDenominator() const
{
    // The denominators have no "Other" button; with none checked the song keeps the one it has.
    const int id = buttonGroupDen->checkedId();
    return id > 0 ? id : song->denominator;
}

// A tempo or numerator change retimes recorded audio: never while the song runs, and a
// numerator change only when the user agrees.
bool SongInfoDialog::mayRetimeAudio(double tempo, int numerator, float lowerLimit, bool freeTempo)
{
    // Without recorded audio there is nothing to retime, so any change may pass, even while the
    // song runs.
    if (!firstLoopWithAudio(window->songChains))
        return true;
    // The tempo is compared with the tolerance, so the rounding of the displayed text does not
    // count as a change.
    const bool differs = std::fabs(tempo - song->tempo) > tempoTolerance || numerator != song->numerator
                         || lowerLimit != song->freeTempoLowerLimit || freeTempo != song->computeTempoFromFirstRecordLoop;
    if (!differs)
        return true;
    // False makes applyDeferredSettings stop before its first write, so the song keeps all its
    // settings. The warning does not block, and playback goes on.
    if (song->running) {
        showNonModalWarningBox(this, warningTitle,
                               QStringLiteral("These parameters (Tempo and Numerator) can not be changed while song is "
                                              "playing or recording!"));
        return false;
    }
    // With the song stopped, a change of tempo or of the free tempo settings needs no question;
    // only a new numerator does.
    if (numerator == song->numerator)
        return true;
    CustomMessageBox question(warningTitle,
                              QStringLiteral("Changing numerator may result in bad timing for actual audio loop "
                                             "recordings. Do you want to proceed?"),
                              this);
    question.setIcon(QMessageBox::Question);
    question.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // No button is preselected, so the user has to choose one.
    question.setDefaultButton(QMessageBox::NoButton);
    // Any answer but Yes refuses the whole change, not just the numerator.
    return runModal(question) == QMessageBox::Yes;
}

void SongInfoDialog::applyPreRecordTime()
{
    // The caller holds engineMutex. This value stands only if the text has a slash but a
    // denominator of 0, which none of the present choices has.
    song->setMidiPreRecordBars(0.125);
    // "1/16" splits into 1 and 16 and gives 0.0625 bars, while "0" has no slash, gives a single
    // part and switches the pre-record time off.
    const QStringList parts = preRecordBarForMidi->currentText().split(QLatin1Char('/'));
    if (parts.size() < 2) {
        song->setMidiPreRecordBars(0.0);
        return;
    }
    const int numerator = parts[0].toInt();
    const int denominator = parts[1].toInt();
    if (denominator != 0)
        song->setMidiPreRecordBars(double(numerator) / double(denominator));
}

// The signature is written only when it changed; a tempo change first keeps a snapshot
// when some record loop's audio has no rendering at the present tempo.
void SongInfoDialog::applyTempoAndSignature(double tempo, int numerator, int denominator)
{
    // Judged against the song's present tempo, before the window replaces it below.
    const bool tempoChanged = std::fabs(tempo - song->tempo) > tempoTolerance;
    // The snapshot has to come before window->applyTempoAndSignature, while song->tempo and the
    // loops are still the old ones.
    if (tempoChanged && someRecordLoopUnrendered(window->songChains, song->tempo))
        window->saveSnapshot({.best = false, .askForName = false, .snapshotName = {}, .dontShowMessage = true});
    // A difference within the tolerance is dropped, so a change of signature alone passes on the
    // exact tempo: a song at 123.4567 does not become 123.457.
    if (!tempoChanged)
        tempo = song->tempo;
    const bool signatureChanged = numerator != song->numerator || denominator != song->denominator;
    // Leaving here keeps an armed free tempo recording armed when neither tempo nor signature
    // changed.
    if (!tempoChanged && !signatureChanged)
        return;
    {
        const QMutexLocker locker(&engineMutex); // the block starts an armed recording
        song->freeTempoRecordArmed = false;
    }
    window->applyTempoAndSignature(tempo, numerator, denominator, true, true);
    if (!signatureChanged)
        return;
    // Reached only after a change of signature; a new tempo alone has returned above.
    window->updateSnapingResolutionButton();
    for (const FxChain* chain : window->songChains) {
        if (!chain || !chain->track)
            continue;
        // Done after the window has taken the new signature, so the loops work out their beats
        // with it.
        for (Loop* loop : chain->track->loops)
            loop->updateMidiBeatPositions();
    }
}

// The first two ticked ports carry the metronome; every ticked port takes the merge.
void SongInfoDialog::applyOutputs()
{
    QList<ChannelSelectionEntry> chosen;
    QList<ChannelSelectionEntry> mergeInto;
    // The widgets are read before engineMutex is taken, so the engine's block does not have to
    // wait for that.
    readChannelSelectionGrid(audioOutScrollAera, chosen, false, false);
    readChannelSelectionGrid(mergedAudioOutScrollAera, mergeInto, false, false);
    AsioDeviceManager& devices = window->asioDeviceManager;
    // An unticked entry gives null. For a ticked one the call may add a port to the list, so the
    // lambda may be run only while the lock below is held.
    const auto portOf = [&devices](const ChannelSelectionEntry& entry) {
        return entry.checkState == Qt::Checked
                   ? devices.findOrCreatePort(entry.name, AudioPortMapping::output, nullptr, true, true)
                   : nullptr;
    };
    // The port list and the song's outputs are what the block reads.
    const QMutexLocker locker(&engineMutex);
    // Slots that stay unfilled are null with an empty name, so ticking nothing clears the
    // metronome's outputs.
    std::array<AudioPortMapping*, 2> outputs{};
    std::array<QString, 2> names;
    int32_t count = 0;
    for (const ChannelSelectionEntry& entry : chosen) {
        // The count is tested first, so no port is looked up or created for a third tick: with
        // entries 1, 2 and 5 ticked, 1 and 2 are used and 5 is passed over.
        AudioPortMapping* port = count < 2 ? portOf(entry) : nullptr;
        if (!port)
            continue;
        outputs[size_t(count)] = port;
        names[size_t(count)] = port->mappedName;
        ++count;
    }
    std::vector<AudioPortMapping*> merged;
    for (const ChannelSelectionEntry& entry : mergeInto) {
        if (AudioPortMapping* port = portOf(entry))
            merged.push_back(port);
    }
    // Ports, names and count are replaced under one lock, so the block cannot see the new ports
    // with the old count.
    song->metronomeOutput = outputs;
    song->metronomeOutputNames = names;
    song->metronomeOutputCount = count;
    // Swapping hands the list over without copying it while the engine may be waiting.
    song->metronomeMergedOutput.swap(merged);
}

bool SongInfoDialog::applyDeferredSettings()
{
    // The order is the point of this method: first the checks that can refuse, then counts and
    // limits, tempo and signature, sounds, outputs, and last the metronome chains, which are built
    // from the stored values. It returns false only if nothing was written.
    bool isNumber = false;
    const double typedTempo = tempoValue->text().trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(typedTempo)) {
        // A slip of the keyboard must not stretch every loop to 1 BPM.
        showNonModalWarningBox(this, warningTitle, QStringLiteral("The tempo must be a number of beats per minute."));
        return false;
    }
    const double tempo = std::clamp(typedTempo, lowestTempo, highestTempo);
    // The loops are stretched to the tempo taken: the user is told it is not the one typed.
    if (tempo != typedTempo)
        showNonModalWarningBox(this, warningTitle,
                               QStringLiteral("The tempo %1 lies outside %2 to %3 beats per minute: the song takes %4.")
                                   .arg(typedTempo)
                                   .arg(lowestTempo)
                                   .arg(highestTempo)
                                   .arg(tempo));
    const int numerator = chosenNumerator();
    const int denominator = chosenDenominator();
    // The text becomes 0 if it is no number and is then raised to the floor: "84" stays 84, "abc"
    // becomes 20.
    const float lowerLimit = std::max(freeTempoLowerLimitLineEdit->text().toFloat(), lowestFreeTempoLimit);
    const bool freeTempo = freeTempoModeCheckBox->isChecked();
    // The last point at which the settings can be refused; every write to the song comes after it.
    if (!mayRetimeAudio(tempo, numerator, lowerLimit, freeTempo))
        return false;
    {
        // The block reads the pre-record window and the metronome's counts every cycle.
        const QMutexLocker locker(&engineMutex);
        // Has to stay inside this lock, as the method does not take engineMutex itself.
        applyPreRecordTime();
        song->freeTempoLowerLimit = lowerLimit;
        song->computeTempoFromFirstRecordLoop = freeTempo;
        // Out of range counts are corrected without a message: "-3" becomes 0, and a number above
        // the maximum becomes the maximum.
        song->nbMetronomeTickBeforeStartRecording =
            std::clamp(countIn(nbTicksBeforeRecording), 0, Song::maxMetronomeTicksBefore);
        song->nbMetronomeTickAfterStartRecording =
            std::clamp(countIn(nbTicksAfterRecording), 0, Song::maxMetronomeTicksAfter);
        song->nbMetronomeTickBeforeStartPlaying =
            std::clamp(countIn(nbTicksBeforePlaying), 0, Song::maxMetronomeTicksBefore);
        song->nbMetronomeTickAfterStartPlaying =
            std::clamp(countIn(nbTicksAfterPlaying), 0, Song::maxMetronomeTicksAfter);
    }
    // Called with the mutex released, because it takes engineMutex itself and may save a snapshot
    // first.
    applyTempoAndSignature(tempo, numerator, denominator);
    {
        const QMutexLocker locker(&engineMutex);
        // File names are stored as typed; createMetronomeChains follows further down, once they
        // are in place.
        song->firstTickFile = firstTickSoundFile->text();
        song->otherTicksFile = otherTickSoundFile->text();
        song->recordMetronomeAlwaysOn = checkBoxRecordMetronomeAlwaysOn->isChecked();
        song->playMetronomeAlwaysOn = checkBoxPlayMetronomeAlwaysOn->isChecked();
    }
    // A metronome that is always on may have just been switched on in the middle of a bar, so a
    // running song works out its position in the bar again.
    if ((song->recordMetronomeAlwaysOn || song->playMetronomeAlwaysOn) && song->running) {
        const QMutexLocker locker(&engineMutex);
        song->updatePositionInBar();
    }
    // Comes before the chains are created, so that they find the newly chosen ports.
    applyOutputs();
    // Rebuilding the chains resets the merged gain; the slider's gain stays the song's.
    const float mergedGain = mergedSlider->gain();
    window->createMetronomeChains(false, true);
    // True also sets the slider and its label again, so widgets and song show the same gain after
    // the rebuild.
    setMergedAudioVolume(mergedGain, true);
    window->updateCountInDisplay();
    // Set after each successful apply, without checking whether any value differs from before.
    song->setModified(true);
    return true;
}
