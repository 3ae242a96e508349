/*
 * Ties canvases to the rasters they draw into and reports changes around drawing. Drawing calls
 * get their raster through Target(), which calls CreateHandle() while none is selected; a bitmap's
 * canvas then takes the raster away from other canvases before selecting it. SelectTarget() lists
 * a canvas while it has a raster, under a shared lock, and DeselectRaster() searches that list. A
 * released canvas asks for a raster again at its next drawing call.
 */
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include <henkan/raster/Graphics.h>
#include "raster_internal.h"

namespace henkan {

namespace {

// The live canvases that hold a drawing context, so that a raster can be
// taken out of every context that has it selected.
struct TCanvasList {
  std::mutex Lock;
  std::set<TCanvas*> Canvases;
};

TCanvasList& CanvasList() {
  static TCanvasList List;
  return List;
}

}  // namespace

std::mutex& BitmapImageLock() {
  static std::mutex Lock;
  return Lock;
}

void DeselectRaster(const TRaster* Raster) {
  if (Raster == nullptr) return;
  std::vector<TCanvas*> Holding;
  {
    TCanvasList& List = CanvasList();
    std::lock_guard Guard(List.Lock);
    for (TCanvas* C : List.Canvases)
      if (C->Selected() == Raster) Holding.push_back(C);
  }
  // Released after the guard's scope has ended: ReleaseHandle() goes through SelectTarget(), which
  // takes the same non-recursive lock and erases from the set walked above.
  for (TCanvas* C : Holding) C->ReleaseHandle();
}

TCanvas::~TCanvas() { ReleaseHandle(); }

void TCanvas::SelectTarget(TRaster* Raster) {
  TCanvasList& List = CanvasList();
  std::lock_guard Guard(List.Lock);
  FTarget = Raster;
  if (Raster != nullptr) List.Canvases.insert(this);
  else List.Canvases.erase(this);
}

void TCanvas::ReleaseHandle() {
  if (FTarget == nullptr) return;
  SelectTarget(nullptr);
}

void TCanvas::RequiredState() {
  if (FTarget == nullptr) CreateHandle();
}

// Can still be null after CreateHandle(), so callers test the result.
TRaster* TCanvas::Target() {
  RequiredState();
  return FTarget;
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

TColor TCanvas::Pixels(int32_t X, int32_t Y) {
  TRaster* Raster = Target();
  if (Raster == nullptr) return static_cast<TColor>(0xFFFFFFFF);
  return GetPixel(*Raster, X, Y);
}

void TCanvas::SetPixels(int32_t X, int32_t Y, TColor Color) {
  Changing();
  if (TRaster* Raster = Target()) SetPixel(*Raster, X, Y, ColorToRGB(Color));
  Changed();
}

// With a brush style other than bsSolid nothing is painted, yet both change events still fire.
void TCanvas::FillRect(const TRect& Rect) {
  Changing();
  if (TRaster* Raster = Target(); Raster != nullptr && FBrush.Style == TBrushStyle::bsSolid)
    FillRasterRect(*Raster, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, ColorToRGB(FBrush.Color));
  Changed();
}

void TCanvas::Draw(int32_t X, int32_t Y, TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->Empty()) return;
  StretchDraw({X, Y, X + Graphic->Width(), Y + Graphic->Height()}, Graphic);
}

void TCanvas::StretchDraw(const TRect& Rect, TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->Empty()) return;
  Changing();
  Graphic->Draw(*this, Rect);
  Changed();
}

// ---------------------------------------------------------------------------

TBitmapCanvas::TBitmapCanvas(TBitmap* ABitmap) : FBitmap(ABitmap) {}

TBitmapCanvas::~TBitmapCanvas() { ReleaseHandle(); }

void TBitmapCanvas::CreateHandle() {
  FBitmap->HandleNeeded();
  TRaster* Raster = FBitmap->FImage->FRaster.get();
  // A raster lives in one drawing context at a time.
  DeselectRaster(Raster);
  // Must follow DeselectRaster(), which would otherwise find this canvas among the holders too. A
  // null raster leaves the canvas unlisted.
  SelectTarget(Raster);
}

}  // namespace henkan
