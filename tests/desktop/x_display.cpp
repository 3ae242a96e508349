/*
 * Starts a private Xvfb server, runs programs on it and drives their windows with synthetic Xlib
 * events. The TVirtualDisplay constructor must finish first: it learns the display number through
 * a pipe and opens the connection that the window methods share. Environment then supplies the
 * variables for a TChild, and FindWindow, usually polled through WaitFor, yields the window id
 * that Pixel, Type, Click and DropFile take. Requests queue in Xlib's buffer, so the senders end
 * with XFlush. Both classes own a process, which their destructors terminate and reap.
 */
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace henkan::test {

namespace {

Display* Dpy(void* D) { return static_cast<Display*>(D); }

// Windows come and go while the test looks at them (a program ending, a
// toolkit's passing windows): a request on one that has gone fails, and
// the test reads that as not found instead of ending the process, as
// Xlib's default handler would.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The pointers refer into Strings, which must outlive the result unchanged. The closing null is
// the end mark that exec expects, so two strings give three pointers.
std::vector<char*> CStrings(const std::vector<std::string>& Strings) {
  std::vector<char*> Pointers;
  for (const std::string& S : Strings) Pointers.push_back(const_cast<char*>(S.c_str()));
  Pointers.push_back(nullptr);
  return Pointers;
}

// Gives an empty title when the property is missing, has another type or the window has gone.
std::string WindowTitle(Display* D, Window W) {
  const Atom NetName = XInternAtom(D, "_NET_WM_NAME", False);
  const Atom Utf8 = XInternAtom(D, "UTF8_STRING", False);
  Atom Type = None;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  std::string Title;
  // The length counts 32-bit units, so 1024 reads at most 4096 bytes of title.
  if (XGetWindowProperty(D, W, NetName, 0, 1024, False, Utf8, &Type, &Format, &Count, &After, &Data) == Success &&
      Data != nullptr) {
    Title.assign(reinterpret_cast<const char*>(Data), Count);
  }
  // Xlib allocates Data for the caller, and may do so even when Count is 0.
  if (Data != nullptr) XFree(Data);
  return Title;
}

}  // namespace

// The condition is tested before the clock, so it runs at least once even with a zero Timeout. A
// slow condition is not interrupted and can overrun the limit.
bool WaitFor(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
  const auto End = std::chrono::steady_clock::now() + Timeout;
  while (!Condition()) {
    if (std::chrono::steady_clock::now() > End) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TChild::TChild(const std::vector<std::string>& Args, const std::vector<std::string>& Environment,
               const std::string& WorkingFolder, const std::string& LogPath) {
  // Built before the fork, so that the child has nothing left to allocate for its arguments.
  std::vector<char*> Argv = CStrings(Args);
  std::vector<char*> Envp = CStrings(Environment);
  FPid = ::fork();
  if (FPid < 0) throw std::runtime_error("fork failed");
  // The child never leaves this branch: it becomes the program or ends with _exit, which skips the
  // exit handlers and stdio buffers copied from the parent.
  if (FPid == 0) {
    // Opened before chdir, so a relative LogPath counts from the parent's folder. Output and
    // errors share this one descriptor's offset and do not overwrite each other.
    const int Out = ::open(LogPath.empty() ? "/dev/null" : LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int In = ::open("/dev/null", O_RDONLY);
    if (Out >= 0) {
      ::dup2(Out, STDOUT_FILENO);
      ::dup2(Out, STDERR_FILENO);
    }
    if (In >= 0) ::dup2(In, STDIN_FILENO);
    // Exit code 126 marks a folder that cannot be entered, 127 a program that cannot be started.
    // execve takes Argv[0] as a path; when that fails, execvpe searches PATH for it.
    if (!WorkingFolder.empty() && ::chdir(WorkingFolder.c_str()) != 0) ::_exit(126);
    ::execve(Argv[0], Argv.data(), Envp.data());
    ::execvpe(Argv[0], Argv.data(), Envp.data());
    ::_exit(127);
  }
}

// A signal that interrupts waitpid restarts it. A child killed by a signal reports 128 plus its
// number, so SIGTERM (15) gives 143.
int TChild::Wait() {
  int ChildStatus = 0;
  while (::waitpid(FPid, &ChildStatus, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the process id may be reused, so the destructor must not signal it.
  FDone = true;
  return WIFEXITED(ChildStatus) ? WEXITSTATUS(ChildStatus) : 128 + WTERMSIG(ChildStatus);
}

TChild::~TChild() {
  if (FPid <= 0 || FDone) return;
  ::kill(FPid, SIGTERM);
  Wait();
}

TVirtualDisplay::TVirtualDisplay() {
  int Pipe[2];
  if (::pipe(Pipe) != 0) throw std::runtime_error("pipe failed");
  FServer = ::fork();
  if (FServer < 0) throw std::runtime_error("fork failed");
  if (FServer == 0) {
    ::close(Pipe[0]);
    const int Null = ::open("/dev/null", O_RDWR);
    ::dup2(Null, STDIN_FILENO);
    ::dup2(Null, STDOUT_FILENO);
    ::dup2(Null, STDERR_FILENO);
    // A descriptor from pipe stays open across exec, so the server can be told its number and
    // write to it.
    const std::string Fd = std::to_string(Pipe[1]);
    // 96 dots per inch: the window at its design size.
    ::execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", "640x480x24", "-dpi", "96", "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(Pipe[1]);
  // The server writes its display number once it accepts connections.
  std::string Number;
  // The parent has closed its own write end, so a server that dies early shows as end of file
  // (read gives 0) and ends the loop before the 20 seconds are up.
  pollfd Wait{Pipe[0], POLLIN, 0};
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The number may arrive in pieces, such as "9" and then "9\n"; the newline tells that it is
  // complete, and FName becomes ":99".
  while (Number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < End) {
    // Polling in slices of 100 ms lets the loop look at its deadline while the server is silent.
    if (::poll(&Wait, 1, 100) <= 0) continue;
    char Buffer[16];
    const ssize_t Read = ::read(Pipe[0], Buffer, sizeof Buffer);
    if (Read <= 0) break;
    Number.append(Buffer, static_cast<size_t>(Read));
  }
  ::close(Pipe[0]);
  if (Number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb did not start (is it installed?)");
  Number.resize(Number.find('\n'));
  FName = std::string(":").append(Number);
  // The handler holds for the whole process, not just for this connection.
  XSetErrorHandler(IgnoreXError);
  FDisplay = XOpenDisplay(FName.c_str());
  if (FDisplay == nullptr) throw std::runtime_error("cannot connect to " + FName);
}

TVirtualDisplay::~TVirtualDisplay() {
  // Closed while the server still runs: Xlib ends the process when it finds its connection broken.
  if (FDisplay != nullptr) XCloseDisplay(Dpy(FDisplay));
  if (FServer > 0) {
    ::kill(FServer, SIGTERM);
    int ChildStatus = 0;
    ::waitpid(FServer, &ChildStatus, 0);
  }
}

std::vector<std::string> TVirtualDisplay::Environment(const std::string& Home) const {
  std::vector<std::string> Env{"DISPLAY=" + FName, "QT_QPA_PLATFORM=xcb", "HOME=" + Home, "XDG_RUNTIME_DIR=" + Home,
                               "LANG=C.UTF-8"};
  for (char** E = environ; *E != nullptr; ++E) {
    const std::string Entry = *E;
    // rfind from position 0 is a prefix test, so "PATH=" does not match inside "LD_LIBRARY_PATH=".
    for (const char* Kept : {"PATH=", "LD_LIBRARY_PATH=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="})
      if (Entry.rfind(Kept, 0) == 0) Env.push_back(Entry);
  }
  return Env;
}

// Looks at the root's direct children alone, bottom of the stack first, so the lowest of several
// windows with the same title wins.
unsigned long TVirtualDisplay::FindWindow(const std::string& Title) const {
  Display* D = Dpy(FDisplay);
  Window Root = 0, Parent = 0, *Children = nullptr;
  unsigned int Count = 0;
  if (!XQueryTree(D, DefaultRootWindow(D), &Root, &Parent, &Children, &Count)) return 0;
  unsigned long Found = 0;
  for (unsigned int I = 0; I < Count && Found == 0; ++I) {
    XWindowAttributes Attributes;
    if (XGetWindowAttributes(D, Children[I], &Attributes) && Attributes.map_state == IsViewable &&
        WindowTitle(D, Children[I]) == Title)
      Found = Children[I];
  }
  if (Children != nullptr) XFree(Children);
  return Found;
}

uint32_t TVirtualDisplay::Pixel(unsigned long Window, int X, int Y) const {
  XImage* Image = XGetImage(Dpy(FDisplay), Window, X, Y, 1, 1, AllPlanes, ZPixmap);
  // Real pixels are masked to 24 bits below, so this value cannot be mistaken for a colour.
  if (Image == nullptr) return 0xFFFFFFFFu;
  const uint32_t Value = static_cast<uint32_t>(XGetPixel(Image, 0, 0)) & 0xFFFFFFu;
  XDestroyImage(Image);
  return Value;
}

// The server handles one connection's requests in order, so the focus has changed before the key
// is sent.
void TVirtualDisplay::SendControlKey(unsigned long Window, const std::string& Key) const {
  XSetInputFocus(Dpy(FDisplay), Window, RevertToParent, CurrentTime);
  SendKey(Window, Key, ControlMask);
}

// Letters and digits are their own keysym names, while punctuation needs a spelled-out name. The
// underscore also needs Shift, because a keycode names the key and not the character on it.
void TVirtualDisplay::Type(unsigned long Window, const std::string& Text) const {
  for (char C : Text) {
    if (C == '.') SendKey(Window, "period");
    else if (C == '_') SendKey(Window, "underscore", ShiftMask);
    else SendKey(Window, std::string(1, C));
  }
}

void TVirtualDisplay::SendKey(unsigned long Window, const std::string& Key, unsigned State) const {
  Display* D = Dpy(FDisplay);
  XKeyEvent Event{};
  Event.display = D;
  Event.window = Window;
  Event.root = DefaultRootWindow(D);
  Event.subwindow = None;
  Event.time = CurrentTime;
  Event.x = Event.y = Event.x_root = Event.y_root = 1;
  Event.same_screen = True;
  Event.state = State;
  // "a" and "A" give the same keycode; State has to carry the Shift that tells them apart.
  Event.keycode = XKeysymToKeycode(D, XStringToKeysym(Key.c_str()));
  for (int Type : {KeyPress, KeyRelease}) {
    Event.type = Type;
    // With propagation on, the event passes to an ancestor when no client has selected it on
    // Window.
    XSendEvent(D, Window, True, Type == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&Event));
  }
  XFlush(D);
}

void TVirtualDisplay::Click(unsigned long Window, int X, int Y) const {
  Display* D = Dpy(FDisplay);
  XButtonEvent Event{};
  Event.display = D;
  Event.window = Window;
  Event.root = DefaultRootWindow(D);
  Event.subwindow = None;
  Event.time = CurrentTime;
  Event.x = X;
  Event.y = Y;
  Event.same_screen = True;
  Event.button = Button1;
  Event.type = ButtonPress;
  XSendEvent(D, Window, True, ButtonPressMask, reinterpret_cast<XEvent*>(&Event));
  Event.type = ButtonRelease;
  // X's state field tells which buttons were down just before the event: none for the press, the
  // left one for the release.
  Event.state = Button1Mask;
  XSendEvent(D, Window, True, ButtonReleaseMask, reinterpret_cast<XEvent*>(&Event));
  XFlush(D);
}

namespace {

Atom AtomNamed(Display* D, const char* Name) { return XInternAtom(D, Name, False); }

// With an empty event mask the server delivers to the client that created Target, whatever events
// that client selected.
void SendClientMessage(Display* D, Window Target, Atom Type, const std::array<long, 5>& Data) {
  XClientMessageEvent Message{};
  Message.type = ClientMessage;
  Message.display = D;
  Message.window = Target;
  Message.message_type = Type;
  Message.format = 32;
  for (size_t I = 0; I < Data.size(); ++I) Message.data.l[I] = Data[I];
  XSendEvent(D, Target, False, NoEventMask, reinterpret_cast<XEvent*>(&Message));
  XFlush(D);
}

// Hands the dragged file's address to a program that asks for it.
void AnswerSelectionRequest(Display* D, const XSelectionRequestEvent& Request, Atom UriList, const std::string& Uris) {
  XSelectionEvent Reply{};
  Reply.type = SelectionNotify;
  Reply.display = D;
  Reply.requestor = Request.requestor;
  Reply.selection = Request.selection;
  Reply.target = Request.target;
  Reply.time = Request.time;
  // None tells the requestor that the conversion was refused, which is the answer for targets
  // other than UriList.
  Reply.property = None;
  if (Request.target == UriList) {
    // Older clients may name no property; by convention the target's name then serves. The
    // property must be written before the reply announces it.
    const Atom Property = Request.property != None ? Request.property : Request.target;
    XChangeProperty(D, Request.requestor, Property, UriList, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Uris.data()), static_cast<int>(Uris.size()));
    Reply.property = Property;
  }
  XSendEvent(D, Request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&Reply));
  XFlush(D);
}

}  // namespace

// Plays the source side of the protocol: announce, wait for the status, drop, serve the data, wait
// for the finish. Refusal, a finish without success and the 10-second limit all give false.
bool TVirtualDisplay::DropFile(unsigned long Target, int X, int Y, const std::string& Path) const {
  Display* D = Dpy(FDisplay);
  const Atom UriList = AtomNamed(D, "text/uri-list");
  const Atom Selection = AtomNamed(D, "XdndSelection");
  // Never mapped; it owns the selection, and its id in each message tells the target where to
  // reply.
  const Window Source = XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(D, Selection, Source, CurrentTime);
  int RootX = 0, RootY = 0;
  Window Child = 0;
  XTranslateCoordinates(D, Target, DefaultRootWindow(D), X, Y, &RootX, &RootY, &Child);
  const long Src = static_cast<long>(Source);
  // The top byte holds protocol version 5. The low bit stays clear, as the types fit in the three
  // slots that follow.
  SendClientMessage(D, Target, AtomNamed(D, "XdndEnter"), {Src, 5L << 24, static_cast<long>(UriList), 0, 0});
  // The position is in root coordinates with x in the high half: (100, 50) packs to 6553650.
  SendClientMessage(D, Target, AtomNamed(D, "XdndPosition"),
                    {Src, 0, long(RootX) << 16 | RootY, CurrentTime, static_cast<long>(AtomNamed(D, "XdndActionCopy"))});
  const std::string Uris = "file://" + Path + "\r\n";
  const Atom StatusMessage = AtomNamed(D, "XdndStatus"), Finished = AtomNamed(D, "XdndFinished");
  bool Dropped = false, Done = false;
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Done && std::chrono::steady_clock::now() < End) {
    // XNextEvent blocks on an empty queue and would overrun the deadline, so it is called just
    // when something is pending.
    if (XPending(D) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    XEvent Event;
    XNextEvent(D, &Event);
    // Answered in any phase, since a target may read the data before or after the drop.
    if (Event.type == SelectionRequest) AnswerSelectionRequest(D, Event.xselectionrequest, UriList, Uris);
    if (Event.type != ClientMessage || Event.xclient.window != Source) continue;
    if (Event.xclient.message_type == StatusMessage && !Dropped) {
      // Accepted: drop. Refused: leave, as a user lets go elsewhere.
      if ((Event.xclient.data.l[1] & 1) == 0) break;
      SendClientMessage(D, Target, AtomNamed(D, "XdndDrop"), {Src, 0, CurrentTime, 0, 0});
      Dropped = true;
    } else if (Event.xclient.message_type == Finished) {
      Done = (Event.xclient.data.l[1] & 1) != 0;
      break;
    }
  }
  // Covers both a refusal and a target that never answered.
  if (!Dropped) SendClientMessage(D, Target, AtomNamed(D, "XdndLeave"), {Src, 0, 0, 0, 0});
  XDestroyWindow(D, Source);
  XFlush(D);
  return Done;
}

}  // namespace henkan::test
