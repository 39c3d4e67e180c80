#pragma once

class MyQMLInterface;

// The QML interface windows' half of the stay-on-top suspension around native file and
// input dialogs (the dialogs' half is suspendDialogsAlwaysOnTop). Suspensions nest: each
// interface keeps, from the first suspension, whether it stayed on top, and gets it back
// at the restoration that ends the outermost one. GUI thread.
void suspendQmlInterfacesAlwaysOnTop();
void restoreQmlInterfacesAlwaysOnTop();
// Drops what the suspension kept for an interface that goes.
void forgetAlwaysOnTopSuspension(const MyQMLInterface* qmlInterface);
