#pragma once

#include "dialogs/mycheckbox.h"

#include <QString>

// The check box of a name that may be longer than the room its row gets (a port, device or
// chain name): it draws the name cut in the middle with "…" to its width, and its tool tip
// then shows the name whole above the tip it was given. text() stays the whole name.
class ElidingCheckBox : public MyCheckBox {
    Q_OBJECT

public:
    ElidingCheckBox(const QString& name, const QString& toolTip, QWidget* parent);

    // The name as drawn at the box's width.
    QString shownText() const;
    // Room for the indicator and a few letters: a long name never widens its row.
    QSize minimumSizeHint() const override;
    // The whole name's width up to a few words': a long name asks for no wide dialog.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int indicatorWidth() const;
    void updateTip();

    QString tip;
};
