#pragma once

// Whether the calling thread is the application's GUI thread (true before the application
// object exists, when there is no other). Any thread.
bool isGuiThread();
