#pragma once

#include <QDialogButtonBox>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// Small builders shared by the welcome, help, about and version forms. GUI thread.

// A label with its object name, text and font size (bold when asked).
QLabel* makeNamedLabel(QWidget* parent, const QString& objectName, const QString& text, int pointSize = 0,
                       bool bold = false);

// The flat push button "pushButton" that shows the program's 64 x 64 logo.
QPushButton* makeLogoButton(QWidget* parent);

// A push button with its object name and text (and font size when given).
QPushButton* makeNamedButton(QWidget* parent, const QString& objectName, const QString& text, int pointSize = 0);

// The form's "buttonBox" with the buttons, accepting or rejecting the dialog.
QDialogButtonBox* makeDialogButtons(QDialog* dialog, QDialogButtonBox::StandardButtons buttons);
