/*
 * The program's frame around the toolkit: one object holds the forms and the desktop clipboard,
 * runs the message loop and turns exceptions into message boxes. It is constructed first, then
 * Initialize starts the toolkit, forms are added and Run shows the first of them. Event handlers
 * pass through Dispatch, whose HandleException drops silent aborts and shows the innermost error
 * of any other chain. The free functions deal with file prompts, names, folders and the screen.
 */
#include <henkan/platform/qt/application.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <new>

#include <henkan/platform/exceptions.h>
#include <henkan/platform/platform_messages.h>
#include "qt_widgets.h"

namespace henkan {

TApplication* Application = nullptr;

namespace {

constexpr const char kUnknownException[] = "不明な例外が発生しました";

std::string RealExecutablePath(char** argv) {
  char Buffer[PATH_MAX];
  // readlink does not end the text with a null byte, so its length is used. When it fails, argv[0]
  // serves, which may be a relative path.
  const ssize_t Length = ::readlink("/proc/self/exe", Buffer, sizeof Buffer);
  if (Length > 0) return std::string(Buffer, static_cast<size_t>(Length));
  return argv != nullptr && argv[0] != nullptr ? argv[0] : "";
}

// The exception at the bottom of a chain of nested exceptions.
std::exception_ptr Innermost(std::exception_ptr Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const std::nested_exception& Nested) {
    // The inner pointer is null when nothing was being handled at the throw; this error is then
    // itself the innermost.
    if (Nested.nested_ptr()) return Innermost(Nested.nested_ptr());
  } catch (...) {
  }
  return Error;
}

std::string MessageOf(std::exception_ptr Error) {
  try {
    // Rethrowing is the way to learn the type behind the pointer. bad_alloc must stay above
    // std::exception, its base, or its own text would be shown.
    std::rethrow_exception(Error);
  } catch (const Exception& E) {
    return E.Message();
  } catch (const std::bad_alloc&) {
    // Out of memory outside the library's reach: as the library says it.
    return msg::kOutOfResources;
  } catch (const std::exception& E) {
    return E.what();
  } catch (...) {
    return kUnknownException;
  }
}

}  // namespace

struct TApplication::TImpl {
  // A reference, because the toolkit keeps using the caller's argument count for as long as it
  // lives.
  int& Argc;
  char** Argv;
  std::unique_ptr<QApplication> Toolkit;
  std::unique_ptr<TClipboard> Clipboard;
  TClipboard* PreviousClipboard = nullptr;
};

TApplication::TApplication(int& argc, char** argv)
    : FImpl(std::make_unique<TImpl>(TImpl{argc, argv, nullptr, nullptr, nullptr})), FExeName(RealExecutablePath(argv)) {
  Application = this;
}

TApplication::~TApplication() {
  // Forms hold widgets; they go while the toolkit still runs.
  FMainForm = nullptr;
  FForms.clear();
  // The previous clipboard is put back before this one is destroyed, and this one goes before the
  // toolkit it calls.
  if (FImpl->Clipboard) SetClipboard(FImpl->PreviousClipboard);
  FImpl->Clipboard.reset();
  FImpl->Toolkit.reset();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  // A second run would make a second toolkit object, which one process may not have, and would
  // record our own clipboard as the previous one.
  if (Initialized()) return;
  FImpl->Toolkit = std::make_unique<QApplication>(FImpl->Argc, FImpl->Argv);
  FImpl->Clipboard = MakeToolkitClipboard();
  FImpl->PreviousClipboard = SetClipboard(FImpl->Clipboard.get());
}

bool TApplication::Initialized() const { return FImpl->Toolkit != nullptr; }

void TApplication::AddForm(std::unique_ptr<TForm> Form) {
  // The first form added becomes the main one; its address is taken before the pointer is moved.
  if (FMainForm == nullptr) FMainForm = Form.get();
  FForms.push_back(std::move(Form));
}

void TApplication::Run() {
  if (!Initialized() || FMainForm == nullptr) return;
  FMainForm->Show();
  QApplication::exec();
}

void TApplication::ProcessMessages() {
  if (Initialized()) QCoreApplication::processEvents();
}

std::string TApplication::Title() const { return FTitle.empty() ? TitleFromExeName(FExeName) : FTitle; }

void TApplication::HandleException(std::exception_ptr Error) {
  if (!Error || IsSilentAbort(Error)) return;
  ShowException(Error);
}

void TApplication::ShowException(std::exception_ptr Error) {
  MessageBox({Title(), ExceptionDisplayText(Error), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}});
}

// Exceptions must not pass through the toolkit's event code, so a handler's failure ends here and
// the message loop goes on.
void TApplication::Dispatch(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

TMessageBoxDisplay TApplication::SetMessageBoxDisplay(TMessageBoxDisplay Display) {
  // After the swap Display holds the former function, which the caller can set again later. An
  // empty function brings back the toolkit's box.
  std::swap(FMessageBoxDisplay, Display);
  return Display;
}

void TApplication::MessageBox(const TMessageBox& Box) {
  if (FMessageBoxDisplay) FMessageBoxDisplay(Box);
  else ShowToolkitMessageBox(Box);
}

void TApplication::ShowToolkitMessageBox(const TMessageBox& Box) {
  // Both tables are indexed by enumerator value, so their order must follow TMsgDlgType and
  // TMsgDlgBtn.
  static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                                 QMessageBox::Information, QMessageBox::Question,
                                                 QMessageBox::NoIcon};
  static constexpr QMessageBox::StandardButton kButtons[] = {QMessageBox::Yes,   QMessageBox::No,
                                                             QMessageBox::Ok,    QMessageBox::Cancel,
                                                             QMessageBox::Abort, QMessageBox::Retry,
                                                             QMessageBox::Ignore};
  QMessageBox::StandardButtons Buttons;
  for (TMsgDlgBtn Button : Box.Buttons) Buttons |= kButtons[static_cast<int>(Button)];
  QWidget* Parent = QApplication::activeWindow();
  if (Parent == nullptr && Application != nullptr && Application->MainForm() != nullptr)
    Parent = Application->MainForm()->Impl().Window.get();
  QMessageBox Dialog(kIcons[static_cast<int>(Box.Icon)], ToQString(Box.Caption), ToQString(Box.Text), Buttons, Parent);
  Dialog.exec();
}

std::optional<std::string> PromptForFileName(const std::string& Title, const std::vector<TFileFilter>& Filters) {
  QStringList Parts;
  for (const TFileFilter& Filter : Filters) {
    QStringList Patterns;
    for (const std::string& Pattern : Filter.Patterns) Patterns << ToQString(Pattern);
    // A filter reads "Images (*.jpg *.gif)", and ";;" separates the filters in the dialog's
    // argument.
    Parts << ToQString(Filter.Description) + QStringLiteral(" (") + Patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  QWidget* Parent = QApplication::activeWindow();
  if (Parent == nullptr && Application != nullptr && Application->MainForm() != nullptr)
    Parent = Application->MainForm()->Impl().Window.get();
  const QString Chosen = QFileDialog::getOpenFileName(Parent, ToQString(Title), QString(), Parts.join(QStringLiteral(";;")));
  if (Chosen.isEmpty()) return std::nullopt;
  return FromQString(Chosen);
}

std::string ExceptionDisplayText(std::exception_ptr Error) { return DisplayMessage(MessageOf(Innermost(Error))); }

bool IsSilentAbort(std::exception_ptr Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const EAbort&) {
    return true;
  } catch (...) {
    return false;
  }
}

// "/opt/HENKAN.bin" gives "Henkan": the folder goes, then everything from the first dot, and the
// letters after the first are lowered. A name that starts with a dot gives an empty title.
std::string TitleFromExeName(const std::string& ExeName) {
  const auto Slash = ExeName.find_last_of('/');
  std::string Name = Slash == std::string::npos ? ExeName : ExeName.substr(Slash + 1);
  Name = Name.substr(0, Name.find('.'));
  const QString Text = ToQString(Name);
  if (Text.isEmpty()) return {};
  // The first character may be a surrogate pair; it stays as it is.
  const qsizetype First = Text.front().isHighSurrogate() && Text.size() > 1 ? 2 : 1;
  return FromQString(Text.left(First) + Text.mid(First).toLower());
}

std::string ExtractFilePath(const std::string& Path) {
  const auto Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

std::string UserPicturesFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString();
}

TRect ScreenWorkArea() {
  const QScreen* Screen = QGuiApplication::primaryScreen();
  if (Screen == nullptr) return {};
  const QRect Area = Screen->availableGeometry();
  // Right and bottom lie one past the last pixel; QRect's own right() would be one less.
  return {Area.left(), Area.top(), Area.left() + Area.width(), Area.top() + Area.height()};
}

bool DisplayAvailable() {
  const pid_t Child = ::fork();
  if (Child < 0) return false;
  if (Child == 0) {
    // The toolkit ends the process itself when it finds no display; the
    // parent only reads the outcome. Its complaints go nowhere.
    const int Null = ::open("/dev/null", O_WRONLY);
    if (Null >= 0) {
      ::dup2(Null, STDOUT_FILENO);
      ::dup2(Null, STDERR_FILENO);
    }
    int Argc = 1;
    char Name[] = "henkan";
    char* Argv[] = {Name, nullptr};
    // _exit then leaves without running the exit handlers or flushing the buffers that the child
    // copied from its parent.
    QGuiApplication Probe(Argc, Argv);
    ::_exit(QGuiApplication::primaryScreen() != nullptr ? 0 : 1);
  }
  int Status = 0;
  // A signal may interrupt the wait, so EINTR tries again.
  while (::waitpid(Child, &Status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A toolkit that aborts ends the child by a signal; WIFEXITED turns that into false as well.
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

}  // namespace henkan
