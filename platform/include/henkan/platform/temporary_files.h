// The temporary files this process's saves are writing, so that a signal
// that ends the process does not leave them behind. A save registers its
// temporary file's name before creating the file and withdraws it once the
// file is renamed over its target or removed; a program that installs the
// handlers (the window, henkan-convert) then removes every registered file
// on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE and ends as the signal
// would have ended it.
//
// Several threads may save at once: the registry is a fixed table of slots
// claimed and released atomically, which the handler reads without locks
// or allocations.
#pragma once

#include <henkan/platform/platform_export.h>

namespace henkan {

// Records Path (copied) as a temporary file being written. Returns the slot
// to withdraw it with, or -1 when the table is full or the path too long:
// the save goes on unprotected. Safe from any thread.
HENKAN_PLATFORM_API int RegisterTemporaryFile(const char* Path);

// Withdraws a slot RegisterTemporaryFile returned (-1 is ignored).
HENKAN_PLATFORM_API void WithdrawTemporaryFile(int Slot);

// Installs the handlers: on each of the five signals every registered file
// is removed, the signal's default action restored and the signal raised
// again, so the process ends with that signal's status (a core dump for
// SIGQUIT where the system makes one). A signal that is ignored when this
// is called (as nohup leaves SIGHUP) stays ignored.
HENKAN_PLATFORM_API void RemoveTemporaryFilesOnSignals();

}  // namespace henkan
