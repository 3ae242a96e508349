/*
 * Chooses where an action reads and writes by probing the disk, with the executable's folder
 * preferred. An empty string stands for a folder that is not available: the path builders pass it
 * through, and the choosers test for it before using the path.
 */
#include "bitmap_folders.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

// The way from the installed bin/ to share/henkan/, given by the build.
#ifndef HENKAN_DATA_FROM_BIN
#error "HENKAN_DATA_FROM_BIN is not defined"
#endif

namespace henkan {

namespace {

bool IsFile(const std::string& Path) {
  std::error_code Error;
  // Given an error code, the call returns false instead of throwing, so a path that cannot be
  // examined counts as missing.
  return std::filesystem::is_regular_file(Path, Error);
}

}  // namespace

TActionFolders FindActionFolders(const std::string& ExeFolder, const std::string& DataFolder, const std::string& Name,
                                 const std::string& UserFolder, const TFolderWritable& Writable) {
  const TActionFolders BesideExe{ExeFolder, ExeFolder};
  // An empty DataFolder is ruled out first; otherwise the bare Name would be looked up in the
  // current directory.
  if (IsFile(ExeFolder + Name) || DataFolder.empty() || !IsFile(DataFolder + Name)) return BesideExe;
  if (Writable(ExeFolder) || UserFolder.empty()) return {DataFolder, ExeFolder};
  // A folder that cannot be made shows up as the output's create error,
  // which names it.
  std::error_code Ignored;
  std::filesystem::create_directories(UserFolder, Ignored);
  return {DataFolder, UserFolder};
}

std::string OpenedPictureOutputFolder(const std::string& ExeFolder, const std::string& UserFolder,
                                      const TFolderWritable& Writable) {
  if (Writable(ExeFolder) || UserFolder.empty()) return ExeFolder;
  std::error_code Ignored;
  std::filesystem::create_directories(UserFolder, Ignored);
  return UserFolder;
}

std::string InstalledDataFolder(const std::string& ExeFolder) {
  if (ExeFolder.empty()) return {};
  return ExeFolder + HENKAN_DATA_FROM_BIN "/";
}

std::string UserOutputFolder(const std::string& PicturesFolder) {
  if (PicturesFolder.empty()) return {};
  return PicturesFolder + "/henkan/";
}

// Creating a file takes search permission on the folder as well as write permission; a missing
// folder gives false.
bool FolderWritable(const std::string& Folder) { return ::access(Folder.c_str(), W_OK | X_OK) == 0; }

}  // namespace henkan
