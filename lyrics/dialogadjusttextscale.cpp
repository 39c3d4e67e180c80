/*
 * Builds a small form that changes the text scale of a ChordsViewer by buttons or by a typed
 * number. Each change runs through setScale, which hands the value to the viewer and then shows
 * what the viewer holds. The click and return slots are connected by object name, so the names
 * given in buildForm must match the slot names. A timer keeps the find button in step with the
 * transport, and a null viewer leaves the actions without effect.
 */
#include "lyrics/dialogadjusttextscale.h"

#include "lyrics/chordsviewer.h"
#include "lyrics/songformatdialog.h"
#include "mainwindow/windowtarno2.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The float nearest to 1.1 widened to double, so it is not equal to the double literal 1.1. Scale
// 1.00 shows 1.10 after one step up and 1.21 after two, if the viewer takes the values as given.
constexpr double scaleStep = double(1.1f);

QPushButton* button(QWidget* parent, const char* name, const QString& text, int minimumWidth)
{
    auto* made = new QPushButton(text, parent);
    made->setObjectName(QLatin1String(name));
    made->setMinimumWidth(minimumWidth);
    made->setFocusPolicy(Qt::NoFocus);
    return made;
}

} // namespace

DialogAdjustTextScale::DialogAdjustTextScale(QWidget* parent, ChordsViewer* viewer)
    : QDialog(parent)
    , viewer(viewer)
    , timer(new QTimer(this))
{
    buildForm();
    if (viewer)
        lineEditTextScale->setText(QString::number(viewer->textScale, 'f', 2));
    // Must follow buildForm, since it looks up existing children by name; run earlier, it would
    // leave the buttons and the text field unconnected.
    QMetaObject::connectSlotsByName(this);
    connect(timer, &QTimer::timeout, this, &DialogAdjustTextScale::updateFindButtonState);
    timer->start(200);
    // Sets the button at once instead of leaving it enabled until the first timeout 200 ms later.
    updateFindButtonState();
}

void DialogAdjustTextScale::buildForm()
{
    setWindowTitle(QStringLiteral("Lyrics Display Settings"));
    resize(316, 223);
    auto* layout = new QGridLayout(this);
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* rows = new QVBoxLayout(group);
    auto* label = new QLabel(QStringLiteral("<html><head/><body><p>Use this dialog to adjust the text font size so "
                                            "<br/>there is no word overlapping</p></body></html>"),
                             group);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);
    label->setMaximumHeight(40);
    rows->addWidget(label);
    auto* scaleRow = new QHBoxLayout;
    lineEditTextScale = new QLineEdit(group);
    lineEditTextScale->setObjectName(QStringLiteral("lineEditTextScale"));
    lineEditTextScale->setMinimumWidth(40);
    lineEditTextScale->setMaximumWidth(70);
    lineEditTextScale->setAlignment(Qt::AlignCenter);
    scaleRow->addWidget(button(group, "pushButtonDecreaseFont", QStringLiteral("- Decrease Font"), 100));
    scaleRow->addStretch();
    scaleRow->addWidget(lineEditTextScale);
    scaleRow->addStretch();
    scaleRow->addWidget(button(group, "pushButtonIncreaseFont", QStringLiteral("+ Increase Font"), 100));
    rows->addLayout(scaleRow);
    pushButtonFindDensest = button(group, "pushButtonFindDensest", QStringLiteral("Find Tightest Spacing"), 150);
    pushButtonFindDensest->setToolTip(
        QStringLiteral("Jump playhead to the sentence with the highest word density to check for text overlap"));
    rows->addWidget(pushButtonFindDensest, 0, Qt::AlignHCenter);
    layout->addWidget(group, 0, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->setFocusPolicy(Qt::NoFocus);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    // Close gives up the default role so that Enter in the scale field applies the typed scale
    // without closing the dialog.
    close->setDefault(false);
    close->setAutoDefault(false);
    close->setFocusPolicy(Qt::NoFocus);
    // Hiding keeps the dialog and its running timer alive, so it can be shown again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    layout->addWidget(buttons, 1, 0);
}

// Callers check viewer first, as it is used here unguarded. The field shows two decimals while the
// viewer keeps its full value, so pressing Enter on an unchanged field sets the rounded number.
void DialogAdjustTextScale::setScale(double value)
{
    viewer->setTextScale(value);
    lineEditTextScale->setText(QString::number(viewer->textScale, 'f', 2));
}

void DialogAdjustTextScale::on_pushButtonDecreaseFont_clicked()
{
    if (viewer)
        setScale(viewer->textScale / scaleStep);
}

void DialogAdjustTextScale::on_pushButtonIncreaseFont_clicked()
{
    if (viewer)
        setScale(viewer->textScale * scaleStep);
}

void DialogAdjustTextScale::on_lineEditTextScale_returnPressed()
{
    // Text that is no number converts to 0, and setTextScale receives that 0.
    if (viewer)
        setScale(double(lineEditTextScale->text().toFloat()));
}

void DialogAdjustTextScale::on_pushButtonFindDensest_clicked()
{
    if (viewer && mainWindow)
        mainWindow->setTickAtBar(viewer->findTightestSpacing());
}

void DialogAdjustTextScale::updateFindButtonState()
{
    pushButtonFindDensest->setEnabled(transportIsIdle());
}
