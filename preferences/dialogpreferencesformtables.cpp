// The Colors and Font Sizes tabs: a table each, with its buttons.
#include "preferences/dialogpreferencesform.h"

#include "app/formbuilding.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Ui {

namespace {

// Builds a push button whose label goes through text() first; the two page builders use it for
// each button except the two font step buttons.
QPushButton* button(const char* objectName, const char* label)
{
    return named<QPushButton>(objectName, DialogPreferences::text(label));
}

// Both step buttons read "A", so the point size alone tells them apart: 7 for decrease, 11 for
// increase. The button's own font is copied, resized and set back, which keeps its family and
// style.
QPushButton* fontStepButton(const char* objectName, int pointSize)
{
    auto* step = named<QPushButton>(objectName, QStringLiteral("A"));
    QFont font = step->font();
    font.setPointSize(pointSize);
    step->setFont(font);
    return step;
}

} // namespace

void DialogPreferences::buildColorsPage()
{
    lineEditFilterForColors = named<QLineEdit>("lineEditFilterForColors");
    lineEditFilterForColors->setToolTip(text("Type text to only display lines containg this text "));
    pushButtonUpdateColorsList = button("pushButtonUpdateColorsList", "Update list");
    colorTableWidget = named<QTableWidget>("colorTableWidget");
    pushButtonRestoreDefaultColors = button("pushButtonRestoreDefaultColors", "Restore all colors to default...");
    pushButtonSaveColors = button("pushButtonSaveColors", "Save Color Palette...");
    pushButtonLoadColors = button("pushButtonLoadColors", "Load Color Palette...");
    // Giving the page to the layout's constructor installs it as the page's layout, so tabColors
    // must exist by now and have no layout yet. Adding the rows then makes the widgets children of
    // the page.
    auto* layout = new QVBoxLayout(tabColors);
    layout->addLayout(
        rowOf({named<QLabel>("label_23", text("Search:")), lineEditFilterForColors, pushButtonUpdateColorsList}));
    layout->addWidget(colorTableWidget);
    layout->addLayout(rowOf({pushButtonRestoreDefaultColors, pushButtonSaveColors, pushButtonLoadColors}));
}

void DialogPreferences::buildFontSizesPage()
{
    pushButtonEnableAllFontSizeChange = button("pushButtonEnableAllFontSizeChange", "Enable All Changes");
    pushButtonDisableAllFontSizeChange = button("pushButtonDisableAllFontSizeChange", "Disable All Changes");
    pushButtonInverseAllFontSizeChangeChoices =
        button("pushButtonInverseAllFontSizeChangeChoices", "Inverse All Change Choices");
    pushButtonDecreaseFont = fontStepButton("pushButtonDecreaseFont", 7);
    pushButtonIncreaseFont = fontStepButton("pushButtonIncreaseFont", 11);
    tableWidgetFontSize = named<QTableWidget>("tableWidgetFontSize");
    // With this policy Qt opens no menu itself but emits customContextMenuRequested with the
    // position, leaving the menu to a connected slot.
    tableWidgetFontSize->setContextMenuPolicy(Qt::CustomContextMenu);
    // The rows appear in the order they are added: the five buttons above, the table below.
    auto* layout = new QVBoxLayout(tabFontSizes);
    layout->addLayout(
        rowOf({pushButtonEnableAllFontSizeChange, pushButtonDisableAllFontSizeChange,
               pushButtonInverseAllFontSizeChangeChoices, pushButtonDecreaseFont, pushButtonIncreaseFont}));
    layout->addWidget(tableWidgetFontSize);
}

} // namespace Ui
