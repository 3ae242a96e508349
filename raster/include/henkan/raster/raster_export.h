// HENKAN_RASTER_API marks the classes and functions the raster library
// exports. Its sources are compiled with hidden visibility, so a shared
// library offers these and nothing else; in a static one the mark is
// harmless.
#pragma once

#define HENKAN_RASTER_API __attribute__((visibility("default")))

// HENKAN_RASTER_HIDDEN keeps a member of a marked class out of the shared
// library: the class's mark exports every member, private ones included,
// which no user can call. It goes on the private members the library
// alone calls; not on one that another of our libraries calls, or that an
// inline function of an installed header calls (a user's program then
// calls it), nor on a virtual one (the class's vtable names it). Protected
// members stay exported: a user's class derived from ours calls them.
#define HENKAN_RASTER_HIDDEN __attribute__((visibility("hidden")))
