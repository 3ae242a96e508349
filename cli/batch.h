// henkan-convert -j: several inputs converted at once, their lines printed
// as if they had been converted one after another.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace henkan {

// The lines one input printed, kept in the order they were printed so that
// a run with several workers can replay them exactly as a run with one
// prints them (stdout and stderr interleaved as they came, which matters
// when both go to the same terminal or file).
class TInputLog {
 public:
  void Out(std::string Text) { FChunks.push_back({false, std::move(Text)}); }
  void Err(std::string Text) { FChunks.push_back({true, std::move(Text)}); }
  // Writes everything out and flushes both streams.
  void Print() const {
    for (const TChunk& C : FChunks) std::fputs(C.Text.c_str(), C.ToStderr ? stderr : stdout);
    std::fflush(stdout);
    std::fflush(stderr);
  }

 private:
  struct TChunk {
    bool ToStderr;
    std::string Text;
  };
  std::vector<TChunk> FChunks;
};

// The number of processors this process may run on (its affinity mask,
// which taskset and container limits narrow), at least 1.
unsigned UsableProcessors();

// Runs Convert(I) for every I below Count on up to Jobs threads and hands
// each outcome to Deliver(I, Outcome) on the calling thread, in input order,
// as soon as it and every one before it are done. A worker takes the next
// input only once it is free, so at most Jobs inputs are in hand at a time;
// outcomes that wait for an earlier one hold only what Convert kept.
// With Jobs 1 everything runs on the calling thread, one input after the
// other. An exception leaving Convert is rethrown from this call when its
// input's turn to be delivered comes, as the sequential run would have
// thrown it there.
template <class TOutcome, class FConvert, class FDeliver>
void RunInInputOrder(size_t Count, unsigned Jobs, FConvert&& Convert, FDeliver&& Deliver) {
  if (Jobs <= 1 || Count <= 1) {
    for (size_t I = 0; I < Count; ++I) {
      TOutcome Outcome = Convert(I);
      Deliver(I, Outcome);
    }
    return;
  }
  struct TSlot {
    std::optional<TOutcome> Outcome;
    std::exception_ptr Failure;
    bool Done = false;
  };
  std::vector<TSlot> Slots(Count);
  std::mutex Lock;
  std::condition_variable Finished;
  size_t Next = 0;
  const auto Work = [&] {
    for (;;) {
      size_t I;
      {
        std::lock_guard Guard(Lock);
        if (Next == Count) return;
        I = Next++;
      }
      std::optional<TOutcome> Outcome;
      std::exception_ptr Failure;
      try {
        Outcome.emplace(Convert(I));
      } catch (...) {
        Failure = std::current_exception();
      }
      {
        std::lock_guard Guard(Lock);
        Slots[I].Outcome = std::move(Outcome);
        Slots[I].Failure = Failure;
        Slots[I].Done = true;
      }
      Finished.notify_all();
    }
  };
  std::vector<std::jthread> Workers;
  const size_t Threads = std::min<size_t>(Jobs, Count);
  for (size_t T = 0; T < Threads; ++T) Workers.emplace_back(Work);
  for (size_t I = 0; I < Count; ++I) {
    TSlot Slot;
    {
      std::unique_lock Guard(Lock);
      Finished.wait(Guard, [&] { return Slots[I].Done; });
      Slot = std::move(Slots[I]);
    }
    if (Slot.Failure) {
      // As the sequential run would, start no input after this one.
      {
        std::lock_guard Guard(Lock);
        Next = Count;
      }
      std::rethrow_exception(Slot.Failure);
    }
    Deliver(I, *Slot.Outcome);
  }
}

}  // namespace henkan
