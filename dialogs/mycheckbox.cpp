/*
 * Handles the release as usual, then ignores the event so it propagates.
 */
#include "dialogs/mycheckbox.h"

#include <QMouseEvent>

void MyCheckBox::mouseReleaseEvent(QMouseEvent* event)
{
    QCheckBox::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && parentWidget())
        event->ignore();
}
