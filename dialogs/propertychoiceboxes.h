#pragma once

#include <QList>

class QCheckBox;

// The boxes of a "which properties go to the other selected items" question: the way
// "all", the way "only the changed ones", and one box per property. A box that becomes
// ticked unticks the boxes of the other ways (a way box every other box, a property box
// the two way boxes); unticking changes nothing else. So at most one way is chosen.
void linkPropertyChoiceBoxes(QCheckBox* all, QCheckBox* onlyChanged, const QList<QCheckBox*>& properties);
