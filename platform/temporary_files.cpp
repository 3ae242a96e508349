#include <henkan/platform/temporary_files.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace henkan {

namespace {

// A slot is free, being filled by its saver, holding a name, or taken by
// the handler (then it stays so: the process is ending).
enum TSlotState : int { kFree, kFilling, kHeld, kRemoving };

struct TSlot {
  std::atomic<int> State{kFree};
  char Path[PATH_MAX]{};  // zero too: a constant initialisation must cover every byte
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free slots");

// More saves than this at once go unprotected rather than waiting.
constexpr int kSlots = 64;
// Initialised at compile time: the table then lies in zeroed memory that
// costs nothing until a save uses a slot. Initialised at start-up, as the
// compiler otherwise chose, it touched all 64 pages of it in every run of
// every program (65 page faults, a fifth of a millisecond each start).
constinit TSlot Slots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Only async-signal-safe calls: atomics, unlink, sigaction, raise.
void RemoveAndEnd(int Signal) {
  for (TSlot& Slot : Slots) {
    int Held = kHeld;
    if (Slot.State.compare_exchange_strong(Held, kRemoving, std::memory_order_acquire)) ::unlink(Slot.Path);
  }
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  ::sigaction(Signal, &Default, nullptr);
  // Blocked while this handler runs: delivered, now with the default
  // action, as soon as it returns.
  ::raise(Signal);
}

}  // namespace

int RegisterTemporaryFile(const char* Path) {
  const size_t Length = std::strlen(Path);
  if (Length >= PATH_MAX) return -1;
  for (int I = 0; I < kSlots; ++I) {
    int Free = kFree;
    if (!Slots[I].State.compare_exchange_strong(Free, kFilling, std::memory_order_acquire)) continue;
    std::memcpy(Slots[I].Path, Path, Length + 1);
    Slots[I].State.store(kHeld, std::memory_order_release);
    return I;
  }
  return -1;
}

void WithdrawTemporaryFile(int Slot) {
  if (Slot < 0 || Slot >= kSlots) return;
  // When the handler has taken the slot the process is ending; the slot is
  // left to it.
  int Held = kHeld;
  Slots[Slot].State.compare_exchange_strong(Held, kFree, std::memory_order_release);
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
