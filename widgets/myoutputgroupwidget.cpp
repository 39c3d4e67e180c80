/*
 * Climbs from the clicked child to the enclosing routing dialog and has it recheck the chosen
 * outputs; a release on bare background does nothing.
 */
#include "widgets/myoutputgroupwidget.h"

#include "dialogs/mycheckbox.h"
#include "widgets/chooseinput.h"

#include <QMouseEvent>

namespace {

ChooseInput* dialogAround(QWidget* widget)
{
    for (QWidget* ancestor = widget; ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* dialog = qobject_cast<ChooseInput*>(ancestor))
            return dialog;
    }
    return nullptr;
}

} // namespace

void MyOutputGroupWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget* clicked = childAt(event->position().toPoint());
    ChooseInput* dialog = clicked ? dialogAround(clicked) : nullptr;
    if (!dialog)
        return;
    // False means the choice was refused: the box just clicked is unchecked, and the second call
    // works from the reduced choice.
    if (!dialog->updateTapToGrid(false)) {
        if (auto* box = qobject_cast<MyCheckBox*>(clicked)) {
            box->setChecked(false);
            dialog->updateTapToGrid(false);
        }
    }
}
