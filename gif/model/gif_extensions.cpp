/*
 * Turns the extension blocks of a GIF stream into objects held by a frame, and writes them back.
 * FindExtension peeks at the head of a block, restores the stream position and returns a factory;
 * the object made by it then reads the same bytes again, from the introducer on, through
 * LoadFromStream and the LoadBody of its class. Application blocks take one step more, where their
 * identifier picks the factory. Blocks that lack the form a built-in class reads go to the unknown
 * classes, which keep the sub-blocks as they are. The factory tables are shared by the whole
 * process.
 */
#include <henkan/gif/gif_extensions.h>

#include <algorithm>
#include <map>

#include "codec/gif_bytes.h"
#include <henkan/gif/gif_exception.h>
#include <henkan/gif/gif_image.h>
#include "gif_messages.h"

namespace henkan {

namespace {

// The 8 characters of the identifier plus the 3 of the authentication, as in "NETSCAPE" and "2.0".
constexpr uint8_t kApplicationRecordSize = 11;
constexpr size_t kMaxSubBlock = 255;
// Counts the id byte and the 16-bit loop count, not the size byte itself; the 5 of the buffer
// sub-block is likewise the id and 32 bits.
constexpr uint8_t kLoopSubBlockSize = 3;
constexpr uint8_t kLoopSubBlockId = 1;
constexpr uint8_t kBufferSubBlockSize = 5;
constexpr uint8_t kBufferSubBlockId = 2;

void WriteByte(TStream& Stream, uint8_t Value) { Stream.WriteBuffer(&Value, 1); }

uint8_t ReadByte(TStream& Stream) {
  uint8_t Value = 0;
  Stream.ReadBuffer(&Value, 1);
  return Value;
}

// A graphic control block: its size byte (4), the 4 bytes, the terminator.
constexpr size_t kGCEBlockBytes = 6;
constexpr uint8_t kGCEDataSize = 4;
// A plain-text block's size byte (12) and its 12 bytes.
constexpr size_t kPlainTextBlockBytes = 13;
constexpr uint8_t kPlainTextDataSize = 12;

// Data sub-blocks up to their terminator, each kept as it stands.
void ReadBlocks(TStream& Stream, std::vector<std::unique_ptr<TGIFBlock>>& Blocks) {
  Blocks.clear();
  for (uint8_t Size = ReadByte(Stream); Size != 0; Size = ReadByte(Stream)) {
    // The size byte is consumed by now, so the block gets its size on construction and its
    // LoadFromStream reads the data alone.
    auto Block = std::make_unique<TGIFBlock>(Size);
    Block->LoadFromStream(Stream);
    Blocks.push_back(std::move(Block));
  }
}

template <class T>
TGIFExtension* Make(TGIFFrame* AFrame) {
  // Each class gets a function with an address of its own; FindSubExtension compares that address
  // to recognise the built-in loop class.
  return TGIFExtension::Create<T>(AFrame);
}

// The registry, built on first use.
struct TExtensionRegistry {
  std::map<uint8_t, TGIFExtension::TExtensionFactory> Labels{
      {kPlainTextLabel, &Make<TGIFTextExtension>},
      {kGraphicControlLabel, &Make<TGIFGraphicControlExtension>},
      {kCommentLabel, &Make<TGIFCommentExtension>},
      {kApplicationLabel, nullptr},  // decided by the identifier
  };
  // Keys are the identifier and authentication run together, 11 characters in all. The lookup uses
  // the 11 bytes of the stream, so a shorter key has to be padded with spaces where the stream has
  // them, or it is not found.
  std::map<std::string, TGIFExtension::TExtensionFactory> Applications{
      {"NETSCAPE2.0", &Make<TGIFAppExtNSLoop>},
      {"ANIMEXTS1.0", &Make<TGIFAppExtNSLoop>},
  };
};

TExtensionRegistry& Registry() {
  // Built on the first call, so a registration made during static initialisation finds the tables
  // ready whatever the order of the source files. Later changes to the maps are not locked.
  static TExtensionRegistry Instance;
  return Instance;
}

// Copies the characters of Value into Field, filling the rest with spaces.
template <size_t N>
void SetPadded(std::array<char, N>& Field, const std::string& Value) {
  // A longer value is cut at N and no terminating zero is stored: "ABC" in a field of 8 becomes
  // "ABC" and five spaces.
  Field.fill(' ');
  std::copy_n(Value.begin(), std::min(N, Value.size()), Field.begin());
}

}  // namespace

// ---------------------------------------------------------------------------

TGIFExtension::TGIFExtension(TCreateKey, TGIFFrame* AFrame)
    : TGIFItem(AFrame != nullptr ? AFrame->Image() : nullptr), FFrame(AFrame) {}

TGIFExtension::~TGIFExtension() = default;

void TGIFExtension::Attach(std::unique_ptr<TGIFExtension> Extension) {
  // The plain pointer is taken first because the move below empties Extension. AfterConstruction
  // runs once the frame's list holds the object; FFrame must not be null.
  TGIFExtension* Attached = Extension.get();
  Attached->FFrame->Extensions()->Append(std::move(Extension));
  Attached->AfterConstruction();
}

void TGIFExtension::SaveToStream(TStream& Stream) {
  const uint8_t Head[2] = {kExtensionIntroducer, ExtensionType()};
  Stream.WriteBuffer(Head, sizeof(Head));
}

void TGIFExtension::LoadFromStream(TStream& Stream) {
  uint8_t Head[2] = {0, 0};
  Stream.ReadBuffer(Head, sizeof(Head));
  // The stream must stand at the introducer, not behind it. On a mismatch the two head bytes are
  // already consumed when this throws.
  if (Head[0] != kExtensionIntroducer || Head[1] != ExtensionType()) throw GIFException(msg::kInvalidStream);
  LoadBody(Stream);
}

void TGIFExtension::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (const auto* Other = dynamic_cast<const TGIFExtension*>(Source)) {
    // The copy goes through the file form: save, rewind, load. The target keeps its own frame, and
    // a source with another label makes the load throw, except in TGIFUnknownExtension, which
    // takes any label.
    TMemoryStream Bytes;
    // Saving changes nothing in the extension; the bytes are all we take.
    const_cast<TGIFExtension*>(Other)->SaveToStream(Bytes);
    Bytes.SetPosition(0);
    LoadFromStream(Bytes);
    return;
  }
  TPersistent::Assign(Source);
}

void TGIFExtension::RegisterExtension(uint8_t elabel, TExtensionFactory eClass) {
  // Replaces an earlier entry, built-in ones included. The form checks in FindExtension still come
  // first, so a graphic control block of odd size does not reach the new factory.
  Registry().Labels[elabel] = eClass;
}

TGIFExtension::TExtensionFactory TGIFExtension::FindExtension(TStream& Stream) {
  const int64_t Start = Stream.Position();
  uint8_t Head[3 + kPlainTextBlockBytes] = {};
  // Near the end of the stream fewer bytes may come back, so Got is checked before the fields that
  // decide the class are used.
  const int64_t Got = Stream.Read(Head, sizeof(Head));
  Stream.SetPosition(Start);
  // Null tells the caller that no extension starts here.
  if (Got < 2 || Head[0] != kExtensionIntroducer) return nullptr;
  // The built-in classes read one form each: a graphic control block is
  // one sub-block of 4 bytes, a plain-text block starts with one of 12.
  // Any other form is kept whole.
  const uint8_t Label = Head[1];
  // Introducer, label, size, four data bytes and terminator make 8 bytes, which puts the
  // terminator at index 7. Anything but 0 there starts another sub-block, which the fixed six-byte
  // read in LoadBody would leave in the stream.
  if (Label == kGraphicControlLabel && (Got < 8 || Head[2] != kGCEDataSize || Head[7] != 0))
    return &Make<TGIFUnknownExtension>;
  if (Label == kPlainTextLabel && (Got < 3 || Head[2] != kPlainTextDataSize))
    return &Make<TGIFUnknownExtension>;
  if (Label == kApplicationLabel) {
    if (Got < 3 || Head[2] != kApplicationRecordSize) return &Make<TGIFUnknownExtension>;
    return TGIFApplicationExtension::FindSubExtension(Stream);
  }
  const auto Found = Registry().Labels.find(Label);
  return Found != Registry().Labels.end() && Found->second != nullptr ? Found->second : &Make<TGIFUnknownExtension>;
}

// ---------------------------------------------------------------------------

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  // FGCE does not own the extension, so it is cleared here or it would dangle. Destroying a later
  // graphic control block leaves the first one in place.
  if (FFrame != nullptr && FFrame->FGCE == this) FFrame->FGCE = nullptr;
}

void TGIFGraphicControlExtension::AfterConstruction() {
  if (FFrame->FGCE == nullptr) {
    FFrame->FGCE = this;
    return;
  }
  // The frame keeps its first one; this one is written all the same.
  Warning(TGIFSeverity::gsWarning, msg::kMultipleGCE);
}

void TGIFGraphicControlExtension::SaveToStream(TStream& Stream) {
  TGIFExtension::SaveToStream(Stream);
  const TGIFGCERec& R = FGCExtension;
  TGIFBlockBytes()
      .Byte(R.BlockSize)
      .Byte(R.PackedFields)
      .Word(R.DelayTime)
      .Byte(R.TransparentColorIndex)
      .Byte(R.Terminator)
      .WriteTo(Stream);
}

void TGIFGraphicControlExtension::LoadBody(TStream& Stream) {
  // Neither the size byte nor the terminator is checked here; FindExtension has to have matched
  // the form before.
  uint8_t Bytes[kGCEBlockBytes];
  Stream.ReadBuffer(Bytes, sizeof(Bytes));
  FGCExtension.BlockSize = Bytes[0];
  FGCExtension.PackedFields = Bytes[1];
  FGCExtension.DelayTime = LittleEndian16(Bytes + 2);
  FGCExtension.TransparentColorIndex = Bytes[4];
  FGCExtension.Terminator = Bytes[5];
}

void TGIFGraphicControlExtension::SetTransparent(bool Value) {
  if (!Value) {
    FGCExtension.PackedFields &= static_cast<uint8_t>(~kTransparentFlag);
    return;
  }
  FGCExtension.PackedFields |= kTransparentFlag;
  // The stored index goes through the setter again because the colour map may have changed since
  // it was set; the setter checks it against the map as it is now.
  SetTransparentColorIndex(FGCExtension.TransparentColorIndex);
}

void TGIFGraphicControlExtension::SetUserInput(bool Value) {
  if (Value) FGCExtension.PackedFields |= kUserInputFlag;
  else FGCExtension.PackedFields &= static_cast<uint8_t>(~kUserInputFlag);
}

TDisposalMethod TGIFGraphicControlExtension::Disposal() const {
  // Values above dmPrevious are reserved by the format; they read as none.
  const int Value = (FGCExtension.PackedFields & kDisposalMask) >> kDisposalShift;
  // A packed byte of 0x0D gives 3, dmPrevious. A reserved value reads as dmNone, but its bits stay
  // in PackedFields and are saved again.
  return Value <= static_cast<int>(TDisposalMethod::dmPrevious) ? static_cast<TDisposalMethod>(Value)
                                                                : TDisposalMethod::dmNone;
}

void TGIFGraphicControlExtension::SetDisposal(TDisposalMethod Value) {
  // The mask keeps the value within its three bits, so it cannot spill into the neighbouring
  // flags.
  const auto Bits = static_cast<uint8_t>((static_cast<unsigned>(Value) & 0x07) << kDisposalShift);
  FGCExtension.PackedFields = static_cast<uint8_t>((FGCExtension.PackedFields & ~kDisposalMask) | Bits);
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(int32_t Value) {
  TGIFColorMap* Map = FFrame->ActiveColorMap();
  // With 5 colours, indices 0 to 4 pass; 5 adds the default transparent colour and is kept, and 6
  // becomes 0, both with a warning. An empty map checks nothing. The map may be the image's global
  // one, so the added colour can show up for other frames too.
  if (Map->Count() > 0 && Value >= Map->Count()) {
    if (Value == Map->Count() && Map->Count() < kMaxColors) {
      Map->Add(kGIFDefaultTransparentColor);
      Warning(TGIFSeverity::gsWarning, msg::kColorMapExpanded);
    } else {
      Warning(TGIFSeverity::gsWarning, msg::kInvalidColorIndex);
      Value = 0;
    }
  }
  FGCExtension.TransparentColorIndex = static_cast<uint8_t>(Value);
}

TColor TGIFGraphicControlExtension::TransparentColor() const {
  return FFrame->ActiveColorMap()->ColorAt(FGCExtension.TransparentColorIndex);
}

void TGIFGraphicControlExtension::SetTransparentColor(TColor Value) {
  // A colour missing from the active map is added to it. The transparent flag stays as it was.
  FGCExtension.TransparentColorIndex = static_cast<uint8_t>(FFrame->ActiveColorMap()->AddUnique(Value));
}

// ---------------------------------------------------------------------------

void WriteTextBlocks(TStream& Stream, const TStringList& Text, bool TrailingLineBreak) {
  std::string Bytes;
  for (const std::string& Line : Text) {
    Bytes += Line;
    Bytes += "\r\n";
  }
  // The check for empty text matters: without it, 0 - 2 would wrap to a huge size.
  if (!TrailingLineBreak && !Text.empty()) Bytes.resize(Bytes.size() - 2);
  // Pieces are cut by length alone, and a line may span two of them: 600 bytes go out as 255, 255
  // and 90, each behind its size byte. Empty text writes just the terminator.
  for (size_t Done = 0; Done < Bytes.size();) {
    const size_t Piece = std::min(kMaxSubBlock, Bytes.size() - Done);
    WriteByte(Stream, static_cast<uint8_t>(Piece));
    Stream.WriteBuffer(Bytes.data() + Done, static_cast<int64_t>(Piece));
    Done += Piece;
  }
  WriteByte(Stream, kBlockTerminator);
}

TStringList ReadTextBlocks(TStream& Stream, bool* TrailingLineBreak) {
  // The sub-blocks are joined before the lines are split, because a "\r\n" may lie across two of
  // them.
  std::string Bytes;
  for (uint8_t Size = ReadByte(Stream); Size != 0; Size = ReadByte(Stream)) {
    const size_t Done = Bytes.size();
    Bytes.resize(Done + Size);
    Stream.ReadBuffer(Bytes.data() + Done, Size);
  }
  // "A" and "A\r\n" both give the single line "A"; this flag lets WriteTextBlocks tell them apart
  // and restore the same bytes.
  if (TrailingLineBreak != nullptr) *TrailingLineBreak = Bytes.empty() || Bytes.ends_with("\r\n");
  TStringList Lines;
  size_t Start = 0;
  // A break at the very end moves Start to the size and ends the loop, so it adds no empty last
  // line.
  while (Start < Bytes.size()) {
    const size_t Break = Bytes.find("\r\n", Start);
    if (Break == std::string::npos) {
      Lines.push_back(Bytes.substr(Start));
      break;
    }
    Lines.push_back(Bytes.substr(Start, Break - Start));
    Start = Break + 2;
  }
  return Lines;
}

void TGIFCommentExtension::SaveToStream(TStream& Stream) {
  TGIFExtension::SaveToStream(Stream);
  WriteTextBlocks(Stream, FText, FTrailingLineBreak);
}

// The original cuts between sub-blocks are not kept; saving divides the text anew into pieces of
// up to 255 bytes.
void TGIFCommentExtension::LoadBody(TStream& Stream) { FText = ReadTextBlocks(Stream, &FTrailingLineBreak); }

// ---------------------------------------------------------------------------

void TGIFTextExtension::SaveToStream(TStream& Stream) {
  TGIFExtension::SaveToStream(Stream);
  const TGIFPlainTextExtensionRec& R = FPlainTextExtension;
  // Four words and four single bytes make the 12 that the size byte counts; LoadBody reads them
  // back at the same offsets.
  TGIFBlockBytes()
      .Byte(R.BlockSize)
      .Word(R.Left)
      .Word(R.Top)
      .Word(R.Width)
      .Word(R.Height)
      .Byte(R.CellWidth)
      .Byte(R.CellHeight)
      .Byte(R.TextFGColorIndex)
      .Byte(R.TextBGColorIndex)
      .WriteTo(Stream);
  WriteTextBlocks(Stream, FText, FTrailingLineBreak);
}

void TGIFTextExtension::LoadBody(TStream& Stream) {
  uint8_t Bytes[kPlainTextBlockBytes];
  Stream.ReadBuffer(Bytes, sizeof(Bytes));
  TGIFPlainTextExtensionRec& R = FPlainTextExtension;
  R.BlockSize = Bytes[0];
  R.Left = LittleEndian16(Bytes + 1);
  R.Top = LittleEndian16(Bytes + 3);
  R.Width = LittleEndian16(Bytes + 5);
  R.Height = LittleEndian16(Bytes + 7);
  R.CellWidth = Bytes[9];
  R.CellHeight = Bytes[10];
  R.TextFGColorIndex = Bytes[11];
  R.TextBGColorIndex = Bytes[12];
  FText = ReadTextBlocks(Stream, &FTrailingLineBreak);
}

TColor TGIFTextExtension::ForegroundColor() const { return FFrame->ColorMap()->ColorAt(ForegroundColorIndex()); }

TColor TGIFTextExtension::BackgroundColor() const {
  return FFrame->ActiveColorMap()->ColorAt(BackgroundColorIndex());
}

// ---------------------------------------------------------------------------

void TGIFApplicationExtension::SetIdentifier(const std::string& Value) { SetPadded(FIdent.Identifier, Value); }

void TGIFApplicationExtension::SetAuthentication(const std::string& Value) {
  SetPadded(FIdent.Authentication, Value);
}

void TGIFApplicationExtension::SaveToStream(TStream& Stream) {
  TGIFExtension::SaveToStream(Stream);
  WriteByte(Stream, kApplicationRecordSize);
  TGIFBlockBytes()
      .Text(FIdent.Identifier.data(), FIdent.Identifier.size())
      .Text(FIdent.Authentication.data(), FIdent.Authentication.size())
      .WriteTo(Stream);
  // The subclass writes its sub-blocks and also the terminator.
  WriteAppData(Stream);
}

void TGIFApplicationExtension::LoadBody(TStream& Stream) {
  if (ReadByte(Stream) != kApplicationRecordSize) throw GIFException(msg::kInvalidStream);
  // Overwrites the names set by a constructor, so a loop block read as "ANIMEXTS1.0" is saved
  // under that name and not as "NETSCAPE2.0".
  Stream.ReadBuffer(FIdent.Identifier.data(), FIdent.Identifier.size());
  Stream.ReadBuffer(FIdent.Authentication.data(), FIdent.Authentication.size());
  ReadAppData(Stream);
}

void TGIFApplicationExtension::RegisterExtension(const std::string& eIdent, TApplicationFactory eClass) {
  Registry().Applications[eIdent] = eClass;
}

namespace {

// Whether the application data at At is what TGIFAppExtNSLoop writes: the
// loop count sub-block, then a buffer size sub-block only for a size that
// is not 0, then the terminator. Any other looping block is kept whole, so
// that it saves again as it was.
bool LoopDataInForm(TStream& Stream, int64_t At) {
  const int64_t Start = Stream.Position();
  Stream.SetPosition(At);
  // Two layouts fit: 3, 1, count (2 bytes), 0 takes 5 bytes; with a buffer size, 5, 2, size (4
  // bytes), 0 follow from index 4 and make 11.
  uint8_t Data[4 + 6 + 1] = {};
  const int64_t Got = Stream.Read(Data, sizeof(Data));
  Stream.SetPosition(Start);
  if (Got < 5 || Data[0] != kLoopSubBlockSize || Data[1] != kLoopSubBlockId) return false;
  if (Data[4] == kBlockTerminator) return true;
  // WriteAppData leaves out a buffer size of 0, so a block that states one would lose it on saving
  // and is refused here.
  const bool BufferSize = Data[6] != 0 || Data[7] != 0 || Data[8] != 0 || Data[9] != 0;
  return Got == sizeof(Data) && Data[4] == kBufferSubBlockSize && Data[5] == kBufferSubBlockId && BufferSize &&
         Data[10] == kBlockTerminator;
}

}  // namespace

TGIFApplicationExtension::TApplicationFactory TGIFApplicationExtension::FindSubExtension(TStream& Stream) {
  const int64_t Start = Stream.Position();
  uint8_t Head[3 + kApplicationRecordSize] = {};
  const int64_t Got = Stream.Read(Head, sizeof(Head));
  Stream.SetPosition(Start);
  if (Got == sizeof(Head) && Head[2] == kApplicationRecordSize) {
    // Built with an explicit length, since the 11 bytes have no terminator and may contain zeros.
    const std::string Ident(reinterpret_cast<const char*>(Head + 3), kApplicationRecordSize);
    const auto Found = Registry().Applications.find(Ident);
    // The form check applies to the built-in loop class alone; another registered factory is
    // chosen by identifier. The application data starts 14 bytes in: introducer, label, size byte
    // and 11 characters.
    if (Found != Registry().Applications.end() &&
        (Found->second != &Make<TGIFAppExtNSLoop> || LoopDataInForm(Stream, Start + sizeof(Head))))
      return Found->second;
  }
  return &Make<TGIFUnknownAppExtension>;
}

// ---------------------------------------------------------------------------

TGIFBlock::TGIFBlock(uint8_t ASize) : FSize(ASize), FData(std::make_unique<uint8_t[]>(ASize)) {}

void TGIFBlock::SaveToStream(TStream& Stream) const {
  // A block of size 0 would read back as the terminator; ReadBlocks creates none.
  WriteByte(Stream, FSize);
  Stream.WriteBuffer(FData.get(), FSize);
}

void TGIFBlock::LoadFromStream(TStream& Stream) { Stream.ReadBuffer(FData.get(), FSize); }

void TGIFUnknownAppExtension::WriteAppData(TStream& Stream) {
  for (const auto& Block : FBlocks) Block->SaveToStream(Stream);
  WriteByte(Stream, kBlockTerminator);
}

void TGIFUnknownAppExtension::ReadAppData(TStream& Stream) { ReadBlocks(Stream, FBlocks); }

void TGIFUnknownExtension::SaveToStream(TStream& Stream) {
  TGIFExtension::SaveToStream(Stream);
  for (const auto& Block : FBlocks) Block->SaveToStream(Stream);
  WriteByte(Stream, kBlockTerminator);
}

void TGIFUnknownExtension::LoadFromStream(TStream& Stream) {
  uint8_t Head[2] = {0, 0};
  Stream.ReadBuffer(Head, sizeof(Head));
  if (Head[0] != kExtensionIntroducer) throw GIFException(msg::kInvalidStream);
  // The label is taken from the stream instead of being compared, which is why this class replaces
  // the inherited load.
  FLabel = Head[1];
  LoadBody(Stream);
}

void TGIFUnknownExtension::LoadBody(TStream& Stream) { ReadBlocks(Stream, FBlocks); }

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TCreateKey Key, TGIFFrame* AFrame) : TGIFApplicationExtension(Key, AFrame) {
  // Names for a newly created loop extension; loading replaces them with those in the stream.
  SetIdentifier("NETSCAPE");
  SetAuthentication("2.0");
}

void TGIFAppExtNSLoop::WriteAppData(TStream& Stream) {
  // Written even for a count of 0, because LoopDataInForm expects this sub-block first.
  TGIFBlockBytes().Byte(kLoopSubBlockSize).Byte(kLoopSubBlockId).Word(FLoops).WriteTo(Stream);
  // The buffer size is 32 bits: its low word first.
  if (FBufferSize != 0)
    TGIFBlockBytes()
        .Byte(kBufferSubBlockSize)
        .Byte(kBufferSubBlockId)
        .Word(static_cast<uint16_t>(FBufferSize))
        .Word(static_cast<uint16_t>(FBufferSize >> 16))
        .WriteTo(Stream);
  WriteByte(Stream, kBlockTerminator);
}

void TGIFAppExtNSLoop::ReadAppData(TStream& Stream) {
  // Sub-blocks may come in any order, and those with another id or too few bytes are skipped. A
  // value that does not occur leaves its field unchanged; one that occurs twice takes the last.
  for (uint8_t Size = ReadByte(Stream); Size != 0; Size = ReadByte(Stream)) {
    uint8_t Block[255] = {};
    Stream.ReadBuffer(Block, Size);
    if (Block[0] == kLoopSubBlockId && Size >= 3) {
      FLoops = static_cast<uint16_t>(Block[1] | (Block[2] << 8));
    } else if (Block[0] == kBufferSubBlockId && Size >= 5) {
      // The bytes are widened before the shift: a top byte of 128 or more shifted by 24 would not
      // fit a signed int.
      FBufferSize = static_cast<uint32_t>(Block[1]) | (static_cast<uint32_t>(Block[2]) << 8) |
                    (static_cast<uint32_t>(Block[3]) << 16) | (static_cast<uint32_t>(Block[4]) << 24);
    }
  }
}

}  // namespace henkan
