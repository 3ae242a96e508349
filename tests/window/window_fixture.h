// One application object for the whole test program, on the toolkit's
// offscreen platform, and a fresh conversion window per test whose
// executable folder is a temporary folder with dots in its path.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <henkan/front_end/main_window.h>
#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan::test {

// The 24-bit input of the first radio item: 6 × 5, opaque.
TBmpLayout Small24BitLayout();
// The 32-bit input of the second item: 6 × 5, the top-left pixel white at
// half alpha, the rest opaque but for a fully transparent top row end.
TBmpLayout Small32BitLayout();

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The folder the window takes for its executable's, ending in "/".
  const std::string& Folder() const { return FFolder; }
  std::string InFolder(const std::string& Name) const { return FFolder + Name; }
  // The names in the folder, sorted.
  std::vector<std::string> FolderContents() const;

  TButton& ButtonFor(const std::string& FormatName) const;
  // Selects a radio item and presses a button as a user does.
  void Press(const std::string& FormatName, int32_t Item);

  TForm1& Form() const { return *FForm; }
  const std::vector<TMessageBox>& Boxes() const { return FBoxes; }

 private:
  TTempDir FTemp;
  std::string FFolder;
  std::unique_ptr<TForm1> FForm;
  std::vector<TMessageBox> FBoxes;
  TMessageBoxDisplay FPreviousDisplay;
  std::string FPreviousExeName;
};

}  // namespace henkan::test
