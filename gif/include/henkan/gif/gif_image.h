// The GIF image: an image of frames, each with its descriptor, local colour
// table, one byte per pixel of colour indices and its extensions, under a
// header with the logical screen and the global colour table. The writer
// serialises exactly this model (SaveToStream).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <henkan/gif/gif_color_map.h>
#include <henkan/gif/gif_exception.h>
#include <henkan/gif/gif_export.h>
#include <henkan/gif/gif_extensions.h>
#include <henkan/gif/gif_item.h>
#include <henkan/gif/gif_renderer.h>
#include <henkan/gif/gif_types.h>
#include <henkan/gif/reduction_types.h>
#include <henkan/raster/Graphics.h>

namespace henkan {

class TDIBReader;
class TGIFReader;

// ---------------------------------------------------------------------------
// The lists of the model.

// The frames of one image, in file order.
class HENKAN_GIF_API TGIFImageList : public TGIFList {
 public:
  explicit TGIFImageList(TGIFImage* AImage) : FImage(AImage) {}
  std::string ClassName() const override { return "TGIFImageList"; }
  TGIFImage* Image() const override { return FImage; }
  // Every frame in order, with a progress report after each.
  void SaveToStream(TStream& Stream) override;
  // Frames up to the trailer (or wherever the file ends); raises
  // GIFException when the file holds no image.
  void LoadFromStream(TStream& Stream) override;
  TGIFFrame* FrameAt(int Index) const;

 private:
  TGIFImage* FImage;
};

// The extensions of one frame, in file order.
class HENKAN_GIF_API TGIFExtensionList : public TGIFList {
 public:
  explicit TGIFExtensionList(TGIFFrame* AFrame) : FFrame(AFrame) {}
  std::string ClassName() const override { return "TGIFExtensionList"; }
  TGIFImage* Image() const override;
  TGIFExtension* ExtensionAt(int Index) const;
  // Appends copies of another list's extensions (through their bytes); the
  // list is not emptied first.
  void Assign(const TPersistent* Source) override;
  // Appends the extension blocks that stand at the stream's position, each
  // through the registry (TGIFExtension::FindExtension), up to a plain-text
  // block (which is read: it ends its frame).
  void LoadFromStream(TStream& Stream) override;

 private:
  friend class TGIFReader;

  TGIFFrame* FFrame;
};

// ---------------------------------------------------------------------------
// The two kinds of colour table.

class HENKAN_GIF_API TGIFGlobalColorMap : public TGIFColorMap {
 public:
  explicit TGIFGlobalColorMap(TGIFHeader* AHeader) : FHeader(AHeader) {}
  ~TGIFGlobalColorMap() override;
  std::string ClassName() const override { return "TGIFGlobalColorMap"; }
  void Warning(TGIFSeverity Severity, const std::string& Msg) override;
  // Every frame whose active map is this one.
  void CountColorUsage(TColorUsageArray& Usage) override;
  void RemapPixels(const TColorRemap& Map) override;
  bool Optimize() override;
  void Changed() override;

 private:
  TGIFHeader* FHeader;
};

class HENKAN_GIF_API TGIFLocalColorMap : public TGIFColorMap {
 public:
  explicit TGIFLocalColorMap(TGIFFrame* AFrame) : FFrame(AFrame) {}
  ~TGIFLocalColorMap() override;
  std::string ClassName() const override { return "TGIFLocalColorMap"; }
  void Warning(TGIFSeverity Severity, const std::string& Msg) override;
  // This frame's pixels only.
  void CountColorUsage(TColorUsageArray& Usage) override;
  void RemapPixels(const TColorRemap& Map) override;
  bool Optimize() override;
  void Changed() override;
  TGIFFrame* Frame() const { return FFrame; }

 private:
  TGIFFrame* FFrame;
};

// ---------------------------------------------------------------------------

class HENKAN_GIF_API TGIFHeader : public TGIFItem {
 public:
  explicit TGIFHeader(TGIFImage* GIFImage);
  ~TGIFHeader() override;
  std::string ClassName() const override { return "TGIFHeader"; }

  // gv89a for a sorted global table or an aspect ratio; the file's version
  // comes from the image, not from here.
  TGIFVersion Version() const override;
  void Assign(const TPersistent* Source) override;
  // Signature, screen descriptor and global table.
  void SaveToStream(TStream& Stream) override;
  // Reads them back: raises GIFException for a stream that is no GIF (or
  // ends before its first image), or whose screen is over the pixel
  // budget.
  void LoadFromStream(TStream& Stream) override;
  void Clear();
  // Recomputes the screen descriptor's packed byte from the global map.
  void Prepare();

  uint16_t Width() const { return FLogicalScreenDescriptor.ScreenWidth; }
  void SetWidth(uint16_t Value) { FLogicalScreenDescriptor.ScreenWidth = Value; }
  uint16_t Height() const { return FLogicalScreenDescriptor.ScreenHeight; }
  void SetHeight(uint16_t Value) { FLogicalScreenDescriptor.ScreenHeight = Value; }
  uint8_t BackgroundColorIndex() const { return FLogicalScreenDescriptor.BackgroundColorIndex; }
  void SetBackgroundColorIndex(uint8_t Value);
  TColor BackgroundColor() const;
  void SetBackgroundColor(TColor Value);
  uint8_t AspectRatio() const { return FLogicalScreenDescriptor.AspectRatio; }
  void SetAspectRatio(uint8_t Value) { FLogicalScreenDescriptor.AspectRatio = Value; }
  TGIFGlobalColorMap* ColorMap() const { return FColorMap.get(); }
  int BitsPerPixel() const { return FColorMap->BitsPerPixel(); }
  int ColorResolution() const { return BitsPerPixel() - 1; }
  const TLogicalScreenDescriptor& LogicalScreenDescriptor() const { return FLogicalScreenDescriptor; }

 private:
  friend class TGIFReader;

  TLogicalScreenDescriptor FLogicalScreenDescriptor;
  std::unique_ptr<TGIFGlobalColorMap> FColorMap;
};

// ---------------------------------------------------------------------------

class HENKAN_GIF_API TGIFFrame : public TGIFItem {
  struct TCreateKey {
    explicit TCreateKey() = default;
  };

 public:
  // A new frame at the end of GIFImage's frame list, which owns it.
  static TGIFFrame* Create(TGIFImage* GIFImage);
  TGIFFrame(TCreateKey, TGIFImage* GIFImage);
  ~TGIFFrame() override;
  std::string ClassName() const override { return "TGIFFrame"; }

  void Clear();
  // Drops the cached rendering, mask and palette.
  void Dormant();

  uint16_t Left() const { return FImageDescriptor.Left; }
  uint16_t Top() const { return FImageDescriptor.Top; }
  uint16_t Width() const { return FImageDescriptor.Width; }
  uint16_t Height() const { return FImageDescriptor.Height; }
  void SetLeft(int32_t Value) { SetBounds(Value, Top(), Width(), Height()); }
  void SetTop(int32_t Value) { SetBounds(Left(), Value, Width(), Height()); }
  void SetWidth(int32_t Value) { SetBounds(Left(), Top(), Value, Height()); }
  void SetHeight(int32_t Value) { SetBounds(Left(), Top(), Width(), Value); }
  // The bounds routine: checks, stores, reallocates the pixels on a size
  // change and grows the logical screen to hold the frame.
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  TRect BoundsRect() const;
  // Takes Right and Bottom as inclusive edges.
  void SetBoundsRect(const TRect& Value);
  TRect ClientRect() const { return {0, 0, Width(), Height()}; }

  uint8_t PixelAt(int32_t X, int32_t Y);
  // Row Y of the pixel indices (allocated on first use).
  uint8_t* RowAt(int32_t Y);
  uint8_t* Data() { return FData.get(); }
  const uint8_t* Data() const { return FData.get(); }
  int64_t DataSize() const { return FDataSize; }

  TGIFLocalColorMap* ColorMap() const { return FColorMap.get(); }
  // The local map when it has colours, else the global one when it has
  // colours, else the empty local map.
  TGIFColorMap* ActiveColorMap() const;
  TGIFExtensionList* Extensions() const { return FExtensions.get(); }
  TGIFGraphicControlExtension* GraphicControlExtension() const { return FGCE; }
  HBITMAP Mask() const { return FMask.get(); }

  bool Interlaced() const { return (FImageDescriptor.PackedFields & kInterlacedFlag) != 0; }
  void SetInterlaced(bool Value);
  int BitsPerPixel() const { return FColorMap->BitsPerPixel(); }
  int ColorResolution() const { return BitsPerPixel() - 1; }
  bool Transparent() const;
  bool Empty() const;
  TGIFVersion Version() const override;
  const TImageDescriptor& ImageDescriptor() const { return FImageDescriptor; }

  HPALETTE Palette();
  void SetPalette(HPALETTE Value);
  bool HasBitmap() const { return FBitmap != nullptr; }
  void SetHasBitmap(bool Value);
  // The cached rendering, built on first use; none for an empty frame.
  TBitmap* Bitmap();
  // Frees the cached rendering and imports a non-empty Value.
  void SetBitmap(TBitmap* Value);

  // Draws the rendering unscaled with its top-left corner at (X, Y) of the
  // canvas. With DoTransparent the pixels holding a transparent frame's
  // transparent index leave the canvas as it was.
  void Draw(TCanvas& ACanvas, int32_t X, int32_t Y, bool DoTransparent);

  // From another frame, a bitmap, another graphic or a picture holder.
  void Assign(const TPersistent* Source) override;
  // Extensions, then unless empty the descriptor, local table and image data.
  void SaveToStream(TStream& Stream) override;
  // Reads them back: the extensions, then the graphic block that follows
  // them: the image (rows top first, whatever order the file holds them
  // in), or a plain-text block (the frame then holds no pixels), or the
  // trailer. Raises GIFException for an image over the pixel budget.
  void LoadFromStream(TStream& Stream) override;

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  friend class TGIFGraphicControlExtension;
  friend class TGIFImage;
  friend class TGIFReader;

  // Every fresh pixel buffer holds this index: the transparent one of a
  // transparent frame, else 0.
  HENKAN_GIF_HIDDEN uint8_t BackgroundIndex() const;
  HENKAN_GIF_HIDDEN std::unique_ptr<uint8_t[]> NewPixelBuffer(int64_t Size) const;
  HENKAN_GIF_HIDDEN void AssignFrame(const TGIFFrame& Source);
  // The bitmap import; Source is converted to pf24bit in place when it is
  // reduced.
  HENKAN_GIF_HIDDEN void AssignBitmap(const TBitmap& Original);
  // Any other graphic, through a temporary 24-bit bitmap.
  HENKAN_GIF_HIDDEN void AssignGraphic(const TGraphic& Source);
  HENKAN_GIF_HIDDEN static void DrawIntoBitmap(TBitmap& Bitmap, TGraphic& Graphic);
  // The import of the reader's rows into the pixel data and colour map.
  HENKAN_GIF_HIDDEN void ImportIndexed1(const TDIBReader& Reader);
  HENKAN_GIF_HIDDEN void ImportIndexed4(const TDIBReader& Reader);
  HENKAN_GIF_HIDDEN void ImportIndexed8(const TDIBReader& Reader);
  // The rows of a 1- or 4-bit reader, one pixel to a byte.
  HENKAN_GIF_HIDDEN void ImportPackedIndices(const TDIBReader& Reader, unsigned Bits);
  HENKAN_GIF_HIDDEN void ImportTrueColor(const TDIBReader& Reader);
  // A running progress report for Row of the import.
  HENKAN_GIF_HIDDEN void ReportImportRow(int32_t Row);
  HENKAN_GIF_HIDDEN void MarkTransparentIndex(int32_t Index);
  // Mask pixels that are not black become transparent; Mask is converted
  // to pf8bit in place.
  HENKAN_GIF_HIDDEN void ApplyMaskBitmap(TBitmap& Mask);
  // Works on a copy: the handle stays the caller's, unchanged.
  HENKAN_GIF_HIDDEN void ApplyMaskHandle(HBITMAP Handle);
  HENKAN_GIF_HIDDEN void FreeBitmap();
  HENKAN_GIF_HIDDEN void FreeMask();
  // The rendering of the indices, or of the colours dithered onto the
  // colour cube; builds the mask when one is still wanted.
  HENKAN_GIF_HIDDEN std::unique_ptr<TBitmap> Render(bool Dithered);
  HENKAN_GIF_HIDDEN void WriteImageData(TStream& Stream);

  std::unique_ptr<TBitmap> FBitmap;
  std::unique_ptr<TRaster> FMask;
  bool FNeedMask = true;
  HPALETTE FLocalPalette;
  std::unique_ptr<uint8_t[]> FData;
  // Width times Height; 64 bits because two 16-bit sizes overflow 32.
  int64_t FDataSize = 0;
  std::unique_ptr<TGIFLocalColorMap> FColorMap;
  TImageDescriptor FImageDescriptor;
  std::unique_ptr<TGIFExtensionList> FExtensions;
  TGIFGraphicControlExtension* FGCE = nullptr;
};

// ---------------------------------------------------------------------------

// The end of a GIF stream; created only to be written.
class HENKAN_GIF_API TGIFTrailer : public TGIFItem {
 public:
  using TGIFItem::TGIFItem;
  std::string ClassName() const override { return "TGIFTrailer"; }
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;
};

// ---------------------------------------------------------------------------

// Defaults of a new image.
inline constexpr bool kGIFDefaultAnimate = false;
inline constexpr TGIFAnimationLoop kGIFDefaultAnimateLoop = TGIFAnimationLoop::glEnabled;
inline constexpr TGIFDithering kGIFDefaultDithering = TGIFDithering::gdDisabled;
inline constexpr TColorReduction kGIFDefaultColorReduction = TColorReduction::rmQuantize;
inline constexpr int32_t kGIFDefaultReductionBits = 8;
inline constexpr TDitherMode kGIFDefaultDitherMode = TDitherMode::dmFloydSteinberg;
inline constexpr int32_t kGIFDefaultAnimationSpeed = 100;
inline constexpr TColor kGIFDefaultDrawBackgroundColor = clNone;
inline constexpr bool kGIFDefaultTransparent = true;

// Whether gdAuto dithers: set once, when the screen shows 8 bits or fewer.
HENKAN_GIF_API bool GIFAutoDither();

class HENKAN_GIF_API TGIFImage : public TGraphic {
 public:
  TGIFImage();
  ~TGIFImage() override;
  TGIFImage(const TGIFImage&) = delete;
  TGIFImage& operator=(const TGIFImage&) = delete;
  std::string ClassName() const override { return "TGIFImage"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TGIFImage>(); }

  // A copy of another GIF image, a conversion of a bitmap or other graphic.
  void Assign(const TPersistent* Source) override;
  // The whole image as a GIF stream.
  void SaveToStream(TStream& Stream) override;
  // Reads a GIF stream into the model SaveToStream writes: a file henkan
  // wrote saves again byte for byte. Damage (a stream cut short, bad LZW
  // codes, a missing trailer) keeps what was decoded, missing pixels index
  // 0, and is reported through Warning (gsWarning). Raises GIFException,
  // leaving the image empty, for a stream that is no GIF or holds no image,
  // and for a screen or image over ReadOptions().MaxPixels (checked before
  // anything is allocated for it). Extensions after the last image stand
  // in a last frame without pixels (Empty), and so does a plain-text block
  // with the extensions before it. The screen is the file's, as browsers
  // show it: grown only to hold a first image larger than it; later images
  // may reach beyond it, and are drawn clipped.
  void LoadFromStream(TStream& Stream) override;
  void Draw(TCanvas& ACanvas, const TRect& Rect) override;
  bool Equals(const TGraphic* Graphic) const override { return Graphic == this; }
  // image/gif (the image as SaveToStream writes it) and image/bmp (its
  // first image as a viewer shows it, with straight alpha).
  void SaveToClipboardFormat(TClipboardItems& Items) override;
  // image/gif as LoadFromStream reads it; image/bmp assigned as a bitmap.
  void LoadFromClipboardFormat(const TClipboardFormat& Format, const std::vector<uint8_t>& Data) override;

  bool Empty() const override;
  // The logical screen.
  int32_t Width() const override;
  int32_t Height() const override;
  void SetWidth(int32_t Value) override;
  void SetHeight(int32_t Value) override;
  HPALETTE Palette() override;
  void SetPalette(HPALETTE Value) override;
  void SetTransparent(bool Value) override;

  // The factory of the animation renderer; a subclass may hand out its own.
  virtual std::unique_ptr<TCustomGIFRenderer> CreateRenderer();
  // Hands a warning to OnWarning; without one, errors raise and warnings
  // go to OnReadWarning, the route of every image class.
  virtual void Warning(TObject* Sender, TGIFSeverity Severity, const std::string& Msg);
  // The images that hold pixels, as the renderer counts them.
  int32_t FrameCount() const override;
  // The logical screen once image Index is drawn (going on to Index + 1
  // costs one image; the animation is left where it is), 24-bit
  // when every pixel is opaque, else 32-bit with alpha premultiplied under
  // the alpha preset afDefined, straight under afIgnored.
  std::unique_ptr<TBitmap> FrameBitmap(int32_t Index) override;
  // The same screen without a copy: the bitmap takes the canvas itself,
  // and the next image asked for is composited again from image 0. The
  // last image of the file is always handed out so.
  std::unique_ptr<TBitmap> LastFrameBitmap(int32_t Index) override;
  // Also forgets the composited image drawn while animating.
  void Changed(TObject* Sender) override;

  TGIFImageList* Images() const { return FImages.get(); }
  TGIFHeader* Header() const { return FHeader.get(); }
  TGIFGlobalColorMap* GlobalColorMap() const { return FHeader->ColorMap(); }
  TGIFVersion Version() const;
  int BitsPerPixel() const;
  int ColorResolution() const;
  bool IsTransparent() const;

  uint8_t BackgroundColorIndex() const { return FHeader->BackgroundColorIndex(); }
  void SetBackgroundColorIndex(uint8_t Value);
  TColor BackgroundColor() const { return FHeader->BackgroundColor(); }
  void SetBackgroundColor(TColor Value);
  uint8_t AspectRatio() const { return FHeader->AspectRatio(); }
  void SetAspectRatio(uint8_t Value);
  TGIFDithering Dithering() const { return FDithering; }
  void SetDithering(TGIFDithering Value);
  bool Animate() const { return FAnimate; }
  void SetAnimate(bool Value);
  TGIFAnimationLoop AnimateLoop() const { return FAnimateLoop; }
  void SetAnimateLoop(TGIFAnimationLoop Value);
  int32_t AnimationSpeed() const { return FAnimationSpeed; }
  void SetAnimationSpeed(int32_t Value);
  int32_t ReductionBits() const { return FReductionBits; }
  void SetReductionBits(int32_t Value);
  TColorReduction ColorReduction() const { return FColorReduction; }
  void SetColorReduction(TColorReduction Value) { FColorReduction = Value; }
  TDitherMode DitherMode() const { return FDitherMode; }
  void SetDitherMode(TDitherMode Value) { FDitherMode = Value; }
  TColor DrawBackgroundColor() const { return FDrawBackgroundColor; }
  void SetDrawBackgroundColor(TColor Value) { FDrawBackgroundColor = Value; }
  const TGIFWarning& OnWarning() const { return FOnWarning; }
  void SetOnWarning(TGIFWarning Value) { FOnWarning = std::move(Value); }
  bool ShouldDither() const;

  // New frames from a GIF image (one per frame), a frame or a graphic;
  // answers the last frame made.
  TGIFFrame* Add(const TPersistent* Source);
  void Clear();
  void Dormant();
  // Drops the cached renderings and palettes; a lone frame's local table
  // becomes the global one.
  void Pack();
  // One global table of the used colours, sorted by use; every frame's
  // pixels renumbered.
  void OptimizeColorMap();
  // The whole logical screen rendered from frame 0; none without frames.
  TBitmap* Bitmap();
  // The colour shown behind transparent pixels: DrawBackgroundColor, else
  // the window colour without a global map, else the header's background
  // colour; its colour-cube colour when the image dithers.
  TColor EffectiveBackgroundColor();

  // Drawing and animation. With Animate off, Draw shows Bitmap; with it
  // on, the image the animation stands at, composited as a viewer shows it
  // (the renderer's). Nothing here runs a timer: a viewer drives the clock
  // with AdvanceAnimation and draws again when the image changes.
  //
  // The renderer, made by CreateRenderer on first use.
  TCustomGIFRenderer* Renderer();
  // Stops the animation: the renderer and its canvas are destroyed and the
  // clock goes back to the start. Every change that affects drawing does it.
  void StopDraw();
  // Holds the animation (the clock stands still) until as many ResumeDraw.
  void SuspendDraw();
  void ResumeDraw();
  // Whether an animation is running: Animate on, a viewer has advanced or
  // drawn it, not all of its plays are over, and it is not held.
  bool Drawing() const { return IsDrawing; }
  // Moves the clock on by Elapsed real milliseconds, scaled by
  // AnimationSpeed (at 200 percent the delays pass twice as fast; at 0 the
  // animation stands). Does nothing with Animate off or while held.
  void AdvanceAnimation(int64_t Elapsed);
  // Play milliseconds since the animation started (those of the file's
  // delays at 100 percent).
  int64_t AnimationTime() const { return FAnimationTime / kPercent; }
  // Where the clock stands: the image Draw shows, the plays behind it,
  // whether all are over. Frame 0 without frames.
  TGIFAnimationPosition AnimationPosition();
  // Real milliseconds at AnimationSpeed until the image shown gives way to
  // the next; -1 when it never does (the animation is over or stands).
  int64_t TimeToNextFrame();

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  friend class TGIFFrame;
  friend class TGIFGlobalColorMap;

  void FreeBitmap() { FBitmap.reset(); }
  // Clear without the change notification.
  HENKAN_GIF_HIDDEN void ClearContent();
  // Destroys a frame of this image that an assignment failed to fill.
  HENKAN_GIF_HIDDEN void DiscardFrame(TGIFFrame* Frame);
  HENKAN_GIF_HIDDEN void AssignImage(const TGIFImage& Source);
  // The composited image the animation stands at, rendered when it moved.
  HENKAN_GIF_HIDDEN TBitmap* AnimationBitmap();
  // Drawing or held, by whether the animation still runs at Position.
  HENKAN_GIF_HIDDEN void NoteRunning(const TGIFAnimationPosition& Position);

  // The clock counts hundredths of play milliseconds, so that speeds of
  // any percent add up without loss.
  static constexpr int64_t kPercent = 100;

  bool FAnimate = kGIFDefaultAnimate;
  TGIFAnimationLoop FAnimateLoop = kGIFDefaultAnimateLoop;
  TGIFDithering FDithering = kGIFDefaultDithering;
  bool IsDrawing = false;
  bool IsInsideGetPalette = false;
  std::unique_ptr<TGIFImageList> FImages;
  std::unique_ptr<TGIFHeader> FHeader;
  HPALETTE FGlobalPalette;
  TColorReduction FColorReduction = kGIFDefaultColorReduction;
  int32_t FReductionBits = kGIFDefaultReductionBits;
  TGIFWarning FOnWarning;
  std::unique_ptr<TBitmap> FBitmap;
  int32_t FAnimationSpeed = kGIFDefaultAnimationSpeed;
  TColor FDrawBackgroundColor = kGIFDefaultDrawBackgroundColor;
  std::unique_ptr<TCustomGIFRenderer> FRenderer;
  // FrameBitmap's own, apart from the animation's, so that handing out an
  // image moves no animation a viewer plays.
  std::unique_ptr<TCustomGIFRenderer> FFrameRenderer;
  TDitherMode FDitherMode = kGIFDefaultDitherMode;
  int32_t FDrawSuspendCount = 0;
  // An animation was running when drawing was held; it runs on when the
  // last hold ends.
  bool FSuspendedAnimation = false;
  // Play time in hundredths of a millisecond.
  int64_t FAnimationTime = 0;
  std::unique_ptr<TBitmap> FAnimationBitmap;
  int32_t FAnimationFrame = -1;
};

}  // namespace henkan
