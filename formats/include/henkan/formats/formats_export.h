// HENKAN_FORMATS_API marks the classes and functions the formats library
// exports. Its sources are compiled with hidden visibility, so a shared
// library offers these and nothing else; in a static one the mark is
// harmless.
#pragma once

#define HENKAN_FORMATS_API __attribute__((visibility("default")))
