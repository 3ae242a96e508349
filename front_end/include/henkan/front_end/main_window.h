// The conversion test window: pick one of the two test bitmaps, and convert
// it to JPEG, GIF or PNG beside the executable at the press of a button.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <henkan/front_end/actions.h>
#include <henkan/platform/qt/application.h>
#include <henkan/platform/qt/controls.h>
#include <henkan/platform/qt/timer.h>

namespace henkan {
class TInputPicture;
}

namespace henkan {

class TForm1 : public TForm {
 public:
  TForm1();
  ~TForm1() override;
  std::string ClassName() const override { return "TForm1"; }

  // The controls of the form resource; the form owns them.
  TRadioGroup* RadioGroup1 = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TImage* Image1 = nullptr;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);  // JPEG
  void Button2Click(TObject* Sender);  // GIF
  void Button3Click(TObject* Sender);  // PNG
  // A radio item clicked: the test bitmaps are the input again.
  void RadioGroup1Click(TObject* Sender);

  // A picture file (BMP, PNG, JPEG or GIF, told by its content) becomes
  // the input of the buttons in place of the radio choice, and the preview
  // shows it (an animation plays). A file that cannot be opened raises,
  // leaving the input and the preview as they were.
  void OpenPicture(const std::string& Path);
  // Ctrl+O: the file dialog, filtered by the picture registry's extensions.
  void OpenPictureDialog(TObject* Sender);
  // Ctrl+C: the preview's picture onto the clipboard.
  void CopyPicture(TObject* Sender);
  // Ctrl+V: the clipboard's picture becomes the input, named "clipboard".
  void PastePicture(TObject* Sender);
  // The picture the buttons convert instead of the radio choice; none
  // while the choice holds.
  const TInputPicture* OpenedPicture() const { return FOpened.get(); }
  const std::string& OpenedName() const { return FOpenedName; }
  // The timer that moves the preview's animation on.
  TTimer& AnimationTimer() { return FAnimationTimer; }

 protected:
  TNotifyEvent MethodAddress(const std::string& Name) override;
  void Loaded() override;

 private:
  // One button's action: load the chosen bitmap, show it, and save it in
  // Format under the output name with the format's extension.
  void ConvertChosenBitmap(const TActionFormat& Format);
  void ConvertOpenedPicture(const TActionFormat& Format);
  void UseOpenedPicture(std::unique_ptr<TInputPicture> Picture, const std::string& Name);
  void AnimationTimerTick(TObject* Sender);
  void ScheduleNextFrame();

  std::unique_ptr<TInputPicture> FOpened;
  std::string FOpenedName;
  TTimer FAnimationTimer;
  std::chrono::steady_clock::time_point FAnimationClock;
};

// The Ctrl+O dialog's filter: every registered extension, then each format.
std::vector<TFileFilter> PictureFileFilters();

// The one window, created by the start-up sequence.
extern TForm1* Form1;

}  // namespace henkan
