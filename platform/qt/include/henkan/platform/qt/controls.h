// The window toolkit's forms and controls. The widgets behind them are the
// toolkit's own business: this header shows none of them, so code above the
// platform layer builds without the toolkit's headers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <henkan/platform/qt/form_description.h>
#include <henkan/raster/Graphics.h>

namespace henkan {

class TForm;

// What a control or window shows on the screen right now, as 0xAARRGGBB
// pixels, row by row from the top, in the screen's own pixels (more than
// the control's size where the toolkit scales windows up).
struct TSnapshot {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int32_t X, int32_t Y) const { return Pixels[static_cast<size_t>(Y) * static_cast<size_t>(Width) + static_cast<size_t>(X)]; }
};

// A named part of a form.
class TComponent : public TPersistent {
 public:
  std::string ClassName() const override { return "TComponent"; }
  const std::string& Name() const { return FName; }

 protected:
  explicit TComponent(std::string Name) : FName(std::move(Name)) {}

 private:
  std::string FName;
};

// A control on a form. Left, Top, Width and Height are screen pixels: the
// design values scaled to the screen's resolution.
class TControl : public TComponent {
 public:
  struct TImpl;
  ~TControl() override;
  std::string ClassName() const override { return "TControl"; }

  int32_t Left() const;
  int32_t Top() const;
  int32_t Width() const;
  int32_t Height() const;
  // The design tab position; -1 for a control the Tab key passes over.
  int32_t TabOrder() const { return FTabOrder; }
  TSnapshot Snapshot() const;
  // Asks for the control to be drawn again from the message loop.
  void Invalidate();

  TImpl& Impl() const { return *FImpl; }

 protected:
  TControl(const TComponentDescription& Description, std::unique_ptr<TImpl> Impl);

 private:
  std::unique_ptr<TImpl> FImpl;
  int32_t FTabOrder;
};

class TButton : public TControl {
 public:
  TButton(TForm& Owner, const TComponentDescription& Description);
  std::string ClassName() const override { return "TButton"; }

  std::string Caption() const;
  void SetCaption(const std::string& Value);
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent Handler) { FOnClick = std::move(Handler); }

  // Runs the click handler; a failure leaves as an exception.
  void Click();
  // What a mouse click on the button does: the toolkit's click, whose
  // failures go to the application's exception handler.
  void PerformClick();

 private:
  TNotifyEvent FOnClick;
};

class TRadioGroup : public TControl {
 public:
  TRadioGroup(TForm& Owner, const TComponentDescription& Description);
  std::string ClassName() const override { return "TRadioGroup"; }

  std::string Caption() const;
  const std::vector<std::string>& Items() const { return FItems; }
  // -1 when no item is selected.
  int32_t ItemIndex() const;
  // Selects item Value (the user's choice follows it); out of range
  // selects none.
  void SetItemIndex(int32_t Value);
  // What a mouse click on item Index does.
  void PerformItemClick(int32_t Index);
  // Runs when the user clicks an item, the one already selected too (not
  // when SetItemIndex selects one).
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent Handler) { FOnClick = std::move(Handler); }

 private:
  std::vector<std::string> FItems;
  TNotifyEvent FOnClick;
};

// The preview: shows its picture at natural size from its top-left corner,
// clipped to the control, over the form's colour.
class TImage : public TControl {
 public:
  TImage(TForm& Owner, const TComponentDescription& Description);
  ~TImage() override;
  std::string ClassName() const override { return "TImage"; }

  TPicture* Picture() const { return FPicture.get(); }

 private:
  std::unique_ptr<TPicture> FPicture;
};

// A window built from a form description. The form owns its controls.
class TForm : public TComponent {
 public:
  struct TImpl;
  explicit TForm(const TFormDescription& Resource);
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;
  std::string ClassName() const override { return "TForm"; }

  std::string Caption() const;
  void SetCaption(const std::string& Value);
  TColor Color() const { return FColor; }
  const TFontDescription& Font() const { return FFont; }
  // The family the window's text is drawn with: the font's own when it is
  // installed, else one that has Japanese glyphs.
  std::string FontFamily() const;
  TPosition Position() const { return FPosition; }
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  // The title-bar buttons the window manager is asked for, read back from
  // the window.
  TBorderIcons WindowButtons() const;
  int32_t Left() const;
  int32_t Top() const;
  int32_t ClientWidth() const;
  int32_t ClientHeight() const;
  // The screen's resolution the design sizes were scaled to.
  int32_t PixelsPerInch() const { return FPixelsPerInch; }
  // A design size in screen pixels.
  int32_t Scaled(int32_t DesignPixels) const;

  bool Visible() const;
  void Show();
  void Close();
  TSnapshot Snapshot() const;

  const std::vector<std::unique_ptr<TControl>>& Components() const { return FComponents; }
  TControl* FindComponent(const std::string& Name) const;
  // The controls in the order the Tab key visits them.
  std::vector<std::string> TabChain() const;

  // Runs Handler when the keys are pressed while the window is active:
  // Keys in the toolkit's portable form ("Ctrl+O"). Failures go to the
  // application's exception handler, as a button's do.
  void AddShortCut(const std::string& Keys, TNotifyEvent Handler);
  // Files dropped on the window, as local paths in the order dropped; the
  // window accepts drops of local files once a handler is set.
  using TDropFilesEvent = std::function<void(TObject* Sender, const std::vector<std::string>& Paths)>;
  void SetOnDropFiles(TDropFilesEvent Handler);
  const TDropFilesEvent& OnDropFiles() const { return FOnDropFiles; }

  // After construction: binds the resource's handler names to the form
  // class's methods and fields (Loaded), then runs OnCreate.
  void AfterConstruction();

  TImpl& Impl() const { return *FImpl; }

 protected:
  // The form class's handler for a name of its resource; empty when it has
  // none.
  virtual TNotifyEvent MethodAddress(const std::string& Name);
  // Runs once the controls exist and their handlers are bound: the place to
  // pick up the controls by name.
  virtual void Loaded() {}

  template <class T>
  T* Component(const std::string& Name) const;

 private:
  void BindEvents();
  void PlaceOnFirstShow();
  TNotifyEvent RequireMethod(const std::string& Name);
  [[noreturn]] static void ComponentMissing(const std::string& Name);

  TFormDescription FResource;
  std::unique_ptr<TImpl> FImpl;
  std::vector<std::unique_ptr<TControl>> FComponents;
  TColor FColor;
  TFontDescription FFont;
  TPosition FPosition;
  TBorderIcons FBorderIcons;
  int32_t FPixelsPerInch;
  TNotifyEvent FOnCreate;
  TDropFilesEvent FOnDropFiles;
};

// Whether the installed family Family itself, without stand-ins, has a
// glyph for every character of Text.
bool FontHasGlyphs(const std::string& Family, const std::string& Text);

template <class T>
T* TForm::Component(const std::string& Name) const {
  auto* Found = dynamic_cast<T*>(FindComponent(Name));
  if (Found == nullptr) ComponentMissing(Name);
  return Found;
}

}  // namespace henkan
