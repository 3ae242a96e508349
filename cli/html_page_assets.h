// The style sheet and script of henkan-convert's HTML page, as the page
// embeds them. Both are written so that the page stays well-formed XML: no
// '<' or '&' in the style, and the script goes inside CDATA.
#pragma once

namespace henkan {

extern const char kPageStyle[];
extern const char kPageScript[];

}  // namespace henkan
