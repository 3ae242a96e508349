// The temporary files this process's saves are writing, so that a signal
// that ends the process does not leave them behind. A save registers its
// temporary file's name before creating the file and withdraws it once the
// file is renamed over its target or removed; a program that installs the
// handlers (the window, henkan-convert) then removes every registered file
// on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE and ends as the signal
// would have ended it.
//
// Several threads may save at once: the registry is a chain of slot blocks,
// grown as saves need them, whose slots are claimed and released
// atomically; the handler reads it without locks or allocations, waits for
// the files being created at that moment, and no save creates one after it.
#pragma once

#include <henkan/platform/platform_export.h>

namespace henkan {

// Records Path (copied) as a temporary file about to be created. Returns
// the slot to withdraw it with, or -1 when the path is too long: the save
// goes on unprotected. Safe from any thread. Once a signal's cleanup has
// begun it does not return: the process is ending.
HENKAN_PLATFORM_API int RegisterTemporaryFile(const char* Path);

// Tells the cleanup that the file of a slot has been created (the create
// returned), so that it need not wait for it (-1 is ignored).
HENKAN_PLATFORM_API void TemporaryFileCreated(int Slot);

// Withdraws a slot RegisterTemporaryFile returned (-1 is ignored).
HENKAN_PLATFORM_API void WithdrawTemporaryFile(int Slot);

// Installs the handlers: on each of the five signals every registered file
// is removed, the signal's default action restored and the signal raised
// again, so the process ends with that signal's status (a core dump for
// SIGQUIT where the system makes one). A signal that is ignored when this
// is called (as nohup leaves SIGHUP) stays ignored.
HENKAN_PLATFORM_API void RemoveTemporaryFilesOnSignals();

}  // namespace henkan
