/*
 * Lays out three rows of buttons, one above the other, and moves buttons between them. The
 * constructor fills the rows array once; adding and moving both go through rowLayout, whose null
 * result is what turns a position outside 0 to 2 into "no row". A button's own position member
 * tells which row holds it, and this code reads that member but does not write it.
 */
#include "script/dialogbuttonswindow.h"

#include "script/myscriptbutton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const char* const containerNames[3] = {"topLayoutContainer", "middleLayoutContainer", "bottomLayoutContainer"};
const char* const rowNames[3] = {"horizontalLayoutTop", "horizontalLayoutMiddle", "horizontalLayoutBottom"};

QSpacerItem* sideSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

DialogButtonsWindow::DialogButtonsWindow(QWidget* parent)
    : MyQDialog(parent)
{
    setObjectName(QStringLiteral("DialogButtonsWindow"));
    resize(400, 300);
    setWindowTitle(tr("Script Buttons window"));
    setProperty("oscAddress", tr("scriptWidget"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto* column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout"));
    grid->addLayout(column, 0, 0);
    for (int row = 0; row < 3; ++row) {
        auto* container = new QHBoxLayout;
        container->setObjectName(QLatin1String(containerNames[row]));
        rows[row] = new QHBoxLayout;
        rows[row]->setObjectName(QLatin1String(rowNames[row]));
        // The expanding spacers on both sides take up the spare width, which keeps the buttons
        // between them centred.
        container->addItem(sideSpacer());
        container->addLayout(rows[row]);
        container->addItem(sideSpacer());
        column->addLayout(container);
    }
    setAlwaysOnTop(true);
}

QHBoxLayout* DialogButtonsWindow::rowLayout(int position) const
{
    return position >= 0 && position < 3 ? rows[position] : nullptr;
}

void DialogButtonsWindow::addButton(int position, MyScriptButton* button)
{
    if (QHBoxLayout* row = rowLayout(position))
        row->addWidget(button);
}

void DialogButtonsWindow::moveButton(MyScriptButton* button, int newPosition)
{
    if (!button || newPosition == button->position)
        return;
    // The old row comes from button->position, so that member must still hold the old value here:
    // with position 1 and newPosition 5, the button leaves rows[1] and enters none.
    if (QHBoxLayout* row = rowLayout(button->position))
        row->removeWidget(button);
    if (QHBoxLayout* row = rowLayout(newPosition)) {
        row->addWidget(button);
        button->show();
    } else {
        // In no row the copy stays in the window, hidden, as the panel's copy does.
        button->hide();
    }
    MyScriptButton::applyAppearance(button, true);
}
