#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

// ---------------------------------------------------------------------------
// The runner: outcomes in input order, never more than Jobs inputs in hand.

struct TRunnerCase {
  size_t Count;
  unsigned Jobs;
};

class InInputOrder : public testing::TestWithParam<TRunnerCase> {};

TEST_P(InInputOrder, DeliversEveryInputOnceInOrderWithAtMostJobsInHand) {
  const size_t Count = GetParam().Count;
  const unsigned Jobs = GetParam().Jobs;
  std::atomic<int> InHand{0}, MostInHand{0};
  std::vector<std::atomic<int>> Converted(Count);
  std::vector<size_t> Delivered;
  RunInInputOrder<size_t>(
      Count, Jobs,
      [&](size_t I) {
        const int Now = ++InHand;
        for (int Most = MostInHand; Now > Most && !MostInHand.compare_exchange_weak(Most, Now);) {
        }
        // Early inputs take longest, so that later ones finish first.
        std::this_thread::sleep_for(std::chrono::milliseconds(Count - I));
        ++Converted[I];
        --InHand;
        return I * 10;
      },
      [&](size_t I, size_t& Outcome) {
        EXPECT_EQ(Outcome, I * 10);
        Delivered.push_back(I);
      });
  std::vector<size_t> Expected(Count);
  for (size_t I = 0; I < Count; ++I) Expected[I] = I;
  EXPECT_EQ(Delivered, Expected);
  for (size_t I = 0; I < Count; ++I) EXPECT_EQ(Converted[I], 1) << I;
  EXPECT_LE(MostInHand, static_cast<int>(std::max(1u, Jobs)));
}

INSTANTIATE_TEST_SUITE_P(Counts, InInputOrder,
                         testing::Values(TRunnerCase{0, 4}, TRunnerCase{1, 4}, TRunnerCase{9, 1}, TRunnerCase{9, 2},
                                         TRunnerCase{9, 4}, TRunnerCase{3, 64}),
                         [](const testing::TestParamInfo<TRunnerCase>& Info) {
                           return std::to_string(Info.param.Count) + "Inputs" + std::to_string(Info.param.Jobs) +
                                  "Jobs";
                         });

TEST(InInputOrderFailure, ComesOutAtItsInputsTurnAfterTheOnesBefore) {
  for (unsigned Jobs : {1u, 4u}) {
    std::vector<size_t> Delivered;
    EXPECT_THROW(RunInInputOrder<size_t>(
                     8, Jobs,
                     [](size_t I) {
                       if (I == 3) throw std::runtime_error("input 3");
                       return I;
                     },
                     [&](size_t I, size_t&) { Delivered.push_back(I); }),
                 std::runtime_error);
    EXPECT_EQ(Delivered, (std::vector<size_t>{0, 1, 2})) << Jobs;
  }
}

// Every processor of the run ends up spare: those no input needed from
// the start, then each worker's as it runs out of inputs.
TEST(SpareProcessors, EveryJobIsGivenBackOnceItsWorkerIsIdle) {
  for (const TRunnerCase Case : {TRunnerCase{9, 4}, TRunnerCase{3, 8}, TRunnerCase{1, 5}, TRunnerCase{0, 3}}) {
    TSpareProcessors Spare;
    RunInInputOrder<size_t>(
        Case.Count, Case.Jobs, [](size_t I) { return I; }, [](size_t, size_t&) {}, &Spare);
    EXPECT_EQ(Spare.Take(1000), Case.Jobs) << Case.Count << " inputs, " << Case.Jobs << " jobs";
    EXPECT_EQ(Spare.Take(1), 0u);
  }
}

TEST(SpareProcessors, TakeNoMoreThanThereAre) {
  TSpareProcessors Spare;
  Spare.Give(3);
  EXPECT_EQ(Spare.Take(2), 2u);
  EXPECT_EQ(Spare.Take(2), 1u);
  EXPECT_EQ(Spare.Take(2), 0u);
}

TEST(SideBySide, RunsEveryTaskOnceOnAtMostItsThreads) {
  for (const unsigned Helpers : {0u, 1u, 2u, 5u}) {
    constexpr size_t kTasks = 7;
    std::vector<std::atomic<int>> Runs(kTasks);
    std::atomic<int> Running{0}, MostRunning{0};
    std::atomic<unsigned> HighestSlot{0};
    RunSideBySide(kTasks, Helpers, [&](size_t K, unsigned Slot) {
      const int Now = ++Running;
      for (int Most = MostRunning; Now > Most && !MostRunning.compare_exchange_weak(Most, Now);) {
      }
      for (unsigned High = HighestSlot; Slot > High && !HighestSlot.compare_exchange_weak(High, Slot);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ++Runs[K];
      --Running;
    });
    for (size_t K = 0; K < kTasks; ++K) EXPECT_EQ(Runs[K], 1) << K;
    EXPECT_LE(MostRunning, static_cast<int>(Helpers + 1));
    EXPECT_LE(HighestSlot, Helpers);
  }
}

TEST(SideBySide, RethrowsTheFirstFailureOnceAllAreDone) {
  std::atomic<int> Runs{0};
  try {
    RunSideBySide(6, 2, [&](size_t K, unsigned) {
      ++Runs;
      if (K == 2 || K == 4) throw std::runtime_error("task " + std::to_string(K));
    });
    FAIL() << "nothing was thrown";
  } catch (const std::runtime_error& E) {
    EXPECT_STREQ(E.what(), "task 2");
  }
  EXPECT_EQ(Runs, 6);
}

// ---------------------------------------------------------------------------
// henkan-convert over a mixed batch: every byte the same at one job and at
// several, apart from the milliseconds each line measures.

std::string Convert() { return test::BinDir() + "/henkan-convert"; }

using test::BuildBmp;

std::vector<uint8_t> Picture(int32_t Width, int32_t Height, uint16_t Bits) {
  return BuildBmp(test::TrueColorLayout(Width, Height, Bits, [](int32_t X, int32_t Y) {
    return static_cast<uint32_t>((X * 37 + Y * 11) & 0xFF) | static_cast<uint32_t>((X * Y) & 0xFF) << 8 |
           static_cast<uint32_t>((Y * 5) & 0xFF) << 16 | static_cast<uint32_t>((X * 3 + 40) & 0xFF) << 24;
  }));
}

// The inputs: pictures that convert, ones that fail to load, one with
// nothing to load, ones that load with warnings, the same name twice.
std::vector<std::string> MixedBatch(const test::TTempDir& Dir) {
  std::vector<std::string> Files;
  auto Add = [&](const std::string& Name, const std::vector<uint8_t>& Bytes) {
    test::WriteFileBytes(Dir.File(Name), Bytes);
    Files.push_back(Dir.File(Name));
  };
  Add("wide.bmp", Picture(300, 40, 24));
  Add("bad.bmp", {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  Add("alpha.bmp", Picture(64, 64, 32));
  Files.push_back(Dir.File("missing.bmp"));
  std::vector<uint8_t> Short = Picture(50, 30, 24);
  Short.resize(Short.size() / 2);
  Add("short.bmp", Short);
  Add("empty.bmp", {});
  Add("clear.bmp", BuildBmp(test::TrueColorLayout(3, 3, 32, [](int32_t, int32_t) { return 0x00C08040u; })));
  Files.push_back(Dir.File("bad.bmp"));
  Files.push_back(test::BinDir() + "/502_32bit.bmp");
  Add("tall.bmp", Picture(20, 500, 32));
  Files.push_back(Dir.Path());
  return Files;
}

struct TBatchRun {
  int Code = -1;
  std::string Out, Err, Both;
  std::string Folder;
};

TBatchRun RunBatch(const std::vector<std::string>& Inputs, const std::string& Jobs, const std::string& Folder) {
  std::vector<std::string> Args = {Convert(),  "-j",      Jobs, "-f", "all", "--report", "--info",
                                   "--html",   Folder + "/page.html", "-o", Folder};
  Args.insert(Args.end(), Inputs.begin(), Inputs.end());
  TBatchRun Run;
  Run.Folder = Folder;
  Run.Code = test::RunCommand(Args, &Run.Out, &Run.Err);
  // Once more with both streams into one, for the order the lines of the
  // two streams come in.
  std::string Line;
  for (const std::string& A : Args) Line += "'" + A + "' ";
  test::RunCommand({"sh", "-c", Line + "2>&1"}, &Run.Both);
  return Run;
}

// Text with the digits and points right after each Marker turned into "-".
std::string MaskNumbersAfter(const std::string& Text, const std::string& Marker) {
  std::string Out;
  size_t At = 0;
  for (size_t Found; (Found = Text.find(Marker, At)) != std::string::npos;) {
    const size_t From = Found + Marker.size();
    Out.append(Text, At, From - At);
    Out += '-';
    At = Text.find_first_not_of("0123456789.", From);
    if (At == std::string::npos) return Out;
  }
  Out.append(Text, At, std::string::npos);
  return Out;
}

// The text with the milliseconds taken out (the last field of an output
// line, ms= of a report line, the time cell of the page's table) and the
// output folder named OUT.
std::string WithoutTimes(std::string Text, const std::string& Folder) {
  for (size_t At; (At = Text.find(Folder)) != std::string::npos;) Text.replace(At, Folder.size(), "OUT");
  for (const std::string Format : {"jpeg", "gif", "png"}) {
    // OUT/Changed_<name><extension>\t<format>\t<bytes>\t<ms>: the bytes
    // are masked too, which the files themselves are compared for.
    std::string Field = "\t";
    Field.append(Format).append("\t");
    Text = MaskNumbersAfter(MaskNumbersAfter(Text, Field), Field + "-\t");
  }
  // The page's time cell: <td data-label="... (ms)"><span>ms</span></td>.
  return MaskNumbersAfter(MaskNumbersAfter(Text, "ms="), "(ms)\"><span>");
}

std::string FileText(const std::string& Path) {
  const std::vector<uint8_t> Bytes = test::ReadFileBytes(Path);
  return std::string(Bytes.begin(), Bytes.end());
}

// At four jobs the last inputs write their outputs side by side on the
// processors the others left; at 32 every input does.
class ConvertJobs : public testing::TestWithParam<const char*> {};

TEST_P(ConvertJobs, PrintAndWriteTheSameAsOneJob) {
  test::TTempDir Inputs, One, Four;
  const std::vector<std::string> Files = MixedBatch(Inputs);
  const TBatchRun A = RunBatch(Files, "1", One.Path()), B = RunBatch(Files, GetParam(), Four.Path());
  EXPECT_EQ(A.Code, 1);
  EXPECT_EQ(B.Code, A.Code);
  EXPECT_EQ(WithoutTimes(B.Out, B.Folder), WithoutTimes(A.Out, A.Folder));
  EXPECT_EQ(WithoutTimes(B.Both, B.Folder), WithoutTimes(A.Both, A.Folder));
  EXPECT_EQ(B.Err, A.Err);
  // Errors and warnings name their inputs in the order given.
  const size_t Bad = A.Err.find("bad.bmp"), Short = A.Err.find("short.bmp: warning"),
               Clear = A.Err.find("clear.bmp: warning"), Folder = A.Err.find(Inputs.Path() + ": not a regular file");
  ASSERT_NE(Bad, std::string::npos);
  ASSERT_NE(Folder, std::string::npos);
  EXPECT_LT(Bad, Short);
  EXPECT_LT(Short, Clear);
  EXPECT_LT(Clear, Folder);

  const std::vector<std::string> Written = test::FolderEntries(One.Path());
  ASSERT_EQ(Written, test::FolderEntries(Four.Path()));
  EXPECT_EQ(Written.size(), 6u * 3u + 1u);  // six pictures convert, and the page
  for (const std::string& Name : Written) {
    if (Name == "page.html") {
      EXPECT_EQ(WithoutTimes(FileText(Four.File(Name)), Four.Path()), WithoutTimes(FileText(One.File(Name)), One.Path()));
      continue;
    }
    EXPECT_EQ(test::ReadFileBytes(Four.File(Name)), test::ReadFileBytes(One.File(Name))) << Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, ConvertJobs, testing::Values("4", "32"),
                         [](const testing::TestParamInfo<const char*>& Info) { return std::string(Info.param); });

TEST(ConvertJobCount, TakesACountOfOneOrMore) {
  const std::string Input = test::BinDir() + "/503_24bit.bmp";
  for (const std::vector<std::string>& Jobs :
       {std::vector<std::string>{"-j", "0"}, {"-j", "x"}, {"-j", "-1"}, {"-j", ""}, {"-j", "2x"}, {"--jobs", "0"},
        {"-j0"}, {"-jx"}, {"-j"}}) {
    std::vector<std::string> Args = {Convert(), "--info"};
    Args.insert(Args.end(), Jobs.begin(), Jobs.end());
    if (Jobs.size() > 1 || Jobs[0] != "-j") Args.push_back(Input);
    std::string Out, Err;
    EXPECT_EQ(test::RunCommand(Args, &Out, &Err), 2) << Jobs.back();
    EXPECT_NE(Err.find("needs"), std::string::npos) << Err;
  }
  for (const std::vector<std::string>& Jobs :
       {std::vector<std::string>{"-j", "3"}, {"--jobs", "1"}, {"-j2"}, {"-j", "99999999"}}) {
    std::vector<std::string> Args = {Convert(), "--info"};
    Args.insert(Args.end(), Jobs.begin(), Jobs.end());
    Args.push_back(Input);
    Args.push_back(Input);
    std::string Out, Err;
    EXPECT_EQ(test::RunCommand(Args, &Out, &Err), 0) << Jobs.back() << Err;
    EXPECT_EQ(Out, "503_24bit.bmp\t128\t128\tpf24bit\tafDefined\tbmDIB\tbmp\t1\n"
                   "503_24bit.bmp\t128\t128\tpf24bit\tafDefined\tbmDIB\tbmp\t1\n");
  }
}

}  // namespace
}  // namespace henkan
