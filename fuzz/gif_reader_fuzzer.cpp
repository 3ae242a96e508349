// Fuzzes the GIF reader: the bytes are loaded from a memory stream with a
// pixel budget, every image is composited through the renderer, and what
// loaded is saved, loaded and saved again.
//
// The budget keeps the largest screen and image to 4096 pixels (and an
// animation to four times that), so the fuzzer spends its time on the
// shapes of files rather than on their sizes; the bounds themselves are the
// reader tests' job.
//
// Beyond what the sanitizers see, the target aborts when
//  - anything but GIFException leaves LoadFromStream, or one with a message
//    the reader does not raise, or one raised for a picture within the
//    budget;
//  - a loaded model breaks its invariants: a screen or image above the
//    budget, a first image outside the screen (it grows the screen; later
//    ones may reach beyond it, drawn clipped), pixel data of another size
//    than width times height, more images than the reader's bound, a
//    plain-text block that does not end a frame without pixels (it is the
//    graphic block its frame's control extension governs);
//  - a failed load leaves frames behind;
//  - the renderer refuses an image in range, or answers another size;
//  - saving fails but for an index beyond the colour table (which the
//    reader keeps as giflib does), giflib cannot read what was saved (but
//    for giflib's own fault, below), or
//    that file does not load cleanly and save again to the same bytes (the
//    reader must read what henkan writes into the model that wrote it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <henkan/gif/gif_image.h>
#include "gif/model/gif_messages.h"
#include "gif/codec/gif_reader.h"
#include <henkan/gif/gif_renderer.h>
#include <henkan/platform/format.h>
#include <henkan/readback/readback.h>

using namespace henkan;

namespace {

[[noreturn]] void Fail(const char* What, const std::string& Detail = {}) {
  std::fprintf(stderr, "gif_reader_fuzzer: %s %s\n", What, Detail.c_str());
  std::abort();
}

constexpr uint64_t kMaxPixels = 4096;

void CheckRefusal(const std::string& Message) {
  if (Message == msg::kBadSignature || Message == msg::kNoImageData) return;
  int Width = 0, Height = 0;
  unsigned long long Budget = 0;
  if (std::sscanf(Message.c_str(), msg::kImageTooLarge, &Width, &Height, &Budget) != 3 ||
      Format(msg::kImageTooLarge, Width, Height, Budget) != Message)
    Fail("GIFException with a message the reader does not raise", Message);
  if (Budget != kMaxPixels) Fail("refused for another budget", Message);
  if (static_cast<uint64_t>(Width) * static_cast<uint64_t>(Height) <= kMaxPixels)
    Fail("a picture within the budget refused for it", Message);
}

bool Load(TGIFImage& Image, const uint8_t* Data, size_t Size, std::vector<std::string>& Warnings) {
  TMemoryStream Stream;
  Stream.WriteBuffer(Data, static_cast<int64_t>(Size));
  Stream.SetPosition(0);
  Image.SetReadOptions({kMaxPixels});
  Image.SetOnWarning([&](TObject*, TGIFSeverity, const std::string& Msg) { Warnings.push_back(Msg); });
  try {
    Image.LoadFromStream(Stream);
    return true;
  } catch (const GIFException& E) {
    CheckRefusal(E.Message());
  } catch (const Exception& E) {
    Fail(E.ClassName(), E.Message());
  }
  if (!Image.Empty()) Fail("a failed load left frames behind");
  return false;
}

// A plain-text block is its frame's last extension, and the frame holds
// no image.
void CheckPlainText(const TGIFFrame& Frame) {
  const TGIFExtensionList& List = *Frame.Extensions();
  for (int E = 0; E < List.Count(); ++E) {
    TMemoryStream Bytes;
    List.ExtensionAt(E)->SaveToStream(Bytes);
    if (Bytes.Memory()[1] != kPlainTextLabel) continue;
    if (E != List.Count() - 1) Fail("a plain-text block followed by another extension in its frame");
    if (Frame.Width() != 0 || Frame.Height() != 0 || !Frame.Empty()) Fail("a plain-text block in a frame with an image");
  }
}

void CheckModel(TGIFImage& Image) {
  const uint64_t ScreenWidth = static_cast<uint64_t>(Image.Width());
  const uint64_t ScreenHeight = static_cast<uint64_t>(Image.Height());
  if (ScreenWidth * ScreenHeight > kMaxPixels) Fail("a screen above the budget loaded");
  const int Count = Image.Images()->Count();
  if (Count == 0 || Count > kMaxGIFImages) Fail("an image count out of bounds", std::to_string(Count));
  bool First = true;
  for (int I = 0; I < Count; ++I) {
    const TGIFFrame* Frame = Image.Images()->FrameAt(I);
    const uint64_t Pixels = uint64_t{Frame->Width()} * Frame->Height();
    if (Pixels > kMaxPixels) Fail("an image above the budget loaded");
    if (First && !Frame->Empty() &&
        (Frame->Left() + Frame->Width() > ScreenWidth || Frame->Top() + Frame->Height() > ScreenHeight))
      Fail("a first image outside the screen");
    First = First && Frame->Empty();
    if (Frame->Data() != nullptr && static_cast<uint64_t>(Frame->DataSize()) != Pixels)
      Fail("pixel data of the wrong size");
    CheckPlainText(*Frame);
  }
}

uint32_t Render(TGIFImage& Image) {
  TCustomGIFRenderer Renderer(&Image);
  uint32_t Sum = 0;
  for (int32_t I = 0; I < Renderer.FrameCount(); ++I) {
    const std::unique_ptr<TBitmap> Screen = Renderer.RenderFrame(I);
    if (!Screen || Screen->Width() != Image.Width() || Screen->Height() != Image.Height())
      Fail("a rendering of another size");
    if (Screen->Height() > 0 && Screen->Width() > 0) Sum += Screen->RowAddress(Screen->Height() - 1)[3];
    Sum += static_cast<uint32_t>(Renderer.FrameDelay(I));
  }
  return Sum + static_cast<uint32_t>(Renderer.LoopCount());
}

// The saved bytes, or none when the model holds an index beyond its table.
bool Save(TGIFImage& Image, std::vector<uint8_t>& Bytes) {
  TMemoryStream Stream;
  try {
    Image.SaveToStream(Stream);
  } catch (const GIFException& E) {
    if (E.Message() != msg::kColorNotInTable) Fail("saving failed", E.Message());
    return false;
  }
  Bytes.assign(Stream.Memory(), Stream.Memory() + Stream.Size());
  return true;
}

// Whether an extension of the model has no data sub-block at all (the
// format allows it, and the writer writes an empty comment so): giflib 5.2
// then takes the next block's first byte for a sub-block's length and
// fails, so such a file is no test of what we saved.
bool HasExtensionWithoutData(TGIFImage& Image) {
  for (int I = 0; I < Image.Images()->Count(); ++I) {
    TGIFExtensionList* List = Image.Images()->FrameAt(I)->Extensions();
    for (int E = 0; E < List->Count(); ++E) {
      TMemoryStream Bytes;
      List->ExtensionAt(E)->SaveToStream(Bytes);
      if (Bytes.Size() == 3) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TGIFImage Image;
  std::vector<std::string> Warnings;
  if (!Load(Image, Data, Size, Warnings)) return 0;
  CheckModel(Image);
  volatile uint32_t Sink = Render(Image);
  static_cast<void>(Sink);

  std::vector<uint8_t> Saved;
  if (!Save(Image, Saved)) return 0;
  if (!HasExtensionWithoutData(Image)) {
    const readback::TGifStructure Giflib = readback::ReadGifStructure(Saved);
    if (!Giflib.Problem.empty()) Fail("giflib cannot read what was saved", Giflib.Problem);
  }

  TGIFImage Again;
  std::vector<std::string> AgainWarnings;
  if (!Load(Again, Saved.data(), Saved.size(), AgainWarnings)) Fail("what was saved does not load");
  // The writer lets a frame drawn with the global table use any index
  // below the widest table of the image, a second graphic control
  // extension stays where it was, and so does an image beyond the screen;
  // nothing else may complain.
  for (const std::string& W : AgainWarnings)
    if (W != msg::kMultipleGCE && W != msg::kIndexBeyondTable && W != msg::kImageExceedsScreen)
      Fail("what was saved loads with a warning", W);
  std::vector<uint8_t> SavedAgain;
  if (!Save(Again, SavedAgain) || SavedAgain != Saved) Fail("what was saved saves again to other bytes");
  return 0;
}
