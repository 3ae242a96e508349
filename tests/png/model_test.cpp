// The image object and its chunk list: defaults, blank creation, the
// placement rules of Add, the class registry and copying.
#include <gtest/gtest.h>

#include <cstring>

#include <henkan/formats/picture_registry.h>
#include <henkan/png/png_image.h>
#include "png/png_messages.h"

namespace henkan {
namespace {

// The names come in list order, so comparing the result checks the chunks' places as well as their
// presence.
std::vector<std::string> ChunkNames(const TPngImage& Image) {
  std::vector<std::string> Names;
  for (uint32_t I = 0; I < Image.Chunks().Count(); ++I) Names.push_back(Image.Chunks().Item(I)->Name());
  return Names;
}

// E is given by the caller and F is deduced. Classes derived from E are caught too; an exception
// of another type leaves the helper and fails the test through GoogleTest. The message is compared
// by its text, not its address.
template <class E, class F>
void ExpectRaises(F&& Action, const char* Message) {
  try {
    Action();
    ADD_FAILURE() << "nothing raised";
  } catch (const E& Error) {
    EXPECT_STREQ(Error.what(), Message);
  }
}

using Names = std::vector<std::string>;

TEST(PngImageModel, NewImageIsEmptyWithDefaults) {
  TPngImage Image;
  EXPECT_TRUE(Image.Empty());
  EXPECT_EQ(Image.Width(), 0);
  EXPECT_EQ(Image.Height(), 0);
  EXPECT_TRUE(Image.Filters() == TFilters{TFilter::pfSub});
  EXPECT_EQ(Image.CompressionLevel(), 7);
  EXPECT_EQ(Image.MaxIdatSize(), 65535);
  EXPECT_EQ(Image.InterlaceMethod(), TInterlaceMethod::imNone);
  EXPECT_STREQ(TPngImage::Version(), "1.564");
  // Width and Height answer 0 without a header, but these three raise, so callers must check Empty
  // first or be ready for the exception.
  ExpectRaises<EPNGHeaderNotPresent>([&] { Image.Header(); }, msg::kPngHeaderNotPresent);
  ExpectRaises<EPNGHeaderNotPresent>([&] { Image.Palette(); }, msg::kPngHeaderNotPresent);
  ExpectRaises<EPNGHeaderNotPresent>([&] { Image.TransparencyMode(); }, msg::kPngHeaderNotPresent);
  // ASSERT stops at the first wrong entry instead of reporting up to 256 of them.
  for (int I = 0; I < 256; ++I) ASSERT_EQ(Image.GammaTable[I], I);
}

// Smaller values are raised to 65535 without an error, 0 included, while 65536 and above are kept
// as given.
TEST(PngImageModel, MaxIdatSizeHasAFloorOf65535) {
  TPngImage Image;
  for (auto [Set, Stored] : {std::pair{1000, 65535}, {0, 65535}, {65535, 65535}, {65536, 65536}, {100000, 100000}}) {
    Image.SetMaxIdatSize(Set);
    EXPECT_EQ(Image.MaxIdatSize(), Stored) << Set;
  }
}

// StoredDepth is the depth the header reports after creation. It differs from BitDepth when 2 is
// asked for, which becomes 4.
struct TBlankCase {
  uint32_t ColorType, BitDepth;
  Names List;
  uint8_t StoredDepth;
};

class PngCreateBlank : public testing::TestWithParam<TBlankCase> {};

TEST_P(PngCreateBlank, BuildsTheListAndTheHeader) {
  const TBlankCase& C = GetParam();
  auto Image = TPngImage::CreateBlank(C.ColorType, C.BitDepth, 10, 7);
  EXPECT_EQ(ChunkNames(*Image), C.List);
  EXPECT_EQ(Image->Header()->BitDepth(), C.StoredDepth);
  EXPECT_EQ(Image->Header()->ColorType(), C.ColorType);
  EXPECT_EQ(Image->Width(), 10);
  EXPECT_EQ(Image->Height(), 7);
  // The palette is sized by the stored depth: asking for 2 bits stores 4 and so gives 1 << 4 = 16
  // entries, not four. The loop below runs over BytesPerRow and so checks the padding at the end
  // of each row as well.
  if (C.ColorType == COLOR_PALETTE) {
    EXPECT_EQ(Image->Chunks().Find<TChunkPLTE>()->Count(), 1 << C.StoredDepth);
  }
  // Every pixel starts at zero.
  for (int32_t Y = 0; Y < 7; ++Y)
    for (int32_t X = 0; X < Image->Header()->BytesPerRow; ++X) ASSERT_EQ(Image->ImageRow(Y)[X], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, PngCreateBlank,
    testing::Values(TBlankCase{0, 1, {"IHDR", "IDAT", "IEND"}, 1}, TBlankCase{0, 2, {"IHDR", "IDAT", "IEND"}, 4},
                    TBlankCase{0, 16, {"IHDR", "IDAT", "IEND"}, 16}, TBlankCase{2, 8, {"IHDR", "IDAT", "IEND"}, 8},
                    TBlankCase{3, 1, {"IHDR", "PLTE", "IDAT", "IEND"}, 1},
                    TBlankCase{3, 2, {"IHDR", "PLTE", "IDAT", "IEND"}, 4},
                    TBlankCase{3, 8, {"IHDR", "PLTE", "IDAT", "IEND"}, 8}, TBlankCase{4, 8, {"IHDR", "IDAT", "IEND"}, 8},
                    TBlankCase{6, 16, {"IHDR", "IDAT", "IEND"}, 16}),
    [](const testing::TestParamInfo<TBlankCase>& Info) {
      // GoogleTest needs names that are unique and made of letters, digits and underscores. Type
      // and depth together are unique here, as in Type3Depth2; a second case with the same pair
      // would clash.
      return "Type" + std::to_string(Info.param.ColorType) + "Depth" + std::to_string(Info.param.BitDepth);
    });

// The cases cover a palette of 16 bits, depths below 8 for RGB and the alpha types, colour types 1
// and 5, depths 3 and 32, and a width or height of zero or less. Each raises the same class with
// the same message.
TEST(PngCreateBlankErrors, RejectsPairsWithoutAForm) {
  const struct {
    uint32_t ColorType, BitDepth;
    int32_t Width, Height;
  } Cases[] = {{3, 16, 4, 4}, {2, 4, 4, 4}, {2, 1, 4, 4}, {4, 4, 4, 4}, {4, 1, 4, 4}, {6, 2, 4, 4},
               {1, 8, 4, 4},  {5, 8, 4, 4}, {0, 3, 4, 4}, {0, 32, 4, 4}, {2, 8, 0, 4}, {2, 8, 4, -1}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.ColorType << "/" << C.BitDepth << " " << C.Width << "x" << C.Height);
    ExpectRaises<EPNGInvalidSpec>([&] { TPngImage::CreateBlank(C.ColorType, C.BitDepth, C.Width, C.Height); },
                                  msg::kPngInvalidSpec);
  }
}

// Text and time chunks go behind IDAT in the order they were added, and IEND stays last. The
// others go before IDAT whatever is already behind it: gAMA lands ahead of pHYs though it was
// added later, and tRNS goes directly before IDAT.
TEST(PngChunkList, AncillaryChunksFindTheirPlaces) {
  auto Image = TPngImage::CreateBlank(2, 8, 4, 4);
  Image->AddtEXt("Title", "one");
  Image->AddzTXt("Comment", "two");
  Image->Chunks().Add<TChunktIME>();
  EXPECT_EQ(ChunkNames(*Image), (Names{"IHDR", "IDAT", "tEXt", "zTXt", "tIME", "IEND"}));
  Image->Chunks().Add<TChunkpHYs>();
  Image->Chunks().Add<TChunkgAMA>();
  EXPECT_EQ(ChunkNames(*Image), (Names{"IHDR", "gAMA", "pHYs", "IDAT", "tEXt", "zTXt", "tIME", "IEND"}));
  Image->Chunks().Add<TChunktRNS>();
  EXPECT_EQ(ChunkNames(*Image), (Names{"IHDR", "gAMA", "pHYs", "tRNS", "IDAT", "tEXt", "zTXt", "tIME", "IEND"}));
}

// PNG wants gAMA before PLTE and tRNS after it, both ahead of IDAT. The palette chunk already
// exists here, so each new chunk has to find its own side of it.
TEST(PngChunkList, TransparencyGoesBehindThePalette) {
  auto Image = TPngImage::CreateBlank(3, 8, 4, 4);
  Image->Chunks().Add<TChunkgAMA>();
  Image->Chunks().Add<TChunktRNS>();
  EXPECT_EQ(ChunkNames(*Image), (Names{"IHDR", "gAMA", "PLTE", "tRNS", "IDAT", "IEND"}));
}

// CreateBlank has already put the critical chunks in place, and Add refuses them. tRNS is not
// critical, but a second one raises the same message. The names are compared at the end because a
// refusal must not leave a half-added chunk behind.
TEST(PngChunkList, RefusesCriticalAndDuplicateChunksLeavingTheListAlone) {
  auto Image = TPngImage::CreateBlank(3, 8, 4, 4);
  Image->Chunks().Add<TChunktRNS>();
  const Names Before = ChunkNames(*Image);
  TPNGList& List = Image->Chunks();
  ExpectRaises<EPngError>([&] { List.Add<TChunkIHDR>(); }, msg::kPngCriticalChunkAdd);
  ExpectRaises<EPngError>([&] { List.Add<TChunkPLTE>(); }, msg::kPngCriticalChunkAdd);
  ExpectRaises<EPngError>([&] { List.Add<TChunkIDAT>(); }, msg::kPngCriticalChunkAdd);
  ExpectRaises<EPngError>([&] { List.Add<TChunkIEND>(); }, msg::kPngCriticalChunkAdd);
  ExpectRaises<EPngError>([&] { List.Add<TChunktRNS>(); }, msg::kPngCriticalChunkAdd);
  EXPECT_EQ(ChunkNames(*Image), Before);

  // Without a header there is no list to place chunks in, so both calls raise, and the image must
  // still be empty afterwards.
  TPngImage Empty;
  ExpectRaises<EPngError>([&] { Empty.AddtEXt("a", "b"); }, msg::kPngImageNotValid);
  ExpectRaises<EPngError>([&] { Empty.PixelInformation(); }, msg::kPngImageNotValid);
  EXPECT_TRUE(Empty.Empty());
}

TEST(PngChunkList, FindsDerivedClassesAndRemovesChunks) {
  auto Image = TPngImage::CreateBlank(2, 8, 4, 4);
  EXPECT_FALSE(Image->HasPixelInformation());
  // The first call adds the pHYs chunk, with metres as its unit, and the second returns that same
  // chunk. Code that only wants to know whether one exists should ask HasPixelInformation, which
  // adds nothing.
  TChunkpHYs* Phys = Image->PixelInformation();
  EXPECT_EQ(Phys->UnitType(), TUnitType::utMeter);
  EXPECT_EQ(Image->PixelInformation(), Phys);
  Image->AddzTXt("k", "z");
  Image->AddtEXt("k", "t");
  // A zTXt chunk also counts as a tEXt because its class derives from it, and the search returns
  // the first match. The list is IHDR, pHYs, IDAT, zTXt, tEXt, IEND, so the result is the zTXt at
  // index 3.
  TChunk* Text = Image->Chunks().ItemFromClass(ChunkClassOf<TChunktEXt>());
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(Text->Name(), "zTXt");
  EXPECT_EQ(Text->Index(), 3);
  Image->Chunks().RemoveChunk(Text);
  EXPECT_EQ(ChunkNames(*Image), (Names{"IHDR", "pHYs", "IDAT", "tEXt", "IEND"}));
}

// The items are addresses of local variables, so the list must not free what it holds. Item gives
// null beyond the end instead of raising.
TEST(PngPointerList, InsertAndRemoveFollowTheirRules) {
  int A = 0, B = 0, C = 0;
  TPNGPointerList<int*> List(nullptr);
  EXPECT_EQ(List.Item(0), nullptr);
  EXPECT_TRUE(List.InsertItemAt(&A, 7));  // an empty list takes any position
  // With one item even position 1, directly behind it, is refused; adding at the end takes
  // AppendItem.
  EXPECT_FALSE(List.InsertItemAt(&B, 1));  // past the end: unchanged
  EXPECT_TRUE(List.InsertItemAt(&B, 0));
  List.AppendItem(&C);
  List.AppendItem(&B);
  EXPECT_EQ(List.Count(), 4u);  // B A C B
  // The search runs from the end: B A C B becomes B A C, and the first B keeps index 0.
  EXPECT_EQ(List.RemoveItem(&B), &B);  // the last B goes
  EXPECT_EQ(List.Count(), 3u);
  EXPECT_EQ(List.Item(0), &B);
  EXPECT_EQ(List.Item(2), &C);
  EXPECT_EQ(List.RemoveItem(nullptr), nullptr);
  List.SetItem(9, &A);  // ignored
  EXPECT_EQ(List.Count(), 3u);
  List.SetCount(0);
  EXPECT_EQ(List.Item(0), nullptr);
}

// The match is case-sensitive: ihdr is not IHDR. A name without a class of its own, such as sRGB,
// gets a plain TChunk, which still keeps the name it was created for. The base class itself has an
// empty type name.
TEST(PngChunkRegistry, NamesMapToClassesExactly) {
  EXPECT_EQ(ChunkClassOf<TChunkIHDR>()->ChunkTypeName(), "IHDR");
  EXPECT_EQ(ChunkClassOf<TChunk>()->ChunkTypeName(), "");
  TPngImage Owner;
  const struct {
    TChunkName Name;
    TChunkClass Class;
  } Cases[] = {{MakeChunkName("IHDR"), ChunkClassOf<TChunkIHDR>()}, {MakeChunkName("ihdr"), ChunkClassOf<TChunk>()},
               {MakeChunkName("zTXt"), ChunkClassOf<TChunkzTXt>()}, {MakeChunkName("tEXt"), ChunkClassOf<TChunktEXt>()},
               {MakeChunkName("IEND"), ChunkClassOf<TChunkIEND>()}, {MakeChunkName("sRGB"), ChunkClassOf<TChunk>()}};
  for (const auto& C : Cases) {
    auto Chunk = CreateChunkForName(&Owner, C.Name);
    EXPECT_EQ(Chunk->ClassType(), C.Class) << ChunkNameText(C.Name);
    EXPECT_EQ(Chunk->Name(), ChunkNameText(C.Name));
    EXPECT_EQ(Chunk->Owner(), &Owner);
  }
}

// The test registers nothing itself; the lookup works only if the library did so before the tests
// ran. The ASSERT guards the uses of Format below, since an empty optional must not be
// dereferenced.
TEST(PngChunkRegistry, TheFormatIsRegisteredAtStartUp) {
  auto Format = FindFileFormat("png");
  ASSERT_TRUE(Format.has_value());
  EXPECT_EQ(Format->Description, "Portable Network Graphics");
  auto Instance = Format->Create();
  EXPECT_NE(dynamic_cast<TPngImage*>(Instance.get()), nullptr);
}

// An unset gamma reads as 1. The value 45455 is 0xB18F, so its four bytes are 0, 0, 0xB1, 0x8F,
// with the most significant first as PNG stores numbers. Assign copies between chunks of one class
// and raises for a different one, also in the header and palette classes.
TEST(PngChunks, GammaIsBigEndianAndAssignChecksTheClass) {
  TPngImage Owner;
  TChunkgAMA Gamma(&Owner);
  EXPECT_EQ(Gamma.Gamma(), 1u);
  Gamma.SetGamma(45455);
  EXPECT_EQ(Gamma.DataSize(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(Gamma.Data(), Gamma.Data() + 4), (std::vector<uint8_t>{0, 0, 0xB1, 0x8F}));
  TChunkgAMA Copy(&Owner);
  Copy.Assign(Gamma);
  EXPECT_EQ(Copy.Gamma(), 45455u);
  TChunkIEND End(&Owner);
  ExpectRaises<EPngError>([&] { Copy.Assign(End); }, msg::kPngIncompatibleChunk);
  TChunkIHDR Header(&Owner);
  ExpectRaises<EPngError>([&] { Header.Assign(End); }, msg::kPngIncompatibleChunk);
  TChunkPLTE Plte(&Owner);
  ExpectRaises<EPngError>([&] { Plte.Assign(Gamma); }, msg::kPngIncompatibleChunk);
}

// A chunk without data still has a non-null pointer. Shrinking to 2 and growing to 3 must give a
// zero and not the old c. The expected string is built with its length because the constructor
// without one would stop at the zero byte.
TEST(PngChunks, ResizeDataKeepsTheCommonPart) {
  TPngImage Owner;
  TChunk Raw(&Owner);
  EXPECT_EQ(Raw.DataSize(), 0u);
  EXPECT_NE(Raw.Data(), nullptr);
  Raw.ResizeData(4);
  std::memcpy(Raw.Data(), "abcd", 4);
  Raw.ResizeData(2);
  Raw.ResizeData(3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Raw.Data()), 3), std::string("ab\0", 3));
}

TEST(PngAssignPngImage, CopiesChunksPixelsPaletteAndOptions) {
  auto Source = TPngImage::CreateBlank(3, 4, 5, 3);
  Source->SetInterlaceMethod(TInterlaceMethod::imAdam7);
  Source->SetCompressionLevel(3);
  Source->SetFilters({TFilter::pfUp, TFilter::pfPaeth});
  Source->SetMaxIdatSize(70000);
  Source->AddtEXt("Author", "henkan");
  Source->SetTransparentColor(RGB(255, 0, 0));
  std::vector<TPaletteEntry> Grays(16);
  for (uint8_t I = 0; I < 16; ++I) Grays[I] = {static_cast<uint8_t>(I * 16), static_cast<uint8_t>(I * 16), 7, 0};
  // The palette is replaced before the pixel is set because a palette image stores an index: the
  // colour has to be in the palette by then. The transparent colour is set again for the same
  // reason, as red belonged to the old palette.
  Source->SetPalette(CreatePalette(Grays));
  Source->SetPixelColor(4, 2, RGB(48, 48, 7));
  Source->SetTransparentColor(RGB(48, 48, 7));

  TPngImage Copy;
  Copy.Assign(Source.get());
  EXPECT_EQ(ChunkNames(Copy), ChunkNames(*Source));
  EXPECT_EQ(Copy.InterlaceMethod(), TInterlaceMethod::imAdam7);
  EXPECT_EQ(Copy.CompressionLevel(), 3);
  EXPECT_TRUE(Copy.Filters() == (TFilters{TFilter::pfUp, TFilter::pfPaeth}));
  EXPECT_EQ(Copy.MaxIdatSize(), 70000);
  EXPECT_EQ(Copy.GetPixelColor(4, 2), RGB(48, 48, 7));
  EXPECT_EQ(Copy.TransparentColor(), RGB(48, 48, 7));
  EXPECT_EQ(Copy.Chunks().Find<TChunktEXt>()->Text(), "henkan");
  // The two images hold separate palette objects with equal entries, so replacing one image's
  // palette doesn't reach the other.
  EXPECT_NE(Copy.Palette(), Source->Palette());  // a copy, not shared
  EXPECT_EQ(Copy.Palette()->Entries, Source->Palette()->Entries);
  // The copies belong to the new image.
  for (uint32_t I = 0; I < Copy.Chunks().Count(); ++I) EXPECT_EQ(Copy.Chunks().Item(I)->Owner(), &Copy);

  // An Assign that cleared the target before reading the source would lose everything here.
  // Assigning null, by contrast, is the way to empty the image, and raises nothing.
  Copy.Assign(&Copy);  // assigning to itself keeps everything
  EXPECT_EQ(ChunkNames(Copy), ChunkNames(*Source));
  Copy.Assign(nullptr);
  EXPECT_TRUE(Copy.Empty());
}

TEST(PngAssignPngImage, OtherSourcesGetTheConversionError) {
  TPngImage Image;
  TPicture Picture;
  EXPECT_THROW(Image.Assign(&Picture), EConvertError);
}

}  // namespace
}  // namespace henkan
