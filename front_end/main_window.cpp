#include <henkan/front_end/main_window.h>

#include <henkan/front_end/actions.h>
#include "bitmap_folders.h"
#include "form_resource.h"

namespace henkan {

TForm1* Form1 = nullptr;

namespace {

constexpr const char kCaption[] = "画像形式の変換テスト";
constexpr const char k24BitName[] = "503_24bit.bmp";
constexpr const char k32BitName[] = "502_32bit.bmp";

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
};

}  // namespace

TForm1::TForm1() : TForm(Form1Resource()) {}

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
}

void TForm1::FormCreate(TObject*) {
  SetCaption(kCaption);
  RadioGroup1->SetItemIndex(0);
}

// The formats are listed in the buttons' order.
void TForm1::Button1Click(TObject*) { ConvertChosenBitmap(ActionFormats()[0]); }
void TForm1::Button2Click(TObject*) { ConvertChosenBitmap(ActionFormats()[1]); }
void TForm1::Button3Click(TObject*) { ConvertChosenBitmap(ActionFormats()[2]); }

void TForm1::ConvertChosenBitmap(const TActionFormat& Format) {
  const std::string Name = RadioGroup1->ItemIndex() != 0 ? k32BitName : k24BitName;
  const std::string ExeFolder = ExtractFilePath(Application->ExeName());
  const TActionFolders Folders = FindActionFolders(ExeFolder, InstalledDataFolder(ExeFolder), Name,
                                                   UserOutputFolder(UserPicturesFolder()), FolderWritable);
  const std::string InputPath = Folders.Input + Name;
  // The 32-bit preset goes with exactly the second item; with two items and
  // one always selected this agrees with the choice of file above.
  const std::unique_ptr<TBitmap> Bitmap = LoadActionBitmap(InputPath, RadioGroup1->ItemIndex() == 1);
  // The preview shares the loaded raster and keeps it after the action.
  Image1->Picture()->Bitmap()->Assign(Bitmap.get());
  // Only the file-name part's extension changes: the folder may hold dots.
  Format.Encode(*Bitmap, ActionOutputPath(Folders.Output, Name, Format.Extension));
}

}  // namespace henkan
