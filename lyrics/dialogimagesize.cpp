/*
 * Lets the user type a displayed width and height for one image and writes them into its format
 * and the document. Typing in one field recomputes the other through sideOf and proportional while
 * the ratio box is ticked. Nothing reaches the format before Apply, where applySize reads both
 * fields again and changes the format first, then the characters that carry it. The slots are
 * connected by object name once buildForm has created the widgets.
 */
#include "lyrics/dialogimagesize.h"

#include "lyrics/myqtextedit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A typed side in pixels, 0 when it is no whole number from 1 to the largest side.
int sideOf(const QString& text)
{
    bool ok = false;
    const int side = text.toInt(&ok, 10);
    return ok && side > 0 && side <= DialogImageSize::largestSide ? side : 0;
}

// other x numerator / denominator in 64 bits; empty when the image has no size of its own.
QString proportional(int side, int numerator, int denominator)
{
    if (side <= 0 || numerator <= 0 || denominator <= 0)
        return {};
    // For an 800 x 600 image, width 400 gives height 300, and 101 gives 75 because the division
    // cuts the fraction. The product can reach 10,000,000,000 for sides of 100000, too large for
    // 32 bits.
    return QString::number(qint64(side) * numerator / denominator);
}

} // namespace

DialogImageSize::DialogImageSize(QWidget* parent, QTextEdit* editor, QTextImageFormat* imageFormat, int position,
                                 int length, int imageWidth, int imageHeight)
    : MyQDialog(parent)
    , editor(editor)
    , imageFormat(imageFormat)
    , position(position)
    , length(length)
    , imageWidth(imageWidth)
    , imageHeight(imageHeight)
{
    buildForm();
    setAlwaysOnTop(true);
    // A format without a width or height reports 0, so the field shows 0, which applySize skips.
    widthLineEdit->setText(QString::number(int(imageFormat->width())));
    heightLineEdit->setText(QString::number(int(imageFormat->height())));
    QMetaObject::connectSlotsByName(this);
}

void DialogImageSize::buildForm()
{
    setWindowTitle(QStringLiteral("Resize image"));
    resize(312, 150);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QFileInfo(QUrl(imageFormat->name()).path()).fileName(), this);
    group->setObjectName(QStringLiteral("groupBox"));
    group->setMinimumHeight(95);
    auto* grid = new QGridLayout(group);
    widthLineEdit = new QLineEdit(group);
    widthLineEdit->setObjectName(QStringLiteral("widthLineEdit"));
    heightLineEdit = new QLineEdit(group);
    heightLineEdit->setObjectName(QStringLiteral("heightLineEdit"));
    grid->addWidget(new QLabel(QStringLiteral("Width:"), group), 0, 0);
    grid->addWidget(widthLineEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Height:"), group), 0, 2);
    grid->addWidget(heightLineEdit, 0, 3);
    auto* reset = new QPushButton(QStringLiteral("Reset to image size"), group);
    reset->setObjectName(QStringLiteral("resetSizePushButton"));
    grid->addWidget(reset, 1, 0, 1, 2);
    aspectRatioCheckBox = new QCheckBox(QStringLiteral("Keep aspect ratio"), group);
    aspectRatioCheckBox->setObjectName(QStringLiteral("aspectRatioCheckBox"));
    // Ticked before the slots are connected, so this does not recompute the height while the
    // dialog is being built.
    aspectRatioCheckBox->setChecked(true);
    grid->addWidget(aspectRatioCheckBox, 1, 2, 1, 2);
    layout->addWidget(group);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttonBox);
}

// textEdited fires for typing but not for setText, so filling in the other field does not start a
// recalculation back.
void DialogImageSize::on_widthLineEdit_textEdited(const QString& text)
{
    const QString height = proportional(sideOf(text), imageHeight, imageWidth);
    if (aspectRatioCheckBox->isChecked() && !height.isEmpty())
        heightLineEdit->setText(height);
}

void DialogImageSize::on_heightLineEdit_textEdited(const QString& text)
{
    const QString width = proportional(sideOf(text), imageWidth, imageHeight);
    if (aspectRatioCheckBox->isChecked() && !width.isEmpty())
        widthLineEdit->setText(width);
}

void DialogImageSize::on_aspectRatioCheckBox_stateChanged(int state)
{
    // Ticking the box keeps the width and adapts the height to it.
    if (state != Qt::Unchecked)
        on_widthLineEdit_textEdited(widthLineEdit->text());
}

void DialogImageSize::on_resetSizePushButton_clicked()
{
    widthLineEdit->setText(QString::number(imageWidth));
    heightLineEdit->setText(QString::number(imageHeight));
}

void DialogImageSize::on_buttonBox_clicked(QAbstractButton* button)
{
    // Cancel also arrives here and is ignored; the rejected signal closes the dialog.
    if (buttonBox->standardButton(button) == QDialogButtonBox::Apply)
        applySize();
}

void DialogImageSize::applySize()
{
    // Each side stands alone: an invalid entry reads as 0 and leaves that side of the format as it
    // was.
    if (const int width = sideOf(widthLineEdit->text()))
        imageFormat->setWidth(width);
    if (const int height = sideOf(heightLineEdit->text()))
        imageFormat->setHeight(height);
    if (!editor)
        return;
    MyQTextEdit::setCurrentBlockAlignment(editor, Qt::AlignHCenter);
    // textCursor returns a copy, so selecting the image here does not move the editor's visible
    // cursor. Position and length date from construction, so the image must still lie there when
    // Apply is pressed.
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(*imageFormat);
}
