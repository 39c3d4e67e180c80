#pragma once

#include "app/myqdialog.h"

#include <QColor>
#include <QString>

#include <array>
#include <memory>

class QFrame;
namespace Ui {
class DialogChooseColor;
}

// Asks for a name and a colour at once: a name field, 24 preset swatches (three shades of
// eight base colours) and six custom colours the whole program shares. A click picks a
// colour, a double click picks it and closes the dialog, a right click on a custom colour
// redefines it with the standard colour picker. Callers read text() and colorName() after
// an accepted exec(). GUI thread.
class DialogChooseColor : public MyQDialog {
    Q_OBJECT

public:
    static constexpr int customColorCount = 6;

    // colorHex: six hex digits without "#", as chains store their colour.
    DialogChooseColor(QWidget* parent, const QString& colorHex);
    DialogChooseColor(QWidget* parent, const QColor& color);
    ~DialogChooseColor() override;

    // The chosen colour as six hex digits without "#"; empty when none was given.
    QString colorName() const;
    QString text() const;
    void setText(const QString& text);

    // Every custom slot back to "#232323"; the main window does it once at start.
    static void resetCustomColors();

    // The custom colours ("#rrggbb"), shared by every dialog and kept in "MyConf.xml" as
    // "customColor0" .. "customColor5".
    static std::array<QString, customColorCount> customColors;

public Q_SLOTS:
    // Redefines the frame's colour with the standard picker; a custom slot keeps the new
    // colour for every later dialog. Cancel leaves the colour as it was.
    void showColorPicker(QFrame* frame, QColor color);
    // Paints every swatch and custom slot; the one matching the chosen colour exactly
    // wears a white border.
    void populateColorChooser();

protected:
    bool event(QEvent* event) override;

private:
    void build();
    // The custom slot's index, -1 for any other widget.
    int customSlotOf(const QWidget* widget) const;
    QFrame* customSlotFrame(int slot) const;
    QFrame* swatchFrame(int number) const;

    std::unique_ptr<Ui::DialogChooseColor> ui;
    QString currentColor; // "#" and six hex digits
};

// The colour text of preset swatch number (1..24): row (number - 1) / 3 holds a base
// colour, column (number - 1) % 3 its shade (doubled, divided by 0.8, times 0.8).
QString presetSwatchColor(int number);
