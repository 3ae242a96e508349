#include <henkan/platform/temporary_files.h>

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>

namespace henkan {

namespace {

// A slot is free, being filled by its saver, named with its file being
// created, holding a created file, or taken by the handler (then it stays
// so: the process is ending).
enum TSlotState : int { kFree, kFilling, kOpening, kHeld, kRemoving };

struct TSlot {
  std::atomic<int> State{kFree};
  std::atomic<pid_t> Owner{0};  // the thread creating the file
  char Path[PATH_MAX]{};        // zero too: a constant initialisation must cover every byte
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free slots");
static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler needs lock-free slots");

// The slots come in blocks chained as saves need them, never freed: any
// number of saves at once is covered, whatever the processors or -j.
constexpr int kBlockSlots = 64;
struct TBlock {
  TSlot Slots[kBlockSlots];
  std::atomic<TBlock*> Next{nullptr};
};

// Initialised at compile time: the first block then lies in zeroed memory
// that costs nothing until a save uses a slot. Initialised at start-up, as
// the compiler otherwise chose, it touched all 64 pages of it in every run
// of every program (65 page faults, a fifth of a millisecond each start).
constinit TBlock FirstBlock;

// Set by the handler before it looks at the slots: a save that registers
// after it creates no file, and one whose file is being created is waited
// for, so that no file is created after the handler has passed.
std::atomic<bool> Ending{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

pid_t ThisThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

TSlot* SlotAt(int Index) {
  TBlock* Block = &FirstBlock;
  for (int Skip = Index / kBlockSlots; Skip > 0 && Block != nullptr; --Skip)
    Block = Block->Next.load(std::memory_order_acquire);
  return Block == nullptr ? nullptr : &Block->Slots[Index % kBlockSlots];
}

// Waits (a bounded time: the process must end) until another thread's
// file creation is done. Only async-signal-safe calls.
int SettledState(TSlot& Slot) {
  const timespec Pause{0, 1000000};
  int State = Slot.State.load();
  for (int Tries = 0; (State == kFilling || State == kOpening) && Tries < 2000; ++Tries) {
    if (Slot.Owner.load() == ThisThread()) break;  // interrupted in its own save: the open ran or never will
    ::nanosleep(&Pause, nullptr);
    State = Slot.State.load();
  }
  return State;
}

// Only async-signal-safe calls: atomics, syscall, nanosleep, unlink,
// sigaction, raise.
void RemoveAndEnd(int Signal) {
  Ending.store(true);
  for (TBlock* Block = &FirstBlock; Block != nullptr; Block = Block->Next.load()) {
    for (TSlot& Slot : Block->Slots) {
      int State = SettledState(Slot);
      if ((State == kHeld || State == kOpening) && Slot.State.compare_exchange_strong(State, kRemoving))
        ::unlink(Slot.Path);
    }
  }
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  ::sigaction(Signal, &Default, nullptr);
  // Blocked while this handler runs: delivered, now with the default
  // action, as soon as it returns.
  ::raise(Signal);
}

// Claims a free slot, chaining a new block when every one is taken.
int ClaimSlot() {
  int Base = 0;
  for (TBlock* Block = &FirstBlock;; Base += kBlockSlots) {
    for (int I = 0; I < kBlockSlots; ++I) {
      int Free = kFree;
      if (Block->Slots[I].State.compare_exchange_strong(Free, kFilling)) return Base + I;
    }
    TBlock* Next = Block->Next.load(std::memory_order_acquire);
    if (Next == nullptr) {
      auto Made = std::make_unique<TBlock>();
      if (Block->Next.compare_exchange_strong(Next, Made.get())) Next = Made.release();
    }
    Block = Next;
  }
}

}  // namespace

int RegisterTemporaryFile(const char* Path) {
  const size_t Length = std::strlen(Path);
  if (Length >= PATH_MAX) return -1;
  const int Index = ClaimSlot();
  TSlot& Slot = *SlotAt(Index);
  std::memcpy(Slot.Path, Path, Length + 1);
  Slot.Owner.store(ThisThread());
  Slot.State.store(kOpening);
  // The process is ending: this save must create nothing the handler would
  // miss. The handler ends the process soon.
  if (Ending.load()) {
    int Opening = kOpening;
    Slot.State.compare_exchange_strong(Opening, kFree);
    for (;;) ::pause();
  }
  return Index;
}

void TemporaryFileCreated(int Slot) {
  TSlot* At = Slot < 0 ? nullptr : SlotAt(Slot);
  if (At == nullptr) return;
  int Opening = kOpening;
  At->State.compare_exchange_strong(Opening, kHeld);
}

void WithdrawTemporaryFile(int Slot) {
  TSlot* At = Slot < 0 ? nullptr : SlotAt(Slot);
  if (At == nullptr) return;
  // When the handler has taken the slot the process is ending; the slot is
  // left to it.
  for (int State : {kHeld, kOpening})
    if (At->State.compare_exchange_strong(State, kFree)) return;
}

void RemoveTemporaryFilesOnSignals() {
  struct sigaction Handler {};
  Handler.sa_handler = RemoveAndEnd;
  // One cleanup at a time: the other four wait until the first has ended
  // the process.
  sigemptyset(&Handler.sa_mask);
  for (const int Signal : kSignals) sigaddset(&Handler.sa_mask, Signal);
  for (const int Signal : kSignals) {
    struct sigaction Earlier {};
    if (::sigaction(Signal, nullptr, &Earlier) == 0 && Earlier.sa_handler == SIG_IGN) continue;
    ::sigaction(Signal, &Handler, nullptr);
  }
}

}  // namespace henkan
