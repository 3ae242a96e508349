// Where the window's actions read the test bitmaps and write their outputs.
//
// In the build tree (and wherever the bitmaps lie beside the program) both
// are the executable's folder, as they always were. Installed, the bitmaps
// lie in share/henkan/ and bin/ is usually not the user's to write: the
// outputs then go to a folder of the user's own.
#pragma once

#include <functional>
#include <string>

namespace henkan {

struct TActionFolders {
  std::string Input;   // the folder the bitmap is read from, ending in "/"
  std::string Output;  // the folder the output is written to, ending in "/"
};

using TFolderWritable = std::function<bool(const std::string& Folder)>;

// ExeFolder ends in "/". The bitmap Name is looked for beside the
// executable, then in the installed data folder (DataFolder, ending in "/").
// Found beside the executable, or found nowhere, both folders are ExeFolder
// (a missing file is then reported there). Found in the data folder, the
// output goes to ExeFolder when Writable says so, else to UserFolder
// (created when missing); with no UserFolder it stays ExeFolder.
TActionFolders FindActionFolders(const std::string& ExeFolder, const std::string& DataFolder, const std::string& Name,
                                 const std::string& UserFolder, const TFolderWritable& Writable);

// Where the outputs of a picture the user opened (or pasted) go: beside the
// executable when Writable says so, else UserFolder (created when
// missing); with no UserFolder, ExeFolder all the same.
std::string OpenedPictureOutputFolder(const std::string& ExeFolder, const std::string& UserFolder,
                                      const TFolderWritable& Writable);

// The installed data folder seen from ExeFolder: <prefix>/share/henkan/.
std::string InstalledDataFolder(const std::string& ExeFolder);

// The folder the window writes to when it cannot write beside itself:
// the user's pictures folder's "henkan" folder, ending in "/".
std::string UserOutputFolder(const std::string& PicturesFolder);

// Whether this process may create files in Folder.
bool FolderWritable(const std::string& Folder);

}  // namespace henkan
