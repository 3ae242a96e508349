// HENKAN_PLATFORM_API marks the classes and functions the platform library
// exports. Its sources are compiled with hidden visibility, so a shared
// library offers these and nothing else; in a static one the mark is
// harmless.
#pragma once

#define HENKAN_PLATFORM_API __attribute__((visibility("default")))
