/*
 * Fills a form from one track's quantize and humanize values and writes them back when the user
 * applies. Values travel from the track to the widgets at construction and return only through
 * applyToTrack, which both the Apply button and accept() use. The sliders hold whole numbers, so
 * range and bias are shown as thousandths and divided again on writing. The track pointer can be
 * cleared by releaseTrack while the warning's event loop runs; two flags then hand the dialog's
 * deletion over to warnAboutCustomGrid.
 */
#include "dialogs/dialogtrackproperties.h"
#include "ui_dialogtrackproperties.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/messagelog.h"
#include "app/modalloops.h"
#include "app/textclassification.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/track.h"
#include "model/trackpropertiesdialog.h"
#include "widgets/chainwidget.h"

#include <QMutexLocker>

namespace {

const QString noQuantization = QStringLiteral("No quantization");
const QString customQuantization = QStringLiteral("Custom");

// Numbers as the labels show them: up to 6 significant digits, fixed or exponent form.
QString shortNumber(double value)
{
    // The precision counts significant digits, so 12.5 stays "12.5" and 1234567 becomes
    // "1.23457e+06".
    return QString::number(value, 'g', 6);
}

QString percentText(double value)
{
    return shortNumber(value) + QStringLiteral(" %");
}

// A number, or a fraction of two numbers; 0 for anything else or a zero denominator.
double customGrid(const QString& text)
{
    if (!text.contains(QLatin1Char('/')))
        return text.toDouble();
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return 0.0;
    const double denominator = parts[1].toDouble();
    return denominator == 0.0 ? 0.0 : parts[0].toDouble() / denominator;
}

} // namespace

// The track must not be null, as its fields are read at once. setupUi also connects the
// on_<widget>_<signal> slots by name, so renaming such a slot or its widget in the form silently
// drops the connection.
DialogTrackProperties::DialogTrackProperties(QWidget* parent, Track* track)
    : MyQDialog(parent)
    , ui(new Ui::DialogTrackProperties)
    , track(track)
{
    ui->setupUi(this);
    setAlwaysOnTop(true);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &DialogTrackProperties::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    fillFromTrack();
    if (track->chain)
        updateColorButton();
    fillQuantizeChoice();
}

DialogTrackProperties::~DialogTrackProperties()
{
    delete ui;
}

// setValue does not emit sliderMoved unless the handle is held down, so each label is written here
// beside its slider.
void DialogTrackProperties::fillFromTrack()
{
    ui->labelTrackID->setText(track->trackId);
    ui->noteOnCheckBox->setChecked(track->quantizeNoteOn);
    ui->noteOffCheckBox->setChecked(track->quantizeNoteOff);
    ui->strengthHorizontalSlider->setValue(int(track->quantizeStrength));
    ui->strengthLabel->setText(percentText(track->quantizeStrength));
    // The slider takes the whole part while the label keeps the fraction: a range of 0.0125 puts
    // the slider at 12 and shows "12.5".
    ui->rangeHorizontalSlider->setValue(int(track->humanizeRange * 1000.0f));
    ui->labelRangeValue->setText(shortNumber(track->humanizeRange * 1000.0f));
    ui->biasHorizontalSlider->setValue(int(track->humanizeBias * 1000.0f));
    ui->labelBiasValue->setText(shortNumber(track->humanizeBias * 1000.0f));
    ui->velocityHorizontalSlider->setValue(int(track->humanizeVelocity));
    ui->velocityLabel->setText(percentText(track->humanizeVelocity));
    ui->ccAndPitchWheelStateCheckBox->setChecked(track->doManageCCAndPitchWheelState);
}

// The presets are the track's grid choices; only an empty text means no quantization,
// and a text naming no preset exactly (such as "1/16" without the preset's blank) stays
// custom.
void DialogTrackProperties::fillQuantizeChoice()
{
    QComboBox* choice = ui->quantizationComboBox;
    choice->clear();
    choice->addItem(noQuantization);
    choice->addItem(customQuantization);
    for (const QuantizePreset& preset : track->quantizePresets) {
        if (!preset.name.isEmpty())
            choice->addItem(preset.name);
    }
    // Custom is the starting assumption, replaced below when the text is empty or names a preset.
    // Entries 0 and 1 are fixed and presets start at 2.
    choice->setCurrentIndex(1);
    ui->lineEditCustom->setText(track->quantizeText);
    if (track->quantizeText.isEmpty()) {
        choice->setCurrentIndex(0);
        return;
    }
    const int preset = choice->findText(track->quantizeText, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 when nothing matches, and 0 or 1 when the track's text happens to equal a
    // fixed entry; both cases stay custom.
    if (preset >= 2)
        choice->setCurrentIndex(preset);
}

// The choice is matched by its text, not its index, because unnamed presets are left out of the
// box and the two lists need not line up. "No quantization" matches no branch and falls through to
// 0, unless a preset bears that name.
float DialogTrackProperties::quantizeValue() const
{
    const QString choice = ui->quantizationComboBox->currentText();
    if (choice == customQuantization)
        return float(customGrid(ui->lineEditCustom->text()));
    for (const QuantizePreset& preset : track->quantizePresets) {
        if (!preset.name.isEmpty() && preset.name == choice)
            return preset.bars;
    }
    return 0.0f;
}

bool DialogTrackProperties::releaseTrack()
{
    track = nullptr;
    hide();
    // During the warning, warnAboutCustomGrid is still on the stack and its box is a child of this
    // dialog, so deleting the dialog now would pull both away. The flag makes that method finish
    // the job.
    if (!runningNestedLoop)
        return true;
    trackWentMeanwhile = true;
    return false;
}

void DialogTrackProperties::warnAboutCustomGrid()
{
    runningNestedLoop = true;
    CustomMessageBox box(QStringLiteral("Invalid quantization"),
                         QStringLiteral("Please enter an number or a fraction made of integers (e.g. 2, 1/5, 3/8)."),
                         this);
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Ok);
    runModal(box);
    runningNestedLoop = false;
    // Set only by a releaseTrack call that arrived while the box was open. From here on track is
    // null and must not be used.
    if (!trackWentMeanwhile)
        return;
    const QString text =
        QStringLiteral("The track was deleted while its properties were open; nothing was changed.");
    logMessage(text);
    // The main window is the parent because this dialog is already hidden and about to be deleted.
    showNonModalMessageBox(mainWindow, QStringLiteral("Nothing changed"), text);
    // Deletion is deferred since applyToTrack, and perhaps accept(), still have to return through
    // this object.
    deleteLater();
}

bool DialogTrackProperties::applyToTrack()
{
    if (!track)
        return false;
    // Only the custom text can be invalid; a preset or no quantization skips the check. The check
    // comes before anything is written, so a refused form leaves the track as it was.
    if (ui->quantizationComboBox->currentText() == customQuantization
        && !isNumberOrFraction(ui->lineEditCustom->text().toStdString())) {
        warnAboutCustomGrid();
        // The track may have gone during the warning, so nothing after it may touch the track.
        // False also keeps accept() from closing the dialog, which leaves the text open for
        // correction.
        return false;
    }
    // With neither note-on nor note-off ticked there is nothing to quantize, so the form falls
    // back to no quantization. This must precede quantizeValue(), which reads the choice and then
    // gives 0.
    if (!ui->noteOnCheckBox->isChecked() && !ui->noteOffCheckBox->isChecked())
        ui->quantizationComboBox->setCurrentIndex(0);
    QuantizeSettings settings;
    settings.value = quantizeValue();
    settings.noteOn = ui->noteOnCheckBox->isChecked();
    settings.noteOff = ui->noteOffCheckBox->isChecked();
    settings.strength = float(ui->strengthHorizontalSlider->value());
    // Undoes the scaling of fillFromTrack: position 12 becomes 0.012.
    settings.range = float(ui->rangeHorizontalSlider->value()) / 1000.0f;
    settings.bias = float(ui->biasHorizontalSlider->value()) / 1000.0f;
    settings.velocity = float(ui->velocityHorizontalSlider->value());
    {
        // The engine reads the controller flag.
        const QMutexLocker lock(&engineMutex);
        track->doManageCCAndPitchWheelState = ui->ccAndPitchWheelStateCheckBox->isChecked();
    }
    // The new settings quantize the notes again with their new humanize values.
    track->reseedHumanize();
    track->setQuantizeSettings(settings);
    if (track->song)
        track->song->noteChange();
    return true;
}

void DialogTrackProperties::accept()
{
    if (applyToTrack())
        QDialog::accept();
}

void DialogTrackProperties::on_buttonBox_clicked(QAbstractButton* button)
{
    // The signal comes for every button of the box. OK and Cancel have their own connections, so
    // reacting to them here would apply the form twice or apply it on Cancel.
    if (ui->buttonBox->buttonRole(button) == QDialogButtonBox::ApplyRole)
        applyToTrack();
}

void DialogTrackProperties::updateColorButton()
{
    const FxChain* chain = track ? track->chain : nullptr;
    if (!chain)
        return;
    ui->pushButtonColor->setText(chain->Name);
    // chainColor is put after a "#" and so must come without one, whereas QColor::name() brings
    // its own.
    ui->pushButtonColor->setStyleSheet(QStringLiteral("background-color: #%1; color: %2; border: none;")
                                           .arg(chain->chainColor, contrastingTextColor(chain->color).name()));
}

void DialogTrackProperties::on_pushButtonColor_clicked()
{
    // The strip's dialog is not modal: the button follows the chain when it applies.
    if (ChainWidget* strip = track && track->chain ? track->chain->chainWidget : nullptr)
        strip->showNameAndColorDialog();
    updateColorButton();
}

// The sliderMoved slots update only the labels during a drag; the track stays unchanged until the
// form is applied.
void DialogTrackProperties::on_strengthHorizontalSlider_sliderMoved(int position)
{
    ui->strengthLabel->setText(percentText(position));
}

void DialogTrackProperties::on_velocityHorizontalSlider_sliderMoved(int position)
{
    ui->velocityLabel->setText(percentText(position));
}

// The position is already in the label's unit, thousandths of the track's value, so it is shown
// unscaled. The bias slot does the same.
void DialogTrackProperties::on_rangeHorizontalSlider_sliderMoved(int position)
{
    ui->labelRangeValue->setText(QString::number(position));
}

void DialogTrackProperties::on_biasHorizontalSlider_sliderMoved(int position)
{
    ui->labelBiasValue->setText(QString::number(position));
}

// A right click resets a slider: strength to 100, the other three to 0. Qt emits this signal only
// for widgets whose context menu policy is CustomContextMenu. The label is set by hand because
// sliderMoved does not follow.
void DialogTrackProperties::on_strengthHorizontalSlider_customContextMenuRequested(const QPoint&)
{
    ui->strengthHorizontalSlider->setValue(100);
    ui->strengthLabel->setText(QStringLiteral("100 %"));
}

void DialogTrackProperties::on_velocityHorizontalSlider_customContextMenuRequested(const QPoint&)
{
    ui->velocityHorizontalSlider->setValue(0);
    ui->velocityLabel->setText(QStringLiteral("0 %"));
}

void DialogTrackProperties::on_rangeHorizontalSlider_customContextMenuRequested(const QPoint&)
{
    ui->rangeHorizontalSlider->setValue(0);
    ui->labelRangeValue->setText(QStringLiteral("0"));
}

void DialogTrackProperties::on_biasHorizontalSlider_customContextMenuRequested(const QPoint&)
{
    ui->biasHorizontalSlider->setValue(0);
    ui->labelBiasValue->setText(QStringLiteral("0"));
}

void showTrackPropertiesDialog(Track* track)
{
    // A reference to the track's own pointer, so the assignment below is what keeps the dialog for
    // the next call. QPointer turns null when the dialog is deleted, and a new one is then made.
    QPointer<QObject>& kept = trackPropertiesDialog(track);
    if (!kept)
        kept = new DialogTrackProperties(mainWindow, track);
    // The cast is unchecked, so nothing but a DialogTrackProperties may be stored in this pointer.
    auto* dialog = static_cast<DialogTrackProperties*>(kept.data());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
