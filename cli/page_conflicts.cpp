/*
 * Tells whether saving a page would replace one of the run's inputs or outputs, by testing its
 * path against both lists. Two paths clash when both exist with one device and inode, or when
 * their resolved folder and last name agree, which also covers files not written yet.
 */
#include "page_conflicts.h"

#include <sys/stat.h>

#include <filesystem>

namespace henkan {

namespace fs = std::filesystem;

std::string EntryOf(const std::string& Path) {
  std::error_code Error;
  const fs::path Absolute = fs::absolute(Path, Error).lexically_normal();
  if (Error) return Path;
  const fs::path Name = Absolute.filename();
  // A path ending in a slash has no last name to keep apart, so all of it is resolved.
  if (Name.empty()) return fs::weakly_canonical(Absolute, Error).string();
  const fs::path Folder = fs::weakly_canonical(Absolute.parent_path(), Error);
  return ((Error ? Absolute.parent_path() : Folder) / Name).string();
}

namespace {

bool SameFile(const struct stat& A, const std::string& Path) {
  struct stat B {};
  return ::stat(Path.c_str(), &B) == 0 && A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

}  // namespace

std::string PageConflict(const std::string& PagePath, const std::vector<std::string>& Inputs,
                         const std::vector<std::string>& Outputs) {
  struct stat Page {};
  const bool PageExists = ::stat(PagePath.c_str(), &Page) == 0;
  const std::string PageEntry = EntryOf(PagePath);
  const auto Names = [&](const std::string& Path) {
    return (PageExists && SameFile(Page, Path)) || EntryOf(Path) == PageEntry;
  };
  // Inputs come first: a path in both lists is reported as an input.
  for (const std::string& Input : Inputs)
    if (Names(Input)) return "the input " + Input;
  for (const std::string& Output : Outputs)
    if (Names(Output)) return "the output " + Output;
  return "";
}

}  // namespace henkan
