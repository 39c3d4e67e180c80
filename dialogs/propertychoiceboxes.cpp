/*
 * Connects each box to a handler that clears its rivals, capturing them by value so the handler
 * outlives this call.
 */
#include "dialogs/propertychoiceboxes.h"

#include <QCheckBox>

void linkPropertyChoiceBoxes(QCheckBox* all, QCheckBox* onlyChanged, const QList<QCheckBox*>& properties)
{
    const auto untickWhenTicked = [](QCheckBox* box, QList<QCheckBox*> others) {
        QObject::connect(box, &QCheckBox::stateChanged, box, [others](int state) {
            // Clearing a rival makes its own handler run with Unchecked and stop here, so mutual
            // links cannot loop.
            if (state != Qt::Checked)
                return;
            for (QCheckBox* other : others)
                other->setChecked(false);
        });
    };
    untickWhenTicked(all, QList<QCheckBox*>{onlyChanged} + properties);
    untickWhenTicked(onlyChanged, QList<QCheckBox*>{all} + properties);
    for (QCheckBox* property : properties)
        untickWhenTicked(property, {all, onlyChanged});
}
