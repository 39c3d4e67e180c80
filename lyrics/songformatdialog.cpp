/*
 * Shows the song format settings as a form whose fields are the only place the edited values are
 * held. setSettings fills the fields and settings reads them back, without range checks. Apply
 * calls the viewer, and the save button writes the form to the default file. The form must be
 * built before it is filled, and its widgets named before slots are connected by name. A timer
 * keeps the Find button in step with the transport.
 */
#include "lyrics/songformatdialog.h"

#include "app/custommessagebox.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/windowtarno2.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Also makes the symbol fields, with a larger font. No validator is set, so any text can be typed;
// realOf decides what it means as a number.
QLineEdit* numberField(QWidget* parent, const QString& name, int pointSize)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    QFont font = field->font();
    font.setPointSize(pointSize);
    field->setFont(font);
    return field;
}

double realOf(const QLineEdit* field)
{
    // Text that is no number gives 0, and so does "0,5", because toFloat expects a decimal point
    // whatever the locale. takeValid refuses 0 for a bar and turns it into 0.2 for the text scale.
    return double(field->text().toFloat());
}

QString realText(double value)
{
    // Six significant digits without trailing zeros: 1.0 shows as "1" and 0.333333333 as
    // "0.333333". A value that went through the form can therefore differ slightly from the one
    // put in.
    return QString::number(value, 'g', 6);
}

} // namespace

bool transportIsIdle()
{
    // Paused counts as busy, and without a main window the answer is false.
    return mainWindow && !mainWindow->songInfo.running && !mainWindow->songInfo.paused;
}

SongFormatDialog::SongFormatDialog(ChordsViewer* viewer)
    : MyQDialog(viewer)
    , viewer(viewer)
    , timer(new QTimer(this))
{
    setObjectName(QStringLiteral("SongFormatDialog"));
    setWindowTitle(QStringLiteral("Song Chords configuration"));
    resize(472, 477);
    buildForm();
    setAlwaysOnTop(true);
    // Gives the fields the default numbers and symbols. The lines after it override part of that,
    // so they must follow it.
    setSettings(SongFormatSettings());
    // The defaults have the boxes checked; a new dialog starts with them cleared until setSettings
    // is called again.
    for (QCheckBox* box : checkBoxShowSymbol)
        box->setChecked(false);
    checkBoxShowSongSection->setChecked(false);
    // Index 3 is the fourth row, whose default would show as "0.333333". From here settings reads
    // 0.3333 for it.
    variation[3]->setText(QStringLiteral("0.3333"));
    // Qt pairs slots named on_<object name>_<signal> with child widgets of that name, so this must
    // come after buildForm. Renaming a widget or slot on one side breaks the link without a
    // compile error.
    QMetaObject::connectSlotsByName(this);
    connect(timer, &QTimer::timeout, this, &SongFormatDialog::updateFindButtonState);
    // The transport state is polled five times a second; the direct call below sets the button
    // without waiting for the first tick.
    timer->start(200);
    updateFindButtonState();
}

void SongFormatDialog::buildForm()
{
    auto* layout = new QVBoxLayout(this);
    auto* general = new QGroupBox(QStringLiteral("General"), this);
    auto* generalGrid = new QGridLayout(general);
    firstChordBar = numberField(general, QStringLiteral("firstChordBar"), 9);
    firstChordBar->setToolTip(QStringLiteral("The first chord of the song will be showned at this bar"));
    textScale = numberField(general, QStringLiteral("textScale"), 9);
    textScale->setToolTip(QStringLiteral("Text scale. Use a lower value when a song has many lyrics by bar"));
    generalGrid->addWidget(new QLabel(QStringLiteral("First chord position"), general), 0, 0);
    generalGrid->addWidget(firstChordBar, 0, 1);
    generalGrid->addWidget(new QLabel(QStringLiteral("bar"), general), 0, 2);
    generalGrid->addWidget(new QLabel(QStringLiteral("Text scale factor"), general), 1, 0);
    generalGrid->addWidget(textScale, 1, 1);
    pushButtonFindTightestSpacing = new QPushButton(QStringLiteral("Find Tightest Spacing"), general);
    // The object name is part of a slot's name, on_pushButtonFindTightestSpacing_clicked, and has
    // to match it exactly.
    pushButtonFindTightestSpacing->setObjectName(QStringLiteral("pushButtonFindTightestSpacing"));
    generalGrid->addWidget(pushButtonFindTightestSpacing, 1, 2);
    checkBoxShowSongSection =
        new QCheckBox(QStringLiteral("Show Song sections (comments within brackets) in Looper View"), general);
    checkBoxShowSongSection->setObjectName(QStringLiteral("checkBoxShowSongSection"));
    generalGrid->addWidget(checkBoxShowSongSection, 2, 0, 1, 3);
    layout->addWidget(general);

    auto* resolution = new QGroupBox(QStringLiteral("Resolution"), this);
    auto* grid = new QGridLayout(resolution);
    betweenChords = numberField(resolution, QStringLiteral("betweenChords"), 9);
    betweenChords->setToolTip(QStringLiteral("Default distance between 2 bars. "));
    grid->addWidget(new QLabel(QStringLiteral("Between chords (or lyrics line)"), resolution), 0, 0, 1, 3);
    grid->addWidget(betweenChords, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("bar"), resolution), 0, 5);
    // setTabOrder links two widgets at a time, so previous carries the end of the chain through
    // this loop and the one for the bottom buttons.
    QWidget* previous = betweenChords;
    setTabOrder(firstChordBar, textScale);
    setTabOrder(textScale, checkBoxShowSongSection);
    setTabOrder(checkBoxShowSongSection, betweenChords);
    for (int i = 0; i < SongFormatSettings::symbolCount; ++i) {
        // Row 0 holds the distance between chords, so index 0 goes to row 1 and index 5 to row 6.
        // The object names count from 1 as well, as in "symbol1".
        const int row = i + 1;
        const QString number = QString::number(i + 1);
        checkBoxShowSymbol[size_t(i)] = new QCheckBox(QStringLiteral("Show"), resolution);
        checkBoxShowSymbol[size_t(i)]->setObjectName(QStringLiteral("checkBoxShowSymbol") + number);
        symbol[size_t(i)] = numberField(resolution, QStringLiteral("symbol") + number, 11);
        variation[size_t(i)] = numberField(resolution, QStringLiteral("variation") + number, 9);
        variation[size_t(i)]->setToolTip(QStringLiteral("Distance between 2 bars when symbol is used. "));
        grid->addWidget(checkBoxShowSymbol[size_t(i)], row, 0);
        grid->addWidget(new QLabel(QStringLiteral("Variation ") + number, resolution), row, 1);
        grid->addWidget(new QLabel(QStringLiteral("Symbol"), resolution), row, 2);
        grid->addWidget(symbol[size_t(i)], row, 3);
        grid->addWidget(variation[size_t(i)], row, 4);
        grid->addWidget(new QLabel(QStringLiteral("bar"), resolution), row, 5);
        // The casts give the list one element type, as check boxes and line edits have different
        // pointer types. Tab then goes through a row from check box to symbol to duration before
        // the next row.
        for (QWidget* next : {static_cast<QWidget*>(checkBoxShowSymbol[size_t(i)]),
                              static_cast<QWidget*>(symbol[size_t(i)]), static_cast<QWidget*>(variation[size_t(i)])}) {
            setTabOrder(previous, next);
            previous = next;
        }
    }
    auto* showAll = new QPushButton(QStringLiteral("Show all symbols"), resolution);
    showAll->setObjectName(QStringLiteral("pushButtonShowAllSymbols"));
    showAll->setToolTip(QStringLiteral("Show all symbols in the looper view"));
    auto* hideAll = new QPushButton(QStringLiteral("Hide all symbols"), resolution);
    hideAll->setObjectName(QStringLiteral("pushButtonHideAllSymbols"));
    hideAll->setToolTip(QStringLiteral("Hide all symbols in the looper view"));
    // With six symbols this is row 7, the first one below them. Both buttons span three columns
    // and so share the grid's six.
    grid->addWidget(showAll, SongFormatSettings::symbolCount + 1, 0, 1, 3);
    grid->addWidget(hideAll, SongFormatSettings::symbolCount + 1, 3, 1, 3);
    layout->addWidget(resolution);

    auto* bottom = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("Save as default configuration"), this);
    save->setObjectName(QStringLiteral("pushButtonSaveDefaultConfiguration"));
    save->setToolTip(QStringLiteral("<html><head/><body><p>Save the current configuration as the</p><p>default "
                                    "configuration for new songs</p></body></html>"));
    bottom->addWidget(save);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    // A click on Cancel arrives twice, through this connection and through on_buttonBox_clicked.
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(buttonBox);
    layout->addLayout(bottom);
    // Goes on from the last row's duration field, where the loop over the symbols left previous.
    for (QWidget* next : {static_cast<QWidget*>(showAll), static_cast<QWidget*>(hideAll),
                          static_cast<QWidget*>(save)}) {
        setTabOrder(previous, next);
        previous = next;
    }
}

SongFormatSettings SongFormatDialog::settings() const
{
    // Each member is overwritten below, so none of the defaults survives: an empty number field
    // comes out as 0, not as its default. Limits are applied by takeValid, not here.
    SongFormatSettings read;
    read.firstChordBar = realOf(firstChordBar);
    read.textScale = realOf(textScale);
    read.barBetweenChords = realOf(betweenChords);
    read.showSongSections = checkBoxShowSongSection->isChecked();
    for (size_t i = 0; i < size_t(SongFormatSettings::symbolCount); ++i) {
        read.symbols[i] = symbol[i]->text();
        read.variations[i] = realOf(variation[i]);
        read.showSymbols[i] = checkBoxShowSymbol[i]->isChecked();
    }
    return read;
}

void SongFormatDialog::setSettings(const SongFormatSettings& settings)
{
    firstChordBar->setText(realText(settings.firstChordBar));
    textScale->setText(realText(settings.textScale));
    betweenChords->setText(realText(settings.barBetweenChords));
    checkBoxShowSongSection->setChecked(settings.showSongSections);
    for (size_t i = 0; i < size_t(SongFormatSettings::symbolCount); ++i) {
        symbol[i]->setText(settings.symbols[i]);
        variation[i]->setText(realText(settings.variations[i]));
        checkBoxShowSymbol[i]->setChecked(settings.showSymbols[i]);
    }
}

void SongFormatDialog::on_buttonBox_clicked(QAbstractButton* button)
{
    // Apply does not hide the dialog here, so values can be tried one after another.
    if (buttonBox->standardButton(button) == QDialogButtonBox::Apply && viewer)
        viewer->applySongFormat();
    else if (buttonBox->standardButton(button) == QDialogButtonBox::Cancel)
        hide();
}

void SongFormatDialog::checkAllSymbols(bool checked)
{
    // Changes the boxes in the form only; settings picks them up when it is next called.
    for (QCheckBox* box : checkBoxShowSymbol)
        box->setChecked(checked);
}

bool SongFormatDialog::saveDefaultSongFormat(const QString& path)
{
    // Saves what the form shows, applied or not, and unchecked. Values out of range are sorted out
    // by takeValid when the file is read. On failure the warning does not block, and the caller
    // gets false.
    if (writeDefaultSongFormatFile(path, settings()))
        return true;
    showNonModalWarningBox(this, QStringLiteral("Save as default configuration"),
                           QStringLiteral("The default configuration could not be saved in %1.").arg(path));
    return false;
}

void SongFormatDialog::on_pushButtonSaveDefaultConfiguration_clicked()
{
    // Without a viewer the name is relative, so the file goes to the current working directory.
    saveDefaultSongFormat(viewer ? viewer->defaultFormatPath : QStringLiteral("MyDefaultSongFormat.xml"));
}

void SongFormatDialog::on_pushButtonFindTightestSpacing_clicked()
{
    // Only the pointers are tested here. That the transport is idle rests on the button being
    // disabled by updateFindButtonState.
    if (viewer && mainWindow)
        mainWindow->setTickAtBar(viewer->findTightestSpacing());
}

void SongFormatDialog::updateFindButtonState()
{
    // Without a main window transportIsIdle is false; the test leaves the button as it was instead
    // of disabling it.
    if (mainWindow)
        pushButtonFindTightestSpacing->setEnabled(transportIsIdle());
}
