// The application object of the window toolkit: start-up, the forms, the
// message loop and the default display of failures.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <henkan/platform/qt/controls.h>

namespace henkan {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };

// A message box as the application asks for one.
struct TMessageBox {
  std::string Caption;
  std::string Text;
  TMsgDlgType Icon = TMsgDlgType::mtError;
  std::vector<TMsgDlgBtn> Buttons{TMsgDlgBtn::mbOK};
};

// Shows a message box and returns when it is closed.
using TMessageBoxDisplay = std::function<void(const TMessageBox&)>;

class TApplication {
 public:
  // The toolkit takes its own options out of the command line.
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Starts the window toolkit; every form is created after this.
  void Initialize();
  bool Initialized() const;

  // True: the main window owns the task-bar button. A top-level window of
  // this toolkit always owns its own entry, so the value is only recorded.
  bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool Value) { FMainFormOnTaskBar = Value; }

  // Creates a form of class T from its resource, runs its creation handler
  // and keeps it; the first form created becomes the main form.
  template <class T>
  void CreateForm(T*& Reference);
  TForm* MainForm() const { return FMainForm; }

  // Shows the main form and runs the message loop until it is closed.
  void Run();
  // Handles the events waiting now, then returns.
  void ProcessMessages();

  // The full path of the running executable.
  const std::string& ExeName() const { return FExeName; }
  // Points ExeName elsewhere: a test runs the actions in a folder of its
  // own this way.
  void SetExeName(std::string Value) { FExeName = std::move(Value); }
  // The executable's file name up to its first ".", every letter after the
  // first in lower case, unless a title was set.
  std::string Title() const;
  void SetTitle(std::string Value) { FTitle = std::move(Value); }

  // The default exception handler: the exception's message in a message
  // box with the application's title; the silent abort shows nothing.
  void HandleException(std::exception_ptr Error);
  void ShowException(std::exception_ptr Error);
  // Runs an event handler as the message dispatch does: a failure goes to
  // HandleException and the window stays usable.
  void Dispatch(const std::function<void()>& Handler);

  // Replaces how message boxes are shown (the toolkit's own dialog by
  // default); returns the display that was in place. Tests record them.
  TMessageBoxDisplay SetMessageBoxDisplay(TMessageBoxDisplay Display);
  void MessageBox(const TMessageBox& Box);

 private:
  void AddForm(std::unique_ptr<TForm> Form);
  static void ShowToolkitMessageBox(const TMessageBox& Box);

  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::vector<std::unique_ptr<TForm>> FForms;
  TForm* FMainForm = nullptr;
  std::string FExeName;
  std::string FTitle;
  bool FMainFormOnTaskBar = false;
  TMessageBoxDisplay FMessageBoxDisplay;
};

// The one application object, set while a TApplication exists.
extern TApplication* Application;

// A form of class T, built and created as CreateForm does, but owned by the
// caller.
template <class T>
std::unique_ptr<T> CreateFormInstance() {
  auto Form = std::make_unique<T>();
  Form->AfterConstruction();
  return Form;
}

template <class T>
void TApplication::CreateForm(T*& Reference) {
  if (!Initialized()) Initialize();
  auto Form = CreateFormInstance<T>();
  Reference = Form.get();
  AddForm(std::move(Form));
}

// A line of the file dialog's filter: a description and the file-name
// patterns it stands for ("*.png").
struct TFileFilter {
  std::string Description;
  std::vector<std::string> Patterns;
};

// The toolkit's dialog for choosing a file to open, over the main form;
// none when it is cancelled.
std::optional<std::string> PromptForFileName(const std::string& Title, const std::vector<TFileFilter>& Filters);

// The message text the default exception handler shows for an exception:
// that of the innermost one of a chain, with the "." rule applied.
std::string ExceptionDisplayText(std::exception_ptr Error);
// True when the exception is the silent abort.
bool IsSilentAbort(std::exception_ptr Error);

// The title rule for an executable path.
std::string TitleFromExeName(const std::string& ExeName);

// The folder part of a path: everything up to and including its last "/".
std::string ExtractFilePath(const std::string& Path);

// The part of the primary screen windows may use (without task bars).
TRect ScreenWorkArea();

// The user's pictures folder as the desktop names it (XDG_PICTURES_DIR,
// else ~/Pictures), without a trailing "/".
std::string UserPicturesFolder();

// Whether the window toolkit can open a display, found out in a child
// process so that a failure cannot end this one; prints nothing.
bool DisplayAvailable();

}  // namespace henkan
