// What the platform library exports for this project's other libraries
// only: its internal layer (the operating system's services, message
// formatting, the row conversions and the processor's extensions). Not part
// of the installed face, and not to be relied on outside this project.
#pragma once

#include <henkan/platform/platform_export.h>

#define HENKAN_PLATFORM_INTERNAL HENKAN_PLATFORM_API
