/*
 * Lists the source of each open blocking box; a null source is not recorded, so it is not refused.
 */
#include "app/messageboxbudget.h"

bool MessageBoxBudget::mayOpenBlocking(const QObject* source) const
{
    return !source || !blockingSources.contains(source);
}

void MessageBoxBudget::blockingOpened(const QObject* source)
{
    if (source)
        blockingSources.append(source);
}

void MessageBoxBudget::blockingClosed(const QObject* source)
{
    if (source)
        blockingSources.removeOne(source);
}
