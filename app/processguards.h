#pragma once

#include "platform/instanceguard.h"

// The guards main() puts around the process: one instance per user, closing on request,
// and the crash file.

// True when another instance of the program runs for this user; with bringToFront its
// windows titled exactly "Cadenzio" come to the front. When none runs, this process
// becomes the instance later starts will find. Needs the application object.
bool isAnotherInstanceRunning(bool bringToFront);

// Asks the other instance to close as the user would, waits up to 15 seconds, then ends
// it by force; how it ended. Afterwards this process is the instance.
InstanceGuard::EndResult endOtherInstance();

// Closes the program without asking anything: the main window closes without questions
// (a modified song is autosaved as its backup), then the event loop ends and the normal
// teardown saves the configuration. During the start, before the event loop runs, it ends
// the nested loops that wait (a plug-in scan, a question) and the start stops at its next
// step (see programCloseRequested). GUI thread.
void requestProgramClose();

// True once requestProgramClose ran: the start checks it between its steps. GUI thread.
bool programCloseRequested();

// From now on a later start's close request and SIGTERM, SIGINT and SIGHUP reach
// requestProgramClose through the event loop. Needs the application object.
void installCloseRequests();

// The crash callback: saves the current song as "crashFile.xml" in the main window's
// working folder (written to a temporary file and renamed, so a crash during the save
// leaves an earlier crash file whole). Runs on the crashing thread without any lock.
void unhandledExceptionFilter();

// Installs unhandledExceptionFilter for fatal signals and std::terminate.
void installUnhandledExceptionFilter();
