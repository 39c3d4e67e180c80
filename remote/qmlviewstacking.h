#pragma once

// The QML interface windows' half of the stay-on-top suspension around native file and
// input dialogs (the dialogs' half is suspendDialogsAlwaysOnTop). GUI thread.
void suspendQmlViewsAlwaysOnTop();
void restoreQmlViewsAlwaysOnTop();
