// A virtual X display and the program on it, for tests that drive the
// window as a user does: events sent from outside, pixels read back from
// the X server, the clipboard through xclip.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace henkan::test {

// X's modifier mask for Ctrl (ControlMask), without Xlib's header.
inline constexpr unsigned kControlMask = 1u << 2;

// Waits until Condition holds, checking every few milliseconds; false when
// Timeout passes first.
bool WaitFor(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout = std::chrono::seconds(15));

// A process of its own, ended (SIGTERM, then waited for) with the object.
class TChild {
 public:
  // Args[0] is the program; Environment replaces the environment; the
  // output goes to LogPath (or nowhere).
  TChild(const std::vector<std::string>& Args, const std::vector<std::string>& Environment,
         const std::string& WorkingFolder, const std::string& LogPath = "");
  ~TChild();
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  pid_t Pid() const { return FPid; }
  // Waits for it to end on its own; its exit code.
  int Wait();

 private:
  pid_t FPid = -1;
  bool FDone = false;
};

// Xvfb on a free display number, with a connection of the test's own.
class TVirtualDisplay {
 public:
  TVirtualDisplay();
  ~TVirtualDisplay();
  TVirtualDisplay(const TVirtualDisplay&) = delete;
  TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;

  // ":N", for DISPLAY.
  const std::string& Name() const { return FName; }
  // The environment a program on this display gets: its DISPLAY, the
  // toolkit's X11 platform, HOME, PATH and the sanitizers' options.
  std::vector<std::string> Environment(const std::string& Home) const;

  // The mapped top-level window whose title is Title; 0 when none.
  unsigned long FindWindow(const std::string& Title) const;
  // 0xRRGGBB of the pixel at (X, Y) of Window, as the server shows it.
  uint32_t Pixel(unsigned long Window, int X, int Y) const;
  // Gives Window the keyboard focus and sends it the key (an X keysym
  // name: "c", "v") pressed and released with Ctrl held.
  void SendControlKey(unsigned long Window, const std::string& Key) const;
  // Sends Window the key (a keysym name: "Return", "p") with the modifier
  // mask State (0: none).
  void SendKey(unsigned long Window, const std::string& Key, unsigned State = 0) const;
  // Types Text (lower-case letters, digits, "." and "_") into Window.
  void Type(unsigned long Window, const std::string& Text) const;
  // A left-button click at (X, Y) of Window.
  void Click(unsigned long Window, int X, int Y) const;
  // Drags the local file Path over (X, Y) of Window and drops it there, as
  // a file manager does (the XDND protocol, offering text/uri-list). True
  // when the window took the drop and said it was done.
  bool DropFile(unsigned long Window, int X, int Y, const std::string& Path) const;

 private:
  std::string FName;
  pid_t FServer = -1;
  void* FDisplay = nullptr;
};

}  // namespace henkan::test
