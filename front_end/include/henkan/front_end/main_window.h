// The conversion test window: pick one of the two test bitmaps, and convert
// it to JPEG, GIF or PNG beside the executable at the press of a button.
#pragma once

#include <string>

#include <henkan/front_end/actions.h>
#include <henkan/platform/qt/application.h>
#include <henkan/platform/qt/controls.h>

namespace henkan {

class TForm1 : public TForm {
 public:
  TForm1();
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

 protected:
  TNotifyEvent MethodAddress(const std::string& Name) override;
  void Loaded() override;

 private:
  // One button's action: load the chosen bitmap, show it, and save it in
  // Format under the output name with the format's extension.
  void ConvertChosenBitmap(const TActionFormat& Format);
};

// The one window, created by the start-up sequence.
extern TForm1* Form1;

}  // namespace henkan
