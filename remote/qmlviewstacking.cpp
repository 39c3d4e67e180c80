#include "remote/qmlviewstacking.h"

// No QML interface window can be open until the interface layer shows one, so there is
// nothing to take out of the stay-on-top layer yet.
void suspendQmlViewsAlwaysOnTop()
{
}

void restoreQmlViewsAlwaysOnTop()
{
}
