// henkan-convert -j: several inputs converted at once, their lines printed
// as if they had been converted one after another.
#pragma once

#include <algorithm>
#include <atomic>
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
  // Other's lines after these, in their order.
  void Append(const TInputLog& Other) { FChunks.insert(FChunks.end(), Other.FChunks.begin(), Other.FChunks.end()); }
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

// Processors a run's workers have left idle, for the conversions still
// running: a worker that finds no input left gives its processor here (and
// a run of fewer inputs than jobs starts with the rest here), and a
// conversion may take some to write the outputs of its picture side by
// side. The last files of a folder, or a single file, then use the whole
// machine rather than a processor each, and never more threads work than
// the run has jobs.
class TSpareProcessors {
 public:
  void Give(unsigned Count = 1) { FCount.fetch_add(Count, std::memory_order_relaxed); }
  // Up to Wanted processors, fewer or none when fewer are spare; each is
  // given back once its work is done.
  unsigned Take(unsigned Wanted) {
    unsigned Now = FCount.load(std::memory_order_relaxed);
    while (Now != 0) {
      const unsigned Taken = std::min(Now, Wanted);
      if (FCount.compare_exchange_weak(Now, Now - Taken, std::memory_order_relaxed)) return Taken;
    }
    return 0;
  }

 private:
  std::atomic<unsigned> FCount{0};
};

// Runs Task(K, Slot) for every K below Count: on the calling thread, as
// slot 0, and on Helpers more threads, slots 1 to Helpers, each taking the
// next K as soon as it is free, so that a short task leaves its thread to
// the next. Returns once every task is done; the first exception a task
// threw (by K) is rethrown then.
template <class FTask>
void RunSideBySide(size_t Count, unsigned Helpers, FTask&& Task) {
  std::atomic<size_t> Next{0};
  std::vector<std::exception_ptr> Failures(Count);
  const auto Work = [&](unsigned Slot) {
    for (size_t K; (K = Next.fetch_add(1)) < Count;) {
      try {
        Task(K, Slot);
      } catch (...) {
        Failures[K] = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> Threads;
    for (unsigned Slot = 1; Slot <= Helpers; ++Slot) Threads.emplace_back(Work, Slot);
    Work(0);
  }
  for (const std::exception_ptr& Failure : Failures)
    if (Failure) std::rethrow_exception(Failure);
}

// Runs Convert(I) for every I below Count on up to Jobs threads and hands
// each outcome to Deliver(I, Outcome) on the calling thread, in input order,
// as soon as it and every one before it are done. A worker takes the next
// input only once it is free, so at most Jobs inputs are in hand at a time;
// outcomes that wait for an earlier one hold only what Convert kept.
// With Jobs 1 everything runs on the calling thread, one input after the
// other. Spare, when given, receives the processors of Jobs that no input
// occupies: those beyond Count from the start, and each worker's once it
// finds no input left. An exception leaving Convert is rethrown from this
// call when its input's turn to be delivered comes, as the sequential run
// would have thrown it there.
template <class TOutcome, class FConvert, class FDeliver>
void RunInInputOrder(size_t Count, unsigned Jobs, FConvert&& Convert, FDeliver&& Deliver,
                     TSpareProcessors* Spare = nullptr) {
  const size_t Threads = std::min<size_t>(Jobs, Count);
  if (Spare && Jobs > Threads) Spare->Give(static_cast<unsigned>(Jobs - Threads));
  if (Jobs <= 1 || Count <= 1) {
    for (size_t I = 0; I < Count; ++I) {
      TOutcome Outcome = Convert(I);
      Deliver(I, Outcome);
    }
    if (Spare && Threads != 0) Spare->Give();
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
        if (Next == Count) {
          if (Spare) Spare->Give();
          return;
        }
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
