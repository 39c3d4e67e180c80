/*
 * Looks up who holds a UDP port and turns the answer into a yes or no and a readable text.
 */
#include "remote/oscports.h"

#include "platform/udpportowners.h"

bool isLocalPortInUse(uint16_t port, QString& description)
{
    const UdpPortUse use = findUdpPortUse(port);
    if (!use.held)
        return false;
    qDebug("Port %d is being used by:", int(port));
    // Of several holders the last one is named.
    if (!use.owners.isEmpty()) {
        // A held port can come without owners, hence the check before last(), which needs a
        // non-empty list.
        const UdpPortOwner& owner = use.owners.last();
        description = QStringLiteral("PID: ") + QString::number(owner.pid);
        if (!owner.processName.isEmpty()) {
            qDebug("Process Name: %s", qUtf8Printable(owner.processName));
            description = QStringLiteral("Process Name: ") + owner.processName + QLatin1Char(' ') + description;
        }
    }
    return true;
}
