// The raster of the system: the image base class TGraphic, the shared,
// copy-on-write bitmap TBitmap that the BMP reader fills and every encoder
// reads, its canvas, and the picture holder of the preview.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <henkan/platform/clipboard.h>
#include <henkan/platform/colors.h>
#include <henkan/platform/dib.h>
#include <henkan/platform/exceptions.h>
#include <henkan/platform/object.h>
#include <henkan/platform/palette.h>
#include <henkan/platform/streams.h>
#include <henkan/raster/raster_export.h>

namespace henkan {

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum class TAlphaFormat { afIgnored, afDefined, afPremultiplied };
enum class TBitmapHandleType { bmDIB, bmDDB };
enum class TTransparentMode { tmAuto, tmFixed };
enum class TProgressStage { psStarting, psRunning, psEnding };

HENKAN_RASTER_API const char* PixelFormatName(TPixelFormat Format);
HENKAN_RASTER_API const char* AlphaFormatName(TAlphaFormat Format);
HENKAN_RASTER_API const char* HandleTypeName(TBitmapHandleType Type);

struct HENKAN_RASTER_API TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TProgressEvent = std::function<void(TObject* Sender, TProgressStage Stage, uint8_t PercentDone,
                                          bool RedrawNow, const TRect& R, const std::string& Msg)>;

class TCanvas;
class TBitmap;
class TGraphic;

// A reader's report of damage it read past: the picture loads all the
// same. One message a finding, in the reader's words.
using TReadWarningEvent = std::function<void(const TGraphic& Sender, const std::string& Message)>;

// ---------------------------------------------------------------------------
// Reference-counted objects shared between images: rasters and JPEG data.

class HENKAN_RASTER_API TSharedImage {
 public:
  TSharedImage() = default;
  TSharedImage(const TSharedImage&) = delete;
  TSharedImage& operator=(const TSharedImage&) = delete;
  virtual ~TSharedImage() = default;

  void Reference() { FRefCount.fetch_add(1, std::memory_order_relaxed); }
  // Releasing the last reference frees the object.
  void Release() {
    if (FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t RefCount() const { return FRefCount.load(std::memory_order_acquire); }

 private:
  std::atomic<int32_t> FRefCount{0};
};

// An owning reference to a TSharedImage (intrusive count).
template <class T>
class TSharedRef {
 public:
  TSharedRef() = default;
  explicit TSharedRef(T* Object) : FObject(Object) {
    if (FObject) FObject->Reference();
  }
  TSharedRef(const TSharedRef& Other) : TSharedRef(Other.FObject) {}
  TSharedRef(TSharedRef&& Other) noexcept : FObject(std::exchange(Other.FObject, nullptr)) {}
  TSharedRef& operator=(TSharedRef Other) noexcept {
    std::swap(FObject, Other.FObject);
    return *this;
  }
  ~TSharedRef() {
    if (FObject) FObject->Release();
  }
  template <class... Args>
  static TSharedRef Make(Args&&... A) {
    return TSharedRef(new T(std::forward<Args>(A)...));
  }
  T* get() const { return FObject; }
  T* operator->() const { return FObject; }
  T& operator*() const { return *FObject; }
  explicit operator bool() const { return FObject != nullptr; }

 private:
  T* FObject = nullptr;
};

// ---------------------------------------------------------------------------

// How an image of any class reads the files it loads: the one set of
// choices every reader takes, whatever the format. The defaults set no
// limit: an image reads every file its pixel memory can hold.
struct HENKAN_RASTER_API TReadOptions {
  // The largest declared picture accepted, in pixels (width x height); a
  // larger one is refused before anything is allocated for it. 0: no limit.
  uint64_t MaxPixels = 0;
  // Turn the picture upright as its EXIF orientation says (JPEG APP1, PNG
  // eXIf), as browsers show it. False: the rows as stored.
  bool ApplyOrientation = false;
  // Convert a picture with an ICC profile, or a PNG with gAMA or cHRM and
  // neither sRGB nor iCCP, to sRGB, as browsers show it; an untagged or
  // sRGB picture keeps its values. False: the values as stored.
  bool ConvertToSRGB = false;
  // The alpha preset: the AlphaFormat a picture with alpha takes as it
  // becomes a bitmap (FrameBitmap; a TBitmap as it loads). afDefined
  // premultiplies its colours by alpha, as the window's 32-bit preset
  // does; afIgnored keeps them straight (a TBitmap then does as its own
  // AlphaFormat before the load says).
  TAlphaFormat AlphaPreset = TAlphaFormat::afIgnored;
  // The picture is wanted only as a bitmap (henkan-convert,
  // LoadPictureBitmap): a reader may decode it straight into the raster a
  // TBitmap takes and move that raster into the first bitmap the image is
  // assigned to, making no pixel memory of its own. The image keeps the
  // rest of what it read (a PNG image its chunks).
  bool ForBitmap = false;
};

// Budgets times Options.MaxPixels, saturating at UINT64_MAX; 0: no limit.
HENKAN_RASTER_API uint64_t PixelBudget(const TReadOptions& Options, uint64_t Budgets = 1);
// Whether Width x Height pixels fit in PixelBudget(Options, Budgets), the
// product saturating too, so that nothing wraps whatever the sizes. Every
// reader asks it before it allocates anything for a picture.
HENKAN_RASTER_API bool WithinPixelBudget(uint64_t Width, uint64_t Height, const TReadOptions& Options,
                                         uint64_t Budgets = 1);

// The abstract image: size, emptiness, transparency, palette, change and
// progress notification, and loading and saving around streams.
class HENKAN_RASTER_API TGraphic : public TPersistent {
 public:
  std::string ClassName() const override { return "TGraphic"; }
  // The virtual constructor: a new, empty image of the same class.
  virtual std::unique_ptr<TGraphic> NewInstance() const = 0;

  virtual bool Empty() const = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual void SetWidth(int32_t Value) = 0;
  virtual void SetHeight(int32_t Value) = 0;
  virtual void SetSize(int32_t AWidth, int32_t AHeight);

  virtual HPALETTE Palette() { return nullptr; }
  virtual void SetPalette(HPALETTE) {}
  virtual bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool Value);
  virtual bool SupportsPartialTransparency() const { return false; }

  bool Modified() const { return FModified; }
  // True runs the change notification; False only clears the flag.
  void SetModified(bool Value);
  bool PaletteModified() const { return FPaletteModified; }
  void SetPaletteModified(bool Value) { FPaletteModified = Value; }

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Handler) { FOnChange = std::move(Handler); }
  const TProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TProgressEvent Handler) { FOnProgress = std::move(Handler); }

  // The change notification: sets Modified and calls OnChange.
  virtual void Changed(TObject* Sender);
  // The progress notification: calls OnProgress when one is assigned.
  void Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R,
                const std::string& Msg);

  // Draws the image into Rect of the canvas.
  virtual void Draw(TCanvas& ACanvas, const TRect& Rect) = 0;
  virtual bool Equals(const TGraphic* Graphic) const;

  virtual void LoadFromStream(TStream& Stream) = 0;
  // Writes the image in its class's format; an empty image raises its
  // class's error and writes nothing.
  virtual void SaveToStream(TStream& Stream) = 0;
  // The choices of the next loads, whatever the class (not copied by
  // Assign: they belong to this image object, not to its picture).
  const TReadOptions& ReadOptions() const { return FReadOptions; }
  void SetReadOptions(const TReadOptions& Value) { FReadOptions = Value; }
  // Where every reader reports the damage it reads past, whatever the
  // class: called once a finding, as the reader meets it, which for a
  // picture decoded on first use (JPEG) is when it is first drawn or
  // assigned. Without a handler the warnings are dropped.
  const TReadWarningEvent& OnReadWarning() const { return FOnReadWarning; }
  void SetOnReadWarning(TReadWarningEvent Handler) { FOnReadWarning = std::move(Handler); }

  // The images the graphic holds: 1 for a still picture (0 when empty);
  // an animation's images that hold pixels.
  virtual int32_t FrameCount() const { return Empty() ? 0 : 1; }
  // Image Index (0 <= Index < FrameCount()) as a new bitmap, as a viewer
  // shows it once that image is drawn: the graphic assigned to a bitmap
  // whose AlphaFormat is ReadOptions().AlphaPreset, so that a picture with
  // alpha comes 32-bit (premultiplied under afDefined, straight under
  // afIgnored) and an opaque one 24-bit; a bitmap hands out its own
  // picture. An Index out of range raises EInvalidGraphicOperation.
  virtual std::unique_ptr<TBitmap> FrameBitmap(int32_t Index);
  // The same for a caller that asks for no image after Index: a graphic
  // that composites its images may then hand over the memory it would
  // keep for the next one (an animation's canvas) instead of copying it.
  virtual std::unique_ptr<TBitmap> LastFrameBitmap(int32_t Index) { return FrameBitmap(Index); }
  // Whether the last decoding to a bitmap converted the colours to sRGB
  // through the picture's colour description (ReadOptions().ConvertToSRGB);
  // never for a class that keeps no such description.
  virtual bool ColoursConverted() const { return false; }
  // Opens the file for reading, then LoadFromStream.
  virtual void LoadFromFile(const std::string& FileName);
  // SaveToStream into a replacement of the file (TReplacingFileStream),
  // which takes the file's name only when the whole save succeeded; a save
  // that raises leaves an earlier file as it was.
  virtual void SaveToFile(const std::string& FileName);

  // The image as clipboard data: appends each format the class offers
  // (its own first) that Items do not hold yet. The base offers none.
  virtual void SaveToClipboardFormat(TClipboardItems& Items);
  // Replaces the image by clipboard data of Format. The base reads none:
  // EInvalidGraphic "サポートされていないクリップボードの形式です".
  virtual void LoadFromClipboardFormat(const TClipboardFormat& Format, const std::vector<uint8_t>& Data);

 protected:
  TGraphic() = default;
  [[noreturn]] static void RaiseUnknownClipboardFormat();
  // SaveToStream into memory, and LoadFromStream from memory: what the
  // clipboard operations exchange.
  std::vector<uint8_t> SavedBytes();
  void LoadFromBytes(const std::vector<uint8_t>& Data);
  // The bitmap of clipboard data of image/bmp, read under this graphic's
  // read options (its pixel budget, as its own format is read): what a
  // class that also takes image/bmp builds itself from. Any other format
  // raises as RaiseUnknownClipboardFormat.
  std::unique_ptr<TBitmap> ClipboardBitmap(const TClipboardFormat& Format, const std::vector<uint8_t>& Data) const;

  // Fields a descendant copies without a notification (Assign).
  TNotifyEvent FOnChange;
  TProgressEvent FOnProgress;
  bool FModified = false;
  bool FTransparent = false;
  bool FPaletteModified = false;
  TReadOptions FReadOptions;
  TReadWarningEvent FOnReadWarning;

  // Hands a warning to OnReadWarning, when there is one.
  void ReadWarning(const std::string& Message) const;
  // Raises EInvalidGraphicOperation unless 0 <= Index < FrameCount().
  void CheckFrameIndex(int32_t Index) const;
};

// ---------------------------------------------------------------------------

// The shared raster record behind one or more TBitmaps.
class HENKAN_RASTER_API TBitmapImage : public TSharedImage {
 public:
  TBitmapImage() = default;

  // The one raster: the handle Handle hands out and, when it is
  // device-independent, also the section that owns the pixel memory.
  std::unique_ptr<TRaster> FRaster;
  std::unique_ptr<TRaster> FMaskHandle;     // 1-bit mask, built on demand
  HPALETTE FPalette;                        // the logical palette, built on demand
  TDIBSection FDIB;                         // the description of the raster
  std::unique_ptr<TMemoryStream> FSaveStream;  // the file bytes of a compressed BMP
  bool FHalftone = false;
  bool FOS2Format = false;
};

class TBitmap;

enum class TBrushStyle { bsSolid, bsClear };
enum class TCopyMode { cmSrcCopy, cmSrcInvert };

struct HENKAN_RASTER_API TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

// A drawing surface over one raster (its drawing context). Reading a pixel
// only reads; every drawing operation is announced to the owner first
// (Changing) and reported after (Changed).
class HENKAN_RASTER_API TCanvas : public TPersistent {
 public:
  ~TCanvas() override;
  std::string ClassName() const override { return "TCanvas"; }

  // 0x00BBGGRR of the pixel at (X, Y) from the top; 0xFFFFFFFF outside.
  TColor Pixels(int32_t X, int32_t Y);
  void SetPixels(int32_t X, int32_t Y, TColor Color);

  TBrush& Brush() { return FBrush; }
  TCopyMode CopyMode() const { return FCopyMode; }
  void SetCopyMode(TCopyMode Mode) { FCopyMode = Mode; }

  void FillRect(const TRect& Rect);
  // Draws Graphic with its top-left corner at (X, Y).
  void Draw(int32_t X, int32_t Y, TGraphic* Graphic);
  void StretchDraw(const TRect& Rect, TGraphic* Graphic);

  // The raster drawn on, made ready for drawing (null when there is none).
  TRaster* Target();
  bool HandleAllocated() const { return FTarget != nullptr; }
  // The raster selected now, without making a context.
  TRaster* Selected() const { return FTarget; }
  // Drops the drawing context; the next access makes it again.
  void ReleaseHandle();

  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

  // Announce and report a drawing operation.
  void Changing();
  void Changed();

 protected:
  // Selects the raster into the drawing context; called on first access.
  virtual void CreateHandle() = 0;
  void SelectTarget(TRaster* Raster);

 private:
  HENKAN_RASTER_HIDDEN void RequiredState();

  TRaster* FTarget = nullptr;
  TBrush FBrush;
  TCopyMode FCopyMode = TCopyMode::cmSrcCopy;
};

// The canvas of a TBitmap.
class HENKAN_RASTER_API TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* ABitmap);
  ~TBitmapCanvas() override;
  std::string ClassName() const override { return "TBitmapCanvas"; }

 protected:
  void CreateHandle() override;

 private:
  TBitmap* FBitmap;
};

// What the last load of a bitmap found missing or out of place in a file it
// still read (the picture loads all the same; missing pixels are zero).
struct HENKAN_RASTER_API TBmpReadDamage {
  // Bytes of uncompressed pixel data the file lacks, of the bytes a whole
  // picture needs (the last row's padding not counted).
  uint64_t MissingPixelBytes = 0;
  uint64_t PixelDataBytes = 0;
  // The run-length codes ended before the end-of-bitmap code with rows
  // still to fill.
  bool RunLengthEndedEarly = false;
  // Pixels whose colour index lies beyond the colour table, and the
  // table's length.
  uint64_t IndicesBeyondTable = 0;
  uint32_t ColorTableSize = 0;

  bool Any() const { return MissingPixelBytes != 0 || RunLengthEndedEarly || IndicesBeyondTable != 0; }
};

// The bitmap: a shared, copy-on-write device-independent raster.
class HENKAN_RASTER_API TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  std::string ClassName() const override { return "TBitmap"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TBitmap>(); }

  void Assign(const TPersistent* Source) override;

  bool Empty() const override;
  int32_t Width() const override;
  int32_t Height() const override;
  void SetWidth(int32_t Value) override;
  void SetHeight(int32_t Value) override;
  void SetSize(int32_t AWidth, int32_t AHeight) override;

  TPixelFormat PixelFormat() const;
  void SetPixelFormat(TPixelFormat Value);
  TAlphaFormat AlphaFormat() const { return FAlphaFormat; }
  void SetAlphaFormat(TAlphaFormat Value);
  TBitmapHandleType HandleType() const;
  void SetHandleType(TBitmapHandleType Value);
  bool Monochrome() const;
  void SetMonochrome(bool Value);
  bool IgnorePalette() const { return FIgnorePalette; }
  void SetIgnorePalette(bool Value);

  // Address of image row Row (0 = top), after un-sharing. The address stays
  // valid until the raster is replaced.
  uint8_t* RowAddress(int32_t Row);
  // The raster handle, after un-sharing; a dormant bitmap is reloaded.
  HBITMAP Handle();
  // The same two for readers: a dormant bitmap is reloaded, but a shared
  // raster is read where it is instead of being copied first, since nothing
  // is written through these. Valid until the raster is replaced.
  const TRaster* ReadOnlyHandle() const;
  const uint8_t* ReadOnlyRowAddress(int32_t Row) const;
  // Installs a raster that the bitmap then owns (null empties it).
  void SetHandle(std::unique_ptr<TRaster> Raster);
  // Hands the raster to the caller and forgets it.
  std::unique_ptr<TRaster> ReleaseHandle();
  // The 1-bit transparency mask (white where the transparent colour is).
  HBITMAP MaskHandle();
  TCanvas* Canvas();

  HPALETTE Palette() override;
  void SetPalette(HPALETTE Value) override;
  HPALETTE ReleasePalette();

  TColor TransparentColor() const;
  void SetTransparentColor(TColor Value);
  TTransparentMode TransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode Value);
  bool SupportsPartialTransparency() const override;

  // Keeps only the saved file image of a compressed bitmap; the raster is
  // rebuilt from it on the next access.
  void Dormant();
  // The un-sharing step: a shared raster is copied into a private one.
  void FreeImage();

  void Changed(TObject* Sender) override;
  void Draw(TCanvas& ACanvas, const TRect& Rect) override;

  // Reads a BMP file under ReadOptions(); the damage it reads past goes to
  // OnReadWarning, one message a kind, and stays in ReadDamage.
  void LoadFromStream(TStream& Stream) override;
  // A bitmap sharing this one's picture, whatever the alpha preset: the
  // file's own pixels, premultiplied as the load premultiplied them.
  std::unique_ptr<TBitmap> FrameBitmap(int32_t Index) override;
  // What the load of the picture now held found damaged, the record of
  // its warnings (a failed load keeps the previous picture and its damage;
  // an empty one has none).
  const TBmpReadDamage& ReadDamage() const { return FReadDamage; }
  // Writes the raster as an uncompressed BMP file; an empty bitmap raises
  // EInvalidGraphic.
  void SaveToStream(TStream& Stream) override;
  // image/bmp: the picture as a BMP file, a 32-bit one with straight alpha
  // as other programs read it.
  void SaveToClipboardFormat(TClipboardItems& Items) override;
  // image/bmp, read as LoadFromStream reads a file (with the bitmap's
  // preset and read options).
  void LoadFromClipboardFormat(const TClipboardFormat& Format, const std::vector<uint8_t>& Data) override;

  // The shared record (read-only view for tests and the preview).
  const TBitmapImage* Image() const { return FImage.get(); }
  const TDIBSection& Description() const { return FImage->FDIB; }

  // Premultiplies (or un-premultiplies) the colours of a 32-bit raster by
  // its fourth byte.
  void PremultiplyPixels();
  void UnpremultiplyPixels();

 private:
  friend class TBitmapCanvas;
  friend void ReadBitmapBody(TBitmap& Bitmap, TStream& Stream, uint32_t Remaining, const uint8_t* FileHeader);

  // The caches the reading accessors fill: the raster of a dormant bitmap
  // reloaded from its saved file image, and a raster in another form made
  // a device-independent section. Neither changes what the bitmap shows.
  HENKAN_RASTER_HIDDEN void HandleNeeded() const;
  HENKAN_RASTER_HIDDEN void DIBNeeded() const;
  // Installs a new record (raster, palette, saved image, core flag) under the
  // global lock.
  HENKAN_RASTER_HIDDEN void NewImage(std::unique_ptr<TRaster> Raster, HPALETTE Palette, const TDIBSection& DIB,
                                     bool OS2Format, std::unique_ptr<TMemoryStream> SaveStream = nullptr);
  HENKAN_RASTER_HIDDEN void InstallEmptyImage();
  // Makes Image the bitmap's record, under the global lock.
  HENKAN_RASTER_HIDDEN void InstallRecord(TSharedRef<TBitmapImage> Image) const;
  // Rebuilds the raster with Header, mapping through NewPalette.
  HENKAN_RASTER_HIDDEN void CopyImage(const TBitmapInfoHeader& Header, const uint32_t* Masks, HPALETTE NewPalette);
  // The raster taken out of the record and narrowed to Header in its own
  // memory, when that is the conversion asked for and no one shares it.
  HENKAN_RASTER_HIDDEN std::unique_ptr<TRaster> NarrowOwnRaster(const TBitmapInfoHeader& Header);
  HENKAN_RASTER_HIDDEN void Changing();
  HENKAN_RASTER_HIDDEN void ReleaseCanvasContext() const;

  // The record is replaced by HandleNeeded and DIBNeeded, which reading
  // accessors call; the mask flags follow the record.
  mutable TSharedRef<TBitmapImage> FImage;
  std::unique_ptr<TBitmapCanvas> FCanvas;
  bool FIgnorePalette = false;
  mutable bool FMaskBitsValid = false;
  mutable bool FMaskValid = false;
  TColor FTransparentColor = clDefault;
  TTransparentMode FTransparentMode = TTransparentMode::tmAuto;
  TAlphaFormat FAlphaFormat = TAlphaFormat::afIgnored;
  TBmpReadDamage FReadDamage;
};

// Builds a new raster described by Header (and Masks) from OldRaster:
// a direct pixel conversion when the sizes match and the new format has more
// than 8 bits, else a fill (Canvas's brush or white) and a top-left copy with
// colours mapped to the new format. Null when the size is 0.
HENKAN_RASTER_API std::unique_ptr<TRaster> RebuildRaster(const TRaster* OldRaster, const HPALETTE& NewPalette,
                                                         TCanvas* Canvas, const TBitmapInfoHeader& Header,
                                                         const uint32_t* Masks);

// Reads the part of a BMP file after the 14-byte file header into Bitmap.
// FileHeader is null when the body is read without one.
HENKAN_RASTER_API void ReadBitmapBody(TBitmap& Bitmap, TStream& Stream, uint32_t Remaining, const uint8_t* FileHeader);

// ---------------------------------------------------------------------------

// A holder of one graphic, as the preview control keeps it.
class HENKAN_RASTER_API TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;
  std::string ClassName() const override { return "TPicture"; }

  TGraphic* Graphic() const { return FGraphic.get(); }
  // Takes a copy of Value's content (Assign into a graphic of its class).
  void SetGraphic(const TGraphic* Value);
  // The held graphic when it is a TBitmap. A held graphic of any other
  // class (PNG, JPEG, GIF) is not converted: it is freed and replaced by a
  // new, empty TBitmap, which is what comes back. To have such a picture
  // as a bitmap, assign it to one (or ask its FrameBitmap).
  TBitmap* Bitmap();
  int32_t Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int32_t Height() const { return FGraphic ? FGraphic->Height() : 0; }

  void Assign(const TPersistent* Source) override;
  // Loads the file into a new graphic of the class the picture registry
  // holds for its extension (without case); an extension none is
  // registered for raises EInvalidGraphic and leaves the picture as it was.
  // Defined by the registry, henkan::formats (<henkan/formats/
  // picture_registry.h>), the library above the image modules that knows
  // them all: a program calling it links that library.
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);

  TNotifyEvent OnChange;

 private:
  // Exported: LoadFromFile, defined by henkan::formats, calls it.
  void Changed();
  std::unique_ptr<TGraphic> FGraphic;
};

}  // namespace henkan
