/*
 * Shows a detected tempo with six multiples and fractions of it, and applies the chosen one in
 * either direction: the song takes the loop's tempo, or the loop is stretched to the song's.
 * setBpm() fills the rows and picks the detected one; both button slots ask for confirmation, then
 * read the choice through selectedBpm(). The loop is looked up anew through the edited reference
 * whenever it is needed, because it can disappear while the dialog or a question box is open.
 */
#include "dialogs/dialogshowbpm.h"

#include "app/custommessagebox.h"
#include "app/formbuilding.h"
#include "mainwindow/windowtarno2.h"
#include "model/loop.h"
#include "model/song.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

struct BpmRow {
    const char* radioName;
    const char* caption;
    const char* labelName;
};

// Row order is shared with the values array in setBpm() and with radioButtons and valueLabels, so
// a new or moved row must be changed in all of them.
constexpr std::array<BpmRow, 7> bpmRows{{
    {"radioButton1", "1/4 of computed BPM:", "label1FourthBPM"},
    {"radioButton2", "1/3 of computed BPM:", "label1ThirdBPM"},
    {"radioButton3", "1/2 of computed BPM:", "labelHalfBPM"},
    {"radioButton4", "Computed BPM:", "labelBPM"},
    {"radioButton5", "2x computed BPM:", "label2BPM"},
    {"radioButton6", "3x computed BPM:", "label3BPM"},
    {"radioButton7", "4x computed BPM:", "label4BPM"},
}};
// Zero-based index of the unscaled row; it is shown in bold and preselected by setBpm().
constexpr int detectedRow = 3;

// Audio longer than this (in samples, after growing) takes long enough to ask again.
constexpr int64_t longStretchSamples = 4000000;

const QString confirmTitle = QStringLiteral("Confirm Tempo Change");

} // namespace

DialogShowBPM::DialogShowBPM(QWidget* parent, Loop* loop)
    : MyQDialog(parent)
    , edited(loop)
    , buttonGroup(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("DialogShowBPM"));
    setWindowTitle(QStringLiteral("BPM Information"));
    resize(465, 314);
    buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    buttonGroup->setExclusive(true);
    auto* group = named<QGroupBox>("groupBox", QStringLiteral("Computed BPM"));
    auto* grid = new QGridLayout(group);
    for (int row = 0; row < int(bpmRows.size()); ++row) {
        radioButtons[size_t(row)] = named<QRadioButton>(bpmRows[size_t(row)].radioName);
        buttonGroup->addButton(radioButtons[size_t(row)]);
        auto* caption = new QLabel(QString::fromLatin1(bpmRows[size_t(row)].caption));
        auto* value = named<QLabel>(bpmRows[size_t(row)].labelName);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        valueLabels[size_t(row)] = value;
        if (row == detectedRow) {
            for (QLabel* label : {caption, value}) {
                QFont font = label->font();
                font.setBold(true);
                font.setPointSize(10);
                label->setFont(font);
            }
        }
        grid->addWidget(radioButtons[size_t(row)], row, 0);
        grid->addWidget(caption, row, 1);
        grid->addWidget(value, row, 2);
        grid->addWidget(new QLabel(QStringLiteral(" BPM")), row, 3);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(named<QPushButton>("pushButtonSetBPM",
                                         QStringLiteral("Set Song Tempo to selected BPM (except for selected loop)")));
    layout->addWidget(named<QPushButton>(
        "pushButtonSetLoopBPM", QStringLiteral("Set selected loop to Song Tempo (select BPM above to compute ratio)")));
    layout->addWidget(dialogButtonBox(this, QDialogButtonBox::Ok));
    // Connects the two on_..._clicked slots by object name, so it has to come after the buttons
    // are named and have become children of the dialog through the layout.
    QMetaObject::connectSlotsByName(this);
    setAlwaysOnTop(true);
}

void DialogShowBPM::setBpm(float bpm)
{
    detectedBpm = bpm;
    const std::array<float, 7> values{bpm * 0.25f, bpm / 3.0f, bpm * 0.5f, bpm, bpm * 2.0f, bpm * 3.0f, bpm * 4.0f};
    for (size_t row = 0; row < values.size(); ++row)
        valueLabels[row]->setText(QString::number(double(values[row]), 'f', 2));
    radioButtons[detectedRow]->setChecked(true);
}

// Parses the label's text, so the result carries the two decimals shown: a detected 100 with the
// 1/3 row chosen gives 33.33. Without a checked row it returns 0, which both slots reject.
float DialogShowBPM::selectedBpm() const
{
    for (size_t row = 0; row < radioButtons.size(); ++row) {
        if (radioButtons[row]->isChecked())
            return valueLabels[row]->text().toFloat();
    }
    return 0.0f;
}

// Any answer other than Yes counts as a refusal.
bool DialogShowBPM::confirm(const QString& text)
{
    return showModalQuestionBox(this, confirmTitle, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
           == QMessageBox::Yes;
}

Loop* DialogShowBPM::findLoop()
{
    return edited.findForEdit(parentWidget(), QStringLiteral("its tempo was shown"));
}

// The loop keeps its audio as it is and takes the length of that audio at the new tempo.
// The song takes the tempo even when the loop is gone.
void DialogShowBPM::on_pushButtonSetBPM_clicked()
{
    if (!confirm(QStringLiteral("Are you sure you want to proceed? This action cannot be undone.")))
        return;
    const float bpm = selectedBpm();
    // Written as a negated comparison so that NaN is turned away along with 0 and anything up to
    // 1.
    if (!(bpm > 1.0f) || !mainWindow)
        return;
    // The flag is raised only for the duration of setTempo(), and its earlier value is put back
    // afterwards. The loop is searched for again then, since the pointer from before the tempo
    // change may no longer be valid.
    Loop* loop = edited.findQuietly();
    const bool keptBefore = loop && loop->keepAudioOnTempoChange;
    if (loop)
        loop->keepAudioOnTempoChange = true;
    mainWindow->setTempo(bpm, true, true);
    if (Loop* after = edited.findQuietly())
        after->keepAudioOnTempoChange = keptBefore;
}

void DialogShowBPM::on_pushButtonSetLoopBPM_clicked()
{
    if (!edited.isSet() || !confirm(QStringLiteral("Are you sure you want to proceed? This action cannot be undone.")))
        return;
    const float bpm = selectedBpm();
    Loop* loop = findLoop();
    if (!(bpm > 1.0f) || !loop)
        return;
    // A loop at 150 BPM in a song at 120 gives 1.25, so 96000 samples between start and end become
    // 120000. The length is worked out here, before setStartEnd() can move the bounds it is
    // derived from.
    const auto ratio = float(double(bpm) / loop->song->tempo);
    const float length = (float(loop->loopEnd) - float(loop->loopStart)) * ratio;
    const LoopBoundsOptions bounds{.resize = true, .placeRow = true, .lockEngine = true, .continuity = true};
    // A growing loop gets its longer bounds before the stretch, a shrinking one gets its shorter
    // bounds after it, so the bounds span the longer of the two lengths while timeStretch() runs.
    // At a ratio of exactly 1 the bounds stay as they are.
    if (ratio > 1.0f) {
        // The size tested is that of the whole buffer after growing: 3600000 samples at 1.25 make
        // 4500000 and bring up the second question, 3000000 make 3750000 and do not.
        if (int64_t(double(loop->bufs.numSamples) * double(ratio)) > longStretchSamples) {
            if (!confirm(QStringLiteral("This will probably take a very long time. Do you really want to proceed?")))
                return;
            // The question box ran its own event loop, during which the loop may have been
            // deleted, so the old pointer must not be used any further.
            loop = findLoop();
            if (!loop)
                return;
        }
        loop->setStartEnd(loop->loopStart, loop->loopStart + double(length), bounds);
    }
    loop->timeStretch(bpm, float(loop->song->tempo), true);
    if (ratio < 1.0f)
        loop->setStartEnd(loop->loopStart, loop->loopStart + double(length), bounds);
}
