// Extension blocks: the graphic control extension that carries a frame's
// transparency, delay and disposal, comments, plain text, application
// blocks (the looping block among them) and the registry that maps labels
// and identifiers to classes when extensions are read back or copied.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <henkan/gif/gif_export.h>
#include <henkan/gif/gif_item.h>
#include <henkan/platform/colors.h>

namespace henkan {

inline constexpr uint8_t kGraphicControlLabel = 0xF9;
inline constexpr uint8_t kCommentLabel = 0xFE;
inline constexpr uint8_t kPlainTextLabel = 0x01;
inline constexpr uint8_t kApplicationLabel = 0xFF;

// The module-wide colour appended for transparency: black.
inline constexpr TColor kGIFDefaultTransparentColor = 0;

class HENKAN_GIF_API TGIFExtension : public TGIFItem {
 protected:
  // Only Create makes extensions: an extension always stands in its frame's
  // extension list.
  struct TCreateKey {
    explicit TCreateKey() = default;
  };

 public:
  TGIFExtension(TCreateKey, TGIFFrame* AFrame);
  ~TGIFExtension() override;
  std::string ClassName() const override { return "TGIFExtension"; }

  // A new extension of class T, appended to AFrame's extensions (which own
  // it).
  template <class T>
  static T* Create(TGIFFrame* AFrame) {
    auto Extension = std::make_unique<T>(TCreateKey{}, AFrame);
    T* Created = Extension.get();
    Attach(std::move(Extension));
    return Created;
  }

  TGIFVersion Version() const override { return TGIFVersion::gv89a; }
  // Writes the introducer and the label; subclasses add their bytes.
  void SaveToStream(TStream& Stream) override;
  // Reads a block as SaveToStream wrote it, introducer and label included.
  void LoadFromStream(TStream& Stream) override;
  virtual uint8_t ExtensionType() const = 0;
  // From another extension: through its bytes.
  void Assign(const TPersistent* Source) override;

  TGIFFrame* Frame() const { return FFrame; }

  // The registry. A factory makes an extension of one class for a frame.
  using TExtensionFactory = TGIFExtension* (*)(TGIFFrame* AFrame);
  static void RegisterExtension(uint8_t elabel, TExtensionFactory eClass);
  // Peeks at the block at the stream's position (which is kept) and answers
  // the factory of its class: the registered one when the block has the
  // form that class reads and writes, else TGIFUnknownExtension's, which
  // keeps any block whole; none when no extension block starts there.
  static TExtensionFactory FindExtension(TStream& Stream);

 protected:
  // Runs once the extension stands in its frame's list.
  virtual void AfterConstruction() {}
  // Reads the part after the label.
  virtual void LoadBody(TStream& Stream) = 0;

  TGIFFrame* FFrame;

 private:
  // Exported: Create, inline, calls it from the user's program.
  static void Attach(std::unique_ptr<TGIFExtension> Extension);
};

// The fields of the blocks, in the file's order (written and read field by
// field).
struct HENKAN_GIF_API TGIFGCERec {
  uint8_t BlockSize = 4;
  uint8_t PackedFields = 0;
  uint16_t DelayTime = 0;
  uint8_t TransparentColorIndex = 0;
  uint8_t Terminator = 0;
};

struct HENKAN_GIF_API TGIFPlainTextExtensionRec {
  uint8_t BlockSize = 12;
  uint16_t Left = 0;
  uint16_t Top = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t CellWidth = 0;
  uint8_t CellHeight = 0;
  uint8_t TextFGColorIndex = 0;
  uint8_t TextBGColorIndex = 0;
};

struct HENKAN_GIF_API TGIFApplicationRec {
  std::array<char, 8> Identifier{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::array<char, 3> Authentication{' ', ' ', ' '};
};

class HENKAN_GIF_API TGIFGraphicControlExtension : public TGIFExtension {
 public:
  TGIFGraphicControlExtension(TCreateKey Key, TGIFFrame* AFrame) : TGIFExtension(Key, AFrame) {}
  ~TGIFGraphicControlExtension() override;
  std::string ClassName() const override { return "TGIFGraphicControlExtension"; }

  uint8_t ExtensionType() const override { return kGraphicControlLabel; }
  void SaveToStream(TStream& Stream) override;

  bool Transparent() const { return (FGCExtension.PackedFields & kTransparentFlag) != 0; }
  // True re-applies the present index through its check.
  void SetTransparent(bool Value);
  bool UserInput() const { return (FGCExtension.PackedFields & kUserInputFlag) != 0; }
  void SetUserInput(bool Value);
  TDisposalMethod Disposal() const;
  void SetDisposal(TDisposalMethod Value);
  uint16_t Delay() const { return FGCExtension.DelayTime; }
  void SetDelay(uint16_t Value) { FGCExtension.DelayTime = Value; }
  uint8_t TransparentColorIndex() const { return FGCExtension.TransparentColorIndex; }
  // Checks the index against the frame's active colour map.
  void SetTransparentColorIndex(int32_t Value);
  TColor TransparentColor() const;
  // The index of the colour in the frame's active map, appended when absent.
  void SetTransparentColor(TColor Value);

  const TGIFGCERec& Record() const { return FGCExtension; }

 protected:
  void AfterConstruction() override;
  void LoadBody(TStream& Stream) override;

 private:
  static constexpr uint8_t kTransparentFlag = 0x01;
  static constexpr uint8_t kUserInputFlag = 0x02;
  static constexpr uint8_t kDisposalMask = 0x1C;
  static constexpr int kDisposalShift = 2;

  TGIFGCERec FGCExtension;
};

// Text lines of comment and plain-text blocks.
using TStringList = std::vector<std::string>;

class HENKAN_GIF_API TGIFCommentExtension : public TGIFExtension {
 public:
  TGIFCommentExtension(TCreateKey Key, TGIFFrame* AFrame) : TGIFExtension(Key, AFrame) {}
  std::string ClassName() const override { return "TGIFCommentExtension"; }
  uint8_t ExtensionType() const override { return kCommentLabel; }
  void SaveToStream(TStream& Stream) override;

  const TStringList& Text() const { return FText; }
  void SetText(const TStringList& Value) { FText = Value; }
  // Whether the last line is followed by CR LF as the others are; false
  // only for a text read from a file whose text ends without one (most
  // writers end a comment without a line break), so that it saves again
  // as it was.
  bool TrailingLineBreak() const { return FTrailingLineBreak; }
  void SetTrailingLineBreak(bool Value) { FTrailingLineBreak = Value; }

 protected:
  void LoadBody(TStream& Stream) override;

 private:
  TStringList FText;
  bool FTrailingLineBreak = true;
};

class HENKAN_GIF_API TGIFTextExtension : public TGIFExtension {
 public:
  TGIFTextExtension(TCreateKey Key, TGIFFrame* AFrame) : TGIFExtension(Key, AFrame) {}
  std::string ClassName() const override { return "TGIFTextExtension"; }
  uint8_t ExtensionType() const override { return kPlainTextLabel; }
  void SaveToStream(TStream& Stream) override;

  const TStringList& Text() const { return FText; }
  void SetText(const TStringList& Value) { FText = Value; }
  uint16_t Left() const { return FPlainTextExtension.Left; }
  void SetLeft(uint16_t Value) { FPlainTextExtension.Left = Value; }
  uint16_t Top() const { return FPlainTextExtension.Top; }
  void SetTop(uint16_t Value) { FPlainTextExtension.Top = Value; }
  uint16_t GridWidth() const { return FPlainTextExtension.Width; }
  void SetGridWidth(uint16_t Value) { FPlainTextExtension.Width = Value; }
  uint16_t GridHeight() const { return FPlainTextExtension.Height; }
  void SetGridHeight(uint16_t Value) { FPlainTextExtension.Height = Value; }
  uint8_t CharWidth() const { return FPlainTextExtension.CellWidth; }
  void SetCharWidth(uint8_t Value) { FPlainTextExtension.CellWidth = Value; }
  uint8_t CharHeight() const { return FPlainTextExtension.CellHeight; }
  void SetCharHeight(uint8_t Value) { FPlainTextExtension.CellHeight = Value; }
  uint8_t ForegroundColorIndex() const { return FPlainTextExtension.TextFGColorIndex; }
  void SetForegroundColorIndex(uint8_t Value) { FPlainTextExtension.TextFGColorIndex = Value; }
  uint8_t BackgroundColorIndex() const { return FPlainTextExtension.TextBGColorIndex; }
  void SetBackgroundColorIndex(uint8_t Value) { FPlainTextExtension.TextBGColorIndex = Value; }
  // The foreground from the frame's own local map, the background from its
  // active map.
  TColor ForegroundColor() const;
  TColor BackgroundColor() const;
  // As the comment's.
  bool TrailingLineBreak() const { return FTrailingLineBreak; }
  void SetTrailingLineBreak(bool Value) { FTrailingLineBreak = Value; }

 protected:
  void LoadBody(TStream& Stream) override;

 private:
  TStringList FText;
  TGIFPlainTextExtensionRec FPlainTextExtension;
  bool FTrailingLineBreak = true;
};

class HENKAN_GIF_API TGIFApplicationExtension : public TGIFExtension {
 public:
  TGIFApplicationExtension(TCreateKey Key, TGIFFrame* AFrame) : TGIFExtension(Key, AFrame) {}
  std::string ClassName() const override { return "TGIFApplicationExtension"; }
  uint8_t ExtensionType() const override { return kApplicationLabel; }
  void SaveToStream(TStream& Stream) override;

  std::string Identifier() const { return std::string(FIdent.Identifier.data(), FIdent.Identifier.size()); }
  void SetIdentifier(const std::string& Value);
  std::string Authentication() const {
    return std::string(FIdent.Authentication.data(), FIdent.Authentication.size());
  }
  void SetAuthentication(const std::string& Value);

  virtual void WriteAppData(TStream& Stream) = 0;
  virtual void ReadAppData(TStream& Stream) = 0;

  using TApplicationFactory = TExtensionFactory;
  // Application identifiers (identifier plus authentication, 11 characters).
  static void RegisterExtension(const std::string& eIdent, TApplicationFactory eClass);
  // The factory for the identifier of the application block at the stream's
  // position (which is kept): a registered class or the unknown kind.
  static TApplicationFactory FindSubExtension(TStream& Stream);

 protected:
  void LoadBody(TStream& Stream) override;

 private:
  TGIFApplicationRec FIdent;
};

// One data sub-block of an application extension.
class HENKAN_GIF_API TGIFBlock {
 public:
  explicit TGIFBlock(uint8_t ASize);
  uint8_t Size() const { return FSize; }
  uint8_t* Data() { return FData.get(); }
  const uint8_t* Data() const { return FData.get(); }
  void SaveToStream(TStream& Stream) const;
  void LoadFromStream(TStream& Stream);

 private:
  uint8_t FSize;
  std::unique_ptr<uint8_t[]> FData;
};

class HENKAN_GIF_API TGIFUnknownAppExtension : public TGIFApplicationExtension {
 public:
  TGIFUnknownAppExtension(TCreateKey Key, TGIFFrame* AFrame) : TGIFApplicationExtension(Key, AFrame) {}
  std::string ClassName() const override { return "TGIFUnknownAppExtension"; }
  void WriteAppData(TStream& Stream) override;
  void ReadAppData(TStream& Stream) override;

  std::vector<std::unique_ptr<TGIFBlock>>& Blocks() { return FBlocks; }

 private:
  std::vector<std::unique_ptr<TGIFBlock>> FBlocks;
};

// The looping block of animated images ("NETSCAPE2.0").
class HENKAN_GIF_API TGIFAppExtNSLoop : public TGIFApplicationExtension {
 public:
  TGIFAppExtNSLoop(TCreateKey Key, TGIFFrame* AFrame);
  std::string ClassName() const override { return "TGIFAppExtNSLoop"; }
  void WriteAppData(TStream& Stream) override;
  void ReadAppData(TStream& Stream) override;

  // Repetitions; 0 repeats without end.
  uint16_t Loops() const { return FLoops; }
  void SetLoops(uint16_t Value) { FLoops = Value; }
  uint32_t BufferSize() const { return FBufferSize; }
  void SetBufferSize(uint32_t Value) { FBufferSize = Value; }

 private:
  uint16_t FLoops = 0;
  uint32_t FBufferSize = 0;
};

// An extension block the model has no class for, or one in a form its
// class does not read (a graphic control block of another size, an
// application block with a longer identifier): the label and the data
// sub-blocks, kept whole so that the block saves again as it was read.
class HENKAN_GIF_API TGIFUnknownExtension : public TGIFExtension {
 public:
  TGIFUnknownExtension(TCreateKey Key, TGIFFrame* AFrame) : TGIFExtension(Key, AFrame) {}
  std::string ClassName() const override { return "TGIFUnknownExtension"; }
  uint8_t ExtensionType() const override { return FLabel; }
  void SaveToStream(TStream& Stream) override;
  // Takes the label from the block.
  void LoadFromStream(TStream& Stream) override;

  void SetExtensionType(uint8_t Value) { FLabel = Value; }
  std::vector<std::unique_ptr<TGIFBlock>>& Blocks() { return FBlocks; }

 protected:
  void LoadBody(TStream& Stream) override;

 private:
  uint8_t FLabel = 0;
  std::vector<std::unique_ptr<TGIFBlock>> FBlocks;
};

// Writes Text (each line followed by CR LF, the last one only with
// TrailingLineBreak) as data sub-blocks and the 0x00 that ends them.
HENKAN_GIF_API void WriteTextBlocks(TStream& Stream, const TStringList& Text, bool TrailingLineBreak = true);
// The lines of the sub-blocks at the stream's position, split at CR LF;
// TrailingLineBreak tells whether the text ended with one.
HENKAN_GIF_API TStringList ReadTextBlocks(TStream& Stream, bool* TrailingLineBreak = nullptr);

}  // namespace henkan
