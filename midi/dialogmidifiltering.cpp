/*
 * Lets the user pick which of six kinds of MIDI event an input mapping accepts. Box i stands for
 * flag i throughout: the constructor builds the boxes, loadIncludeFlags ticks them from the
 * mapping, and OK copies them back. Both copies do nothing while mapping is null.
 */
#include "midi/dialogmidifiltering.h"

#include "app/formbuilding.h"
#include "app/mididevicemapping.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The flags in the order of the boxes.
std::array<bool*, 6> includeFlags(MidiEventFilter& filter)
{
    // Pointers into the caller's filter, so one table serves both reading and writing.
    return {&filter.eventNoteOnNoteOff,  &filter.eventController,        &filter.eventProgramChange,
            &filter.eventNoteAfterTouch, &filter.eventChannelAfterTouch, &filter.eventPitchBend};
}

} // namespace

DialogMidiFiltering::DialogMidiFiltering(QWidget* parent)
    : MyQDialog(parent)
{
    setObjectName(QStringLiteral("DialogMidiFiltering"));
    setWindowTitle(QStringLiteral("MIDI event Filter"));
    resize(584, 186);
    // Same order as includeFlags, since only the index ties a box to its flag; moving one entry
    // alone would make a box set another event's flag.
    const std::pair<const char*, const char*> names[] = {
        {"checkBoxNoteOnNoteOffInclude", "Note On and off events"},
        {"checkBoxCCInclude", "Controller (CC) events"},
        {"checkBoxPCInclude", "Programe Change (PC) events"},
        {"checkBoxNoteAftertouchInclude", "Note AfterTouch events"},
        {"checkBoxChannelAftertouchInclude", "Channel AfterTouch events"},
        {"checkBoxPitchBendInclude", "Pitch Bend events"}};
    auto* contents = named<QWidget>("scrollAreaWidgetContents");
    contents->setMinimumWidth(540);
    auto* grid = new QGridLayout(contents);
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i] = named<QCheckBox>(names[i].first, QLatin1String(names[i].second));
        // Three boxes to a row: box 4 lands at row 1, column 1.
        grid->addWidget(boxes[i], int(i) / 3, int(i) % 3);
    }
    grid->setColumnStretch(3, 1);
    auto* scrollArea = named<QScrollArea>("scrollArea");
    scrollArea->setWidgetResizable(true);
    scrollArea->setWidget(contents);
    auto* group = named<QGroupBox>("groupBoxIncludeOnly", QStringLiteral("Accept the following checked MIDI events:"));
    (new QVBoxLayout(group))->addWidget(scrollArea);
    auto* buttonBox = dialogButtonBox(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QGridLayout(this);
    layout->addWidget(group, 0, 0);
    layout->addWidget(buttonBox, 2, 0);
    QMetaObject::connectSlotsByName(this);
    setAlwaysOnTop(true);
}

void DialogMidiFiltering::loadIncludeFlags()
{
    if (!mapping)
        return;
    const std::array<bool*, 6> flags = includeFlags(mapping->includeMidiEvents);
    // New boxes start unticked, so only the true flags need a step.
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (*flags[i])
            boxes[i]->setChecked(true);
    }
}

void DialogMidiFiltering::on_buttonBox_accepted()
{
    if (!mapping)
        return;
    const std::array<bool*, 6> flags = includeFlags(mapping->includeMidiEvents);
    // Every flag is written, so an unticked box turns its event off.
    for (size_t i = 0; i < boxes.size(); ++i)
        *flags[i] = boxes[i]->isChecked();
}
