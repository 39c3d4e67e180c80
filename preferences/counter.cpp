/*
 * Keeps one integer, stored before valueChanged goes out to slots.
 */
#include "preferences/counter.h"

Counter scanProgressCounter;

void Counter::setValue(int value)
{
    if (value == current)
        return;
    current = value;
    Q_EMIT valueChanged(value);
}
