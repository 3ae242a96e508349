// The progress reports around one operation of a graphic: psStarting at
// 0 percent when the scope begins, psEnding when it ends, at the percent
// Done gives or at 0 when the operation is left early (an exception, an
// early return).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include <henkan/raster/Graphics.h>
#include <henkan/raster/raster_export.h>

namespace henkan {

class HENKAN_RASTER_API TProgressScope {
 public:
  // Redraw gives the RedrawNow flag of the end report when it is made
  // (none: false); the start report never asks for a redraw.
  TProgressScope(TGraphic& Graphic, TObject* Sender, std::string Message, std::function<bool()> Redraw = nullptr)
      : FGraphic(Graphic), FSender(Sender), FMessage(std::move(Message)), FRedraw(std::move(Redraw)) {
    FGraphic.Progress(FSender, TProgressStage::psStarting, 0, false, TRect{}, FMessage);
  }
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;

  // Left early: the end at 0 percent. While an exception passes, a handler
  // that raises from the end report cannot replace it.
  ~TProgressScope() noexcept(false) {
    if (FEnded) return;
    if (std::uncaught_exceptions() <= FExceptions) {
      End(0);
      return;
    }
    try {
      End(0);
    } catch (...) {
    }
  }

  // The operation finished: the end report at Percent.
  void Done(uint8_t Percent = 100) { End(Percent); }

 private:
  void End(uint8_t Percent) {
    FEnded = true;
    FGraphic.Progress(FSender, TProgressStage::psEnding, Percent, FRedraw ? FRedraw() : false, TRect{}, FMessage);
  }

  TGraphic& FGraphic;
  TObject* FSender;
  const std::string FMessage;
  const std::function<bool()> FRedraw;
  const int FExceptions = std::uncaught_exceptions();
  bool FEnded = false;
};

}  // namespace henkan
