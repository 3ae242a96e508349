// A timer of the window toolkit: OnTimer runs on the window's thread, from
// the message loop, Interval milliseconds after it was enabled and then
// every Interval while it stays enabled. No thread is started.
#pragma once

#include <cstdint>
#include <memory>

#include <henkan/raster/Graphics.h>

namespace henkan {

class TTimer : public TPersistent {
 public:
  TTimer();
  ~TTimer() override;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;
  std::string ClassName() const override { return "TTimer"; }

  bool Enabled() const;
  // Enabling (or setting Interval while enabled) starts the wait afresh.
  void SetEnabled(bool Value);
  int32_t Interval() const { return FInterval; }
  void SetInterval(int32_t Value);
  TNotifyEvent OnTimer;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  int32_t FInterval = 1000;
};

}  // namespace henkan
