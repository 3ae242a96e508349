#include <henkan/front_end/main_window.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <set>

#include <henkan/cli/input_checks.h>
#include <henkan/cli/input_picture.h>
#include <henkan/formats/picture_registry.h>
#include <henkan/front_end/actions.h>
#include <henkan/gif/gif_image.h>
#include "bitmap_folders.h"
#include "clipboard_pictures.h"
#include "form_resource.h"

namespace henkan {

TForm1* Form1 = nullptr;

namespace {

constexpr const char kCaption[] = "画像形式の変換テスト";
constexpr const char k24BitName[] = "503_24bit.bmp";
constexpr const char k32BitName[] = "502_32bit.bmp";
// The name a pasted picture's outputs take (Changed_clipboard.png).
constexpr const char kClipboardName[] = "clipboard";
constexpr const char kOpenDialogTitle[] = "画像を開く";
constexpr const char kAllPictures[] = "すべての画像";
constexpr const char kNoPictureOnClipboard[] = "クリップボードに画像がありません";
// An animation frame shorter than this is shown this long: a file of zero
// delays must not keep the window from its other events.
constexpr int64_t kShortestFrameMilliseconds = 20;

struct TPublishedMethod {
  const char* Name;
  void (TForm1::*Method)(TObject*);
};

// The handlers the form resource may name.
constexpr TPublishedMethod kPublishedMethods[] = {
    {"FormCreate", &TForm1::FormCreate},
    {"Button1Click", &TForm1::Button1Click},
    {"Button2Click", &TForm1::Button2Click},
    {"Button3Click", &TForm1::Button3Click},
    {"RadioGroup1Click", &TForm1::RadioGroup1Click},
};

// Read as henkan-convert reads its inputs by default.
TInputOptions WindowInputOptions() { return TInputOptions{true, TReadOptions{kDefaultMaxPixels}}; }

std::string FileNameOf(const std::string& Path) {
  const auto Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

}  // namespace

std::vector<TFileFilter> PictureFileFilters() {
  // The file systems here tell case apart: both spellings of each
  // extension are listed.
  std::vector<TFileFilter> Filters{{kAllPictures, {}}};
  std::set<std::string> Seen;
  for (const TFileFormat& Format : RegisteredFileFormats()) {
    std::string Lower = Format.Extension, Upper = Format.Extension;
    std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    std::transform(Upper.begin(), Upper.end(), Upper.begin(), [](unsigned char C) { return char(std::toupper(C)); });
    if (!Seen.insert(Lower).second) continue;
    const std::vector<std::string> Patterns{"*." + Lower, "*." + Upper};
    Filters.front().Patterns.insert(Filters.front().Patterns.end(), Patterns.begin(), Patterns.end());
    const auto Same = std::find_if(Filters.begin() + 1, Filters.end(),
                                   [&](const TFileFilter& F) { return F.Description == Format.Description; });
    if (Same != Filters.end()) Same->Patterns.insert(Same->Patterns.end(), Patterns.begin(), Patterns.end());
    else Filters.push_back({Format.Description, Patterns});
  }
  return Filters;
}

TForm1::TForm1() : TForm(Form1Resource()) {}

TForm1::~TForm1() {
  FAnimationTimer.SetEnabled(false);
  FAnimationTimer.OnTimer = nullptr;
}

TNotifyEvent TForm1::MethodAddress(const std::string& Name) {
  for (const TPublishedMethod& M : kPublishedMethods)
    if (Name == M.Name) return [this, Method = M.Method](TObject* Sender) { (this->*Method)(Sender); };
  return TForm::MethodAddress(Name);
}

void TForm1::Loaded() {
  RadioGroup1 = Component<TRadioGroup>("RadioGroup1");
  Button1 = Component<TButton>("Button1");
  Button2 = Component<TButton>("Button2");
  Button3 = Component<TButton>("Button3");
  Image1 = Component<TImage>("Image1");
  // The keys of desktop image viewers.
  AddShortCut("Ctrl+O", [this](TObject* Sender) { OpenPictureDialog(Sender); });
  AddShortCut("Ctrl+C", [this](TObject* Sender) { CopyPicture(Sender); });
  AddShortCut("Ctrl+V", [this](TObject* Sender) { PastePicture(Sender); });
  SetOnDropFiles([this](TObject*, const std::vector<std::string>& Paths) { OpenPicture(Paths.front()); });
  FAnimationTimer.OnTimer = [this](TObject* Sender) { AnimationTimerTick(Sender); };
}

void TForm1::FormCreate(TObject*) {
  SetCaption(kCaption);
  RadioGroup1->SetItemIndex(0);
}

// The formats are listed in the buttons' order.
void TForm1::Button1Click(TObject*) { ConvertChosenBitmap(ActionFormats()[0]); }
void TForm1::Button2Click(TObject*) { ConvertChosenBitmap(ActionFormats()[1]); }
void TForm1::Button3Click(TObject*) { ConvertChosenBitmap(ActionFormats()[2]); }

void TForm1::RadioGroup1Click(TObject*) {
  // The preview keeps the picture until a button loads a test bitmap.
  FOpened.reset();
  FOpenedName.clear();
}

void TForm1::ConvertChosenBitmap(const TActionFormat& Format) {
  if (FOpened) return ConvertOpenedPicture(Format);
  const std::string Name = RadioGroup1->ItemIndex() != 0 ? k32BitName : k24BitName;
  const std::string ExeFolder = ExtractFilePath(Application->ExeName());
  const TActionFolders Folders = FindActionFolders(ExeFolder, InstalledDataFolder(ExeFolder), Name,
                                                   UserOutputFolder(UserPicturesFolder()), FolderWritable);
  const std::string InputPath = Folders.Input + Name;
  // The 32-bit preset goes with exactly the second item; with two items and
  // one always selected this agrees with the choice of file above.
  const std::unique_ptr<TBitmap> Bitmap = LoadActionBitmap(InputPath, RadioGroup1->ItemIndex() == 1);
  // The preview shares the loaded raster and keeps it after the action.
  FAnimationTimer.SetEnabled(false);
  Image1->Picture()->Bitmap()->Assign(Bitmap.get());
  // Only the file-name part's extension changes: the folder may hold dots.
  Format.Encode(*Bitmap, ActionOutputPath(Folders.Output, Name, Format.Extension));
}

void TForm1::ConvertOpenedPicture(const TActionFormat& Format) {
  // The image the file shows first, as henkan-convert converts it; the
  // preview goes on showing the picture itself.
  const std::unique_ptr<TBitmap> Bitmap = FOpened->Frame(0);
  // The window shows nothing on success: what the readers read past stays
  // henkan-convert's to print.
  FOpened->TakeWarnings();
  const std::string ExeFolder = ExtractFilePath(Application->ExeName());
  const std::string Folder =
      OpenedPictureOutputFolder(ExeFolder, UserOutputFolder(UserPicturesFolder()), FolderWritable);
  Format.Encode(*Bitmap, ActionOutputPath(Folder, FOpenedName, Format.Extension));
}

void TForm1::OpenPicture(const std::string& Path) {
  TInputFile File = OpenInputFile(Path);
  if (!File.Stream) throw EInputRefused(Path + ": " + File.Problem);
  std::unique_ptr<TInputPicture> Picture;
  try {
    Picture = std::make_unique<TInputPicture>(*File.Stream, WindowInputOptions());
  } catch (const EInputRefused& E) {
    // Its own words do not name the file.
    throw EInputRefused(Path + ": " + E.Message());
  }
  UseOpenedPicture(std::move(Picture), FileNameOf(Path));
}

void TForm1::OpenPictureDialog(TObject*) {
  if (const std::optional<std::string> Path = PromptForFileName(kOpenDialogTitle, PictureFileFilters()))
    OpenPicture(*Path);
}

void TForm1::CopyPicture(TObject*) {
  TGraphic* Shown = Image1->Picture()->Graphic();
  if (Shown == nullptr || Shown->Empty()) return;
  Clipboard().SetAsData(PictureClipboardItems(*Shown));
}

void TForm1::PastePicture(TObject*) {
  TClipboard& Board = Clipboard();
  const std::vector<TClipboardFormat> Held = Board.Formats();
  for (const TClipboardFormat& Format : PasteFormats()) {
    if (std::find(Held.begin(), Held.end(), Format) == Held.end()) continue;
    const std::optional<TClipboardFormatClass> Class = FindClipboardFormat(Format);
    const std::optional<std::vector<uint8_t>> Data = Board.AsData(Format);
    if (!Class || !Data) continue;
    std::unique_ptr<TGraphic> Graphic = Class->Create();
    auto Picture = std::make_unique<TInputPicture>(
        std::move(Graphic), PictureFormatOfClipboardFormat(Format), WindowInputOptions(),
        [&](TGraphic& Into) { Into.LoadFromClipboardFormat(Format, *Data); });
    return UseOpenedPicture(std::move(Picture), kClipboardName);
  }
  throw EInvalidGraphic(kNoPictureOnClipboard);
}

void TForm1::UseOpenedPicture(std::unique_ptr<TInputPicture> Picture, const std::string& Name) {
  FAnimationTimer.SetEnabled(false);
  // The preview draws the picture through its own class.
  Image1->Picture()->SetGraphic(Picture->Graphic());
  FOpened = std::move(Picture);
  FOpenedName = Name;
  auto* Gif = dynamic_cast<TGIFImage*>(Image1->Picture()->Graphic());
  if (Gif == nullptr || FOpened->FrameCount() < 2) return;
  Gif->SetAnimate(true);
  FAnimationClock = std::chrono::steady_clock::now();
  ScheduleNextFrame();
}

void TForm1::AnimationTimerTick(TObject*) {
  // Held until the next frame is due: a tick that fails is not repeated.
  FAnimationTimer.SetEnabled(false);
  auto* Gif = dynamic_cast<TGIFImage*>(Image1->Picture()->Graphic());
  if (Gif == nullptr) return;
  // Whole milliseconds move the clock; the rest waits for the next tick.
  const auto Now = std::chrono::steady_clock::now();
  const auto Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Now - FAnimationClock);
  FAnimationClock += Elapsed;
  Gif->AdvanceAnimation(Elapsed.count());
  Image1->Invalidate();
  ScheduleNextFrame();
}

void TForm1::ScheduleNextFrame() {
  auto* Gif = dynamic_cast<TGIFImage*>(Image1->Picture()->Graphic());
  const int64_t Wait = Gif != nullptr ? Gif->TimeToNextFrame() : -1;
  if (Wait < 0) return FAnimationTimer.SetEnabled(false);
  FAnimationTimer.SetInterval(static_cast<int32_t>(std::clamp<int64_t>(Wait, kShortestFrameMilliseconds, std::numeric_limits<int32_t>::max())));
  FAnimationTimer.SetEnabled(true);
}

}  // namespace henkan
