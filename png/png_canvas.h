// The canvas of a PNG image: a drawing surface over the section of its
// header chunk, so that drawing on it or reading a pixel works on the pixel
// memory itself.
#pragma once

#include <henkan/raster/Graphics.h>

namespace henkan {

class TPngImage;

class TPngCanvas : public TCanvas {
 public:
  explicit TPngCanvas(TPngImage* Image) : FImage(Image) {}
  ~TPngCanvas() override { ReleaseHandle(); }
  std::string ClassName() const override { return "TPngCanvas"; }

  // Selects the section of new pixel memory (none when it is freed).
  void Attach(TRaster* Raster) { SelectTarget(Raster); }

 protected:
  void CreateHandle() override;

 private:
  TPngImage* FImage;
};

}  // namespace henkan
