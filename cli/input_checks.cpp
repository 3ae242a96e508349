/*
 * Vets an input before and after it is loaded: OpenInputFile hands over a stream or the reason for
 * refusing it, and LoadWarnings inspects the pixels of the bitmap that was then loaded.
 */
#include <henkan/cli/input_checks.h>

#include <sys/stat.h>

#include "cli_messages.h"
#include <henkan/platform/format.h>

namespace henkan {

namespace {

// A mode of 0, as left when fstat fails, matches no test and gives the last text.
const char* FileKind(mode_t Mode) {
  if (S_ISDIR(Mode)) return "a directory";
  if (S_ISFIFO(Mode)) return "a FIFO";
  if (S_ISCHR(Mode)) return "a character device";
  if (S_ISBLK(Mode)) return "a block device";
  if (S_ISSOCK(Mode)) return "a socket";
  return "not a file";
}

// Whether a 32-bit picture loaded with alpha defined has no alpha byte
// above 0: premultiplied, every colour is then black.
bool PremultipliedToBlack(const TBitmap& Bitmap) {
  if (Bitmap.AlphaFormat() != TAlphaFormat::afDefined) return false;
  const TRaster* Raster = Bitmap.Image()->FRaster.get();
  if (Raster == nullptr || !Raster->IsDIBSection() || Raster->BitCount() != 32) return false;
  // Alpha is the fourth byte of a pixel, so the first nonzero one ends the scan.
  for (int32_t Y = 0; Y < Raster->Height(); ++Y) {
    const uint8_t* Row = Raster->Row(Y);
    for (int32_t X = 0; X < Raster->Width(); ++X)
      if (Row[4 * static_cast<size_t>(X) + 3] != 0) return false;
  }
  return true;
}

}  // namespace

TInputFile OpenInputFile(const std::string& Path) {
  auto Stream = std::make_unique<TFileStream>(Path, TFileMode::fmOpenReadNoWait);
  struct stat Status {};
  // The open handle is examined, not the path, so what is judged is what will be read.
  if (::fstat(Stream->Handle(), &Status) != 0 || !S_ISREG(Status.st_mode))
    return {nullptr, Format(msg::kNotRegularFile, FileKind(Status.st_mode))};
  return {std::move(Stream), ""};
}

std::vector<std::string> LoadWarnings(const TBitmap& Bitmap) {
  std::vector<std::string> Warnings;
  if (PremultipliedToBlack(Bitmap)) Warnings.push_back(msg::kAllAlphaZero);
  return Warnings;
}

}  // namespace henkan
