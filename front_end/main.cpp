// henkan: the conversion test window.
//
//   henkan                  opens the window
//   henkan FILE             opens the window with the picture FILE as the input
//   henkan --probe-display  exits with 0 when a display can be opened, else 1,
//                           printing nothing
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <henkan/front_end/actions.h>
#include <henkan/front_end/main_window.h>
#include <henkan/platform/temporary_files.h>

namespace {

constexpr const char kUsage[] =
    "usage: henkan [FILE]\n"
    "Opens the conversion test window; FILE (a BMP, PNG, JPEG or GIF picture) is then the buttons' input.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace henkan;
  if (argc > 1 && std::strcmp(argv[1], "--probe-display") == 0) return DisplayAvailable() ? 0 : 1;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s", kUsage);
    return 0;
  }
  // Without a display the toolkit would end the program with its own
  // diagnostics; one plain line says it better.
  if (!DisplayAvailable()) {
    std::fprintf(stderr, "henkan: no display can be opened\n");
    return 1;
  }

  // A file-size limit then fails the write ("ストリームへの書き込みエラー",
  // the earlier file kept) instead of killing the window without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // Closing the terminal or ^C during a save leaves no temporary file.
  RemoveTemporaryFilesOnSignals();
  TApplication App(argc, argv);
  try {
    Application->Initialize();
    // The toolkit has taken its own options out; what is left is ours.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0')) {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
    Application->SetMainFormOnTaskBar(true);
    Application->CreateForm(Form1);
    if (argc == 2) {
      // Shown first, so that a file that cannot be opened says so over it.
      Form1->Show();
      const std::string Path = argv[1];
      Application->Dispatch([&] { Form1->OpenPicture(Path); });
    }
    Application->Run();
  } catch (...) {
    // A failure before the message loop: shown like any other when the
    // toolkit is up to show it.
    if (Application->Initialized()) Application->ShowException(std::current_exception());
    else std::fprintf(stderr, "henkan: %s\n", ExceptionDisplayText(std::current_exception()).c_str());
    return 1;
  }
  return 0;
}
