#pragma once

// The guards main() puts around the process: one instance per user, and the crash file.

// True when another instance of the program runs for this user; with bringToFront its
// windows titled exactly "Cadenzio" come to the front. When none runs, this process
// becomes the instance later starts will find. Needs the application object.
bool isAnotherInstanceRunning(bool bringToFront);

// Ends the other instance at once; true when it was terminated.
bool killOtherInstance();

// The crash callback: saves the current song as "crashFile.xml" in the main window's
// working folder (written to a temporary file and renamed, so a crash during the save
// leaves an earlier crash file whole). Runs on the crashing thread without any lock.
void unhandledExceptionFilter();

// Installs unhandledExceptionFilter for fatal signals and std::terminate.
void installUnhandledExceptionFilter();
