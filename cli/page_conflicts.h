// henkan-convert --html: the page must not take the name of a file the run
// reads or writes, or saving it would replace an input or an output.
#pragma once

#include <string>
#include <vector>

namespace henkan {

// The entry Path names: its folder's path resolved (links, ".", ".."), its
// last name as given, since a link there is replaced, not followed.
std::string EntryOf(const std::string& Path);

// What the page at PagePath would replace: "the input <path>" or "the
// output <path>", or "" when it names none of them. A file that exists is
// compared by identity (device and inode, through links and other
// spellings); a name that does not exist yet (an output still to be
// written) by its entry: its folder resolved, its last name as given.
std::string PageConflict(const std::string& PagePath, const std::vector<std::string>& Inputs,
                         const std::vector<std::string>& Outputs);

}  // namespace henkan
