/*
 * Takes the stay-on-top flag from the shown QML interfaces and gives it back, counting nested
 * suspensions per interface. The two hashes are keyed by the interface's address, so an entry must
 * be forgotten when its interface goes, or a later one at the same address could inherit it.
 */
#include "remote/qmlviewstacking.h"

#include "app/windowstacking.h"
#include "remote/customquickview.h"
#include "remote/myqmlinterface.h"

#include <QHash>

namespace {

// Per interface: whether it stayed on top before the first suspension, and how deep the
// suspensions are nested.
QHash<const MyQMLInterface*, bool> savedAlwaysOnTop;
QHash<const MyQMLInterface*, int> suspensionDepth;

// Changes the stored flag and, if there is a view, its window; the other flags are kept.
void setAlwaysOnTop(MyQMLInterface* qmlInterface, bool on)
{
    const uint32_t others = qmlInterface->flags() & ~uint32_t(MyQMLInterface::alwaysOnTopFlag);
    qmlInterface->setFlags(on ? others | MyQMLInterface::alwaysOnTopFlag : others);
    if (qmlInterface->view())
        applyAlwaysOnTop(qmlInterface->view(), on);
}

} // namespace

void suspendQmlInterfacesAlwaysOnTop()
{
    for (MyQMLInterface* shown : shownQmlInterfaces()) {
        // A first suspension creates the entry with depth 0.
        int& depth = suspensionDepth[shown];
        if (depth == 0)
            savedAlwaysOnTop[shown] = shown->flags() & MyQMLInterface::alwaysOnTopFlag;
        ++depth;
        setAlwaysOnTop(shown, false);
    }
}

void restoreQmlInterfacesAlwaysOnTop()
{
    for (MyQMLInterface* shown : shownQmlInterfaces()) {
        const auto depth = suspensionDepth.find(shown);
        // An interface first shown during the suspension has no entry and is left alone.
        if (depth == suspensionDepth.end() || *depth <= 0)
            continue;
        if (--*depth > 0)
            continue;
        // After two suspensions, the first restoration only lowers the depth to 1; the second gets
        // here.
        setAlwaysOnTop(shown, savedAlwaysOnTop.value(shown, false));
        savedAlwaysOnTop.remove(shown);
        suspensionDepth.erase(depth);
    }
}

void forgetAlwaysOnTopSuspension(const MyQMLInterface* qmlInterface)
{
    savedAlwaysOnTop.remove(qmlInterface);
    suspensionDepth.remove(qmlInterface);
}
