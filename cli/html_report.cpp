#include "cli/html_report.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/streams.h"
#include "readback/readback.h"

namespace henkan {
namespace {

// ---------------------------------------------------------------------------
// Text

std::string Escaped(const std::string& Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (const char C : Text) {
    switch (C) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      default: Out += C;
    }
  }
  return Out;
}

// A relative file path as a URL path: every byte outside the unreserved
// set and '/' percent-encoded, so that '#', '?', '%' and spaces in names
// survive.
std::string UrlPath(const std::string& Path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string Out;
  for (const unsigned char C : Path) {
    const bool Plain = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' ||
                       C == '_' || C == '.' || C == '~' || C == '/';
    if (Plain) {
      Out += char(C);
    } else {
      Out += '%';
      Out += kHex[C >> 4];
      Out += kHex[C & 15];
    }
  }
  return Out;
}

std::string Fixed(double Value, int Digits) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.*f", Digits, Value);
  return Text;
}

std::string FileName(const std::string& Path) { return std::filesystem::path(Path).filename().string(); }

// The captions are Japanese, as the window's, with the English term beside.
std::string FormatCaption(const std::string& Format) {
  if (Format == "jpeg") return "JPEG 形式 (JPEG)";
  if (Format == "gif") return "GIF 形式 (GIF)";
  if (Format == "png") return "PNG 形式 (PNG)";
  return Format;
}

bool Lossy(const TConversionReport& Report) { return Report.Psnr && !std::isinf(*Report.Psnr); }

// ---------------------------------------------------------------------------
// The page's style and script. Both are written so that the page is also
// well-formed XML: no '<' or '&' in the style, the script inside CDATA.

constexpr const char kStyle[] = R"CSS(
:root { --checker: #ccc; font-family: "IPAPGothic", "IPAGothic", "Noto Sans CJK JP", sans-serif; }
body { margin: 0 auto; padding: 1em; max-width: 100%; color: #222; background: #fafafa; }
h1 { font-size: 1.4em; margin: 0 0 .3em; }
h2 { font-size: 1.15em; margin: 1.5em 0 .3em; word-break: break-all; }
p.note { margin: .2em 0 1em; color: #555; font-size: .9em; }
.figures { display: flex; flex-wrap: wrap; gap: 1em 2.5em; align-items: flex-start; margin-top: 1em; }
.group { display: flex; flex-wrap: wrap; gap: 1em; align-items: flex-start; }
figure { margin: 0; max-width: 100%; }
figure .frame { overflow: auto; max-width: 100%; }
figcaption { font-size: .85em; margin-top: .3em; max-width: 16em; }
.checker { display: inline-block; line-height: 0;
  background-color: #fff;
  background-image: linear-gradient(45deg, var(--checker) 25%, transparent 25%, transparent 75%, var(--checker) 75%),
                    linear-gradient(45deg, var(--checker) 25%, transparent 25%, transparent 75%, var(--checker) 75%);
  background-size: 16px 16px; background-position: 0 0, 8px 8px; }
img.pic { display: block; cursor: crosshair; image-rendering: pixelated; }
.zoom { margin-top: 1em; }
.zoomrow { display: flex; flex-wrap: wrap; gap: 1em; }
.zoombox { width: 192px; height: 192px; image-rendering: pixelated; background-repeat: no-repeat; }
.zoomlabel { font-size: .8em; max-width: 192px; }
.scroll { overflow-x: auto; max-width: 100%; }
table { border-collapse: collapse; margin-top: 1em; font-size: .9em; }
th, td { border: 1px solid #bbb; padding: .25em .5em; text-align: right; white-space: nowrap; }
th { background: #eee; font-weight: normal; }
td.text { text-align: left; white-space: normal; }
.swatch { display: inline-block; width: .9em; height: .9em; border: 1px solid #888; vertical-align: middle; margin-right: .3em; }
.failure { color: #b00; }
pre#selftest { display: none; }
)CSS";

constexpr const char kScript[] = R"JS(
(function () {
  'use strict';
  var errors = [];
  window.addEventListener('error', function (e) { errors.push(String(e.message)); });
  var consoleError = console.error;
  console.error = function () { errors.push(Array.prototype.join.call(arguments, ' ')); consoleError.apply(console, arguments); };

  var ZOOM = 8, SIDE = 24;

  // The region is kept as a fraction of the picture, so that a scaled view
  // and its full-size siblings show the same place.
  function showRegion(section, u, v) {
    var boxes = section.querySelectorAll('.zoombox');
    var label = section.querySelector('.zoomwhere');
    for (var i = 0; i !== boxes.length; ++i) {
      var img = boxes[i].picture;
      var w = img.naturalWidth, h = img.naturalHeight;
      var x = Math.max(0, Math.min(w - SIDE, Math.round(u * w) - SIDE / 2));
      var y = Math.max(0, Math.min(h - SIDE, Math.round(v * h) - SIDE / 2));
      boxes[i].style.backgroundImage = 'url("' + img.src + '")';
      boxes[i].style.backgroundSize = (w * ZOOM) + 'px ' + (h * ZOOM) + 'px';
      boxes[i].style.backgroundPosition = (-x * ZOOM) + 'px ' + (-y * ZOOM) + 'px';
      if (i === 0 && label) label.textContent = '(' + x + ', ' + y + ') ' + SIDE + ' × ' + SIDE;
    }
  }

  function setUpZoom(section) {
    var row = section.querySelector('.zoomrow');
    var pictures = section.querySelectorAll('img.pic');
    for (var i = 0; i !== pictures.length; ++i) {
      var img = pictures[i];
      var item = document.createElement('div');
      var frame = document.createElement('div');
      var box = document.createElement('div');
      var label = document.createElement('div');
      frame.className = 'checker';
      box.className = 'zoombox';
      box.picture = img;
      label.className = 'zoomlabel';
      label.textContent = img.alt;
      frame.appendChild(box);
      item.appendChild(frame);
      item.appendChild(label);
      row.appendChild(item);
      img.addEventListener('click', function (e) {
        var r = e.target.getBoundingClientRect();
        showRegion(section, (e.clientX - r.left) / r.width, (e.clientY - r.top) / r.height);
      });
    }
    showRegion(section, 0.5, 0.5);
  }

  // FNV-1a over the pixels as the browser decoded them, a fully
  // transparent pixel counted as 0, 0, 0, 0 (a canvas keeps no colour
  // under alpha 0).
  function pixelHash(img) {
    var canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    var context = canvas.getContext('2d');
    context.drawImage(img, 0, 0);
    var data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    var hash = 0x811c9dc5;
    for (var i = 0; i !== data.length; i += 4) {
      var clear = data[i + 3] === 0;
      for (var c = 0; c !== 4; ++c) {
        hash ^= clear ? 0 : data[i + c];
        hash = Math.imul(hash, 0x01000193) >>> 0;
      }
    }
    return hash >>> 0;
  }

  // What a test reads back: each checked picture's size and pixel hash,
  // each mask's count as the page shows it, and every script error.
  function selfTest() {
    var lines = [];
    var checked = document.querySelectorAll('img[data-file]');
    for (var i = 0; i !== checked.length; ++i) {
      var img = checked[i];
      lines.push(['check', img.getAttribute('data-file'), img.naturalWidth, img.naturalHeight, pixelHash(img)].join('\t'));
    }
    var counts = document.querySelectorAll('[data-hidden-of]');
    for (var j = 0; j !== counts.length; ++j)
      lines.push(['hidden', counts[j].getAttribute('data-hidden-of'), counts[j].textContent.replace(/[^0-9]/g, '')].join('\t'));
    for (var k = 0; k !== errors.length; ++k) lines.push('error\t' + errors[k]);
    document.getElementById('selftest').textContent = lines.join('\n');
    document.body.setAttribute('data-selftest', 'done');
  }

  window.addEventListener('load', function () {
    var sections = document.querySelectorAll('section.input');
    for (var i = 0; i !== sections.length; ++i) setUpZoom(sections[i]);
    if (location.hash === '#selftest') selfTest();
  });
})();
)JS";

}  // namespace

// ---------------------------------------------------------------------------

THtmlReport::THtmlReport(std::string PagePath) : FPagePath(std::move(PagePath)) {}

std::string THtmlReport::LinkTo(const std::string& File) const {
  namespace fs = std::filesystem;
  std::error_code Error;
  const fs::path Folder = fs::absolute(FPagePath, Error).parent_path();
  const fs::path Target = fs::absolute(File, Error);
  const fs::path Relative = Target.lexically_relative(Folder);
  return UrlPath(Relative.empty() ? Target.string() : Relative.string());
}

THtmlReport::TFigure THtmlReport::MakeFigure(std::string Caption, const TRgbaPicture& Picture,
                                             const std::string& FullSizeFile) const {
  TFigure Figure;
  Figure.Caption = std::move(Caption);
  Figure.Width = Picture.Width;
  Figure.Height = Picture.Height;
  Figure.Scale = ScaleFactorFor(Picture, kFullSizeLimit);
  if (Figure.Scale == 1) {
    Figure.Uri = PngDataUri(Picture);
    return Figure;
  }
  Figure.Uri = PngDataUri(Downscaled(Picture, Figure.Scale));
  if (!FullSizeFile.empty()) Figure.FullSizeHref = LinkTo(FullSizeFile);
  return Figure;
}

void THtmlReport::BeginInput(const std::string& InputPath, TBitmap& Loaded, const std::string& Reference) {
  TSection Section;
  Section.InputPath = InputPath;
  Section.Reference = Reference;
  FLoaded = PictureOfBitmap(Loaded);
  Section.Width = FLoaded.Width;
  Section.Height = FLoaded.Height;
  const std::string How = Reference == "premultiplied" ? "アルファ乗算済み (premultiplied)" : "(loaded)";
  Section.Groups.push_back({MakeFigure("読み込んだ画像 " + How, FLoaded, InputPath)});
  FSections.push_back(std::move(Section));
}

void THtmlReport::AddOutput(const TConversionReport& Report, const std::string& OutputPath) {
  if (FSections.empty()) return;
  TSection& Section = FSections.back();
  TOutputRow Row{Report, OutputPath, {}, {}};
  std::vector<TFigure>& Group = Section.Groups.emplace_back();
  const auto Format = readback::FormatNamed(Report.Format);
  readback::TPicture Decoded =
      Format ? readback::DecodeFile(*Format, OutputPath) : readback::TPicture{};
  if (!Format || !Decoded.Decoded()) {
    TFigure Figure;
    Figure.Caption = FormatCaption(Report.Format) + " — " + FileName(OutputPath);
    Figure.Problem = Format ? Decoded.Problem : "unknown format";
    Group.push_back(std::move(Figure));
    Section.Rows.push_back(std::move(Row));
    return;
  }
  Row.Colours = Decoded.Colours();
  TRgbaPicture Picture{Decoded.Width, Decoded.Height, std::move(Decoded.Rgba)};

  TFigure Shown = MakeFigure(FormatCaption(Report.Format) + " — " + FileName(OutputPath), Picture, OutputPath);
  if (Shown.Scale == 1) Shown.CheckedFile = OutputPath;
  Group.push_back(std::move(Shown));

  if (Lossy(Report)) {
    const std::string Caption = "誤差マップ (error map) ×" + std::to_string(kErrorGain) + " — " + Report.Format;
    Group.push_back(MakeFigure(Caption, ErrorMap(FLoaded, Picture, kErrorGain), ""));
  }
  if (Report.Transparent) {
    uint64_t Hidden = 0;
    TRgbaPicture Mask = HiddenPixelMask(FLoaded, Picture, Hidden);
    TFigure Figure = MakeFigure("透過で隠れる画素 (pixels hidden by the transparent colour) — " + Report.Format,
                                Mask, "");
    Figure.Hidden = Hidden;
    Figure.CheckedFile = OutputPath;
    Row.Hidden = Hidden;
    Group.push_back(std::move(Figure));
  }
  Section.Rows.push_back(std::move(Row));
}

void THtmlReport::AddFailure(const std::string& InputPath, const std::string& Message) {
  if (FSections.empty() || FSections.back().InputPath != InputPath) {
    TSection Section;
    Section.InputPath = InputPath;
    FSections.push_back(std::move(Section));
  }
  FSections.back().Failures.push_back(Message);
}

// ---------------------------------------------------------------------------
// Markup

namespace {

std::string FigureMarkup(const auto& Figure) {
  std::string Out = "<figure>";
  if (!Figure.Problem.empty()) {
    Out += "<p class=\"failure\">" + Escaped(Figure.Problem) + "</p>";
  } else {
    const int32_t ShownWidth = (Figure.Width + Figure.Scale - 1) / Figure.Scale;
    const int32_t ShownHeight = (Figure.Height + Figure.Scale - 1) / Figure.Scale;
    std::string Image = "<img class=\"pic\" src=\"" + Figure.Uri + "\" width=\"" + std::to_string(ShownWidth) +
                        "\" height=\"" + std::to_string(ShownHeight) + "\" alt=\"" + Escaped(Figure.Caption) + "\"";
    // Only a decoded output at full size is checked pixel for pixel; a mask
    // names its file through its count instead.
    if (!Figure.CheckedFile.empty() && !Figure.Hidden) Image += " data-file=\"" + Escaped(Figure.CheckedFile) + "\"";
    Image += " />";
    Out += "<div class=\"frame\"><div class=\"checker\">" + Image + "</div></div>";
  }
  Out += "<figcaption>" + Escaped(Figure.Caption);
  if (Figure.Hidden) {
    Out += "<br />隠れる画素数 (hidden pixels): <b data-hidden-of=\"" + Escaped(Figure.CheckedFile) + "\">" +
           std::to_string(*Figure.Hidden) + "</b>";
  }
  if (Figure.Scale > 1) {
    Out += "<br />縮小表示 (scaled) 1/" + std::to_string(Figure.Scale);
    if (!Figure.FullSizeHref.empty())
      Out += " — <a href=\"" + Escaped(Figure.FullSizeHref) + "\">原寸 (full size) " + std::to_string(Figure.Width) +
             " × " + std::to_string(Figure.Height) + "</a>";
  }
  Out += "</figcaption></figure>\n";
  return Out;
}

std::string TableMarkup(const auto& Rows) {
  std::string Out =
      "<div class=\"scroll\"><table><tr><th>形式<br />format</th><th>バイト<br />bytes</th>"
      "<th>ビット/画素<br />bits per pixel</th><th>ミリ秒<br />ms</th><th>色数<br />colours</th>"
      "<th>透過色<br />transparent colour</th><th>隠れる画素<br />hidden pixels</th><th>PSNR<br />dB</th>"
      "<th>問題<br />problem</th></tr>\n";
  for (const auto& Row : Rows) {
    const TConversionReport& R = Row.Report;
    const double Pixels = double(R.Width) * double(R.Height);
    Out += "<tr><td class=\"text\">" + Escaped(R.Format) + "</td>";
    Out += "<td>" + std::to_string(R.Bytes) + "</td>";
    Out += "<td>" + (Pixels > 0 ? Fixed(double(R.Bytes) * 8.0 / Pixels, 3) : std::string("—")) + "</td>";
    Out += "<td>" + Fixed(R.Milliseconds, 1) + "</td>";
    Out += "<td>" + (Row.Colours ? std::to_string(*Row.Colours) : std::string("—")) + "</td>";
    if (R.Transparent) {
      const std::string Hex = HexColour(*R.Transparent);
      Out += "<td class=\"text\"><span class=\"swatch\" style=\"background:" + Hex + "\"></span>" + Hex;
      if (R.TransparentIndex) Out += " [" + std::to_string(*R.TransparentIndex) + "]";
      Out += "</td>";
    } else {
      Out += "<td class=\"text\">" + std::string(R.Format == "jpeg" ? "—" : "なし (none)") + "</td>";
    }
    Out += "<td>" + (Row.Hidden ? std::to_string(*Row.Hidden) : std::string("—")) + "</td>";
    if (!R.Psnr) Out += "<td>n/a</td>";
    else if (std::isinf(*R.Psnr)) Out += "<td>∞ (exact)</td>";
    else Out += "<td>" + Fixed(*R.Psnr, 2) + "</td>";
    Out += "<td class=\"text\">" + Escaped(R.Problem) + "</td></tr>\n";
  }
  Out += "</table></div>\n";
  return Out;
}

}  // namespace

std::string THtmlReport::SectionMarkup(const TSection& Section) const {
  std::string Out = "<section class=\"input\">\n<h2>入力 (input): <a href=\"" + Escaped(LinkTo(Section.InputPath)) +
                    "\">" + Escaped(FileName(Section.InputPath)) + "</a>";
  if (Section.Width > 0)
    Out += " — " + std::to_string(Section.Width) + " × " + std::to_string(Section.Height);
  Out += "</h2>\n";
  for (const std::string& Failure : Section.Failures) Out += "<p class=\"failure\">" + Escaped(Failure) + "</p>\n";
  if (Section.Groups.empty()) return Out + "</section>\n";
  if (Section.Reference == "premultiplied")
    Out += "<p class=\"note\">32 ビットの画像はアルファ値を乗算して読み込みました: 色は黒の上に合成された画像です "
           "(loaded premultiplied by alpha: the colours are the picture over black).</p>\n";
  if (!Section.Rows.empty()) Out += TableMarkup(Section.Rows);
  Out += "<div class=\"figures\">\n";
  for (const std::vector<TFigure>& Group : Section.Groups) {
    Out += "<div class=\"group\">\n";
    for (const TFigure& Figure : Group) Out += FigureMarkup(Figure);
    Out += "</div>\n";
  }
  Out += "</div>\n";
  Out += "<div class=\"zoom\"><p class=\"note\">拡大 (zoom) ×8 <span class=\"zoomwhere\"></span> — "
         "画像をクリックすると領域を選べます (click a picture to pick the region)</p>"
         "<div class=\"zoomrow\"></div></div>\n";
  return Out + "</section>\n";
}

std::string THtmlReport::Markup() const {
  std::string Out =
      "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\" />\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n"
      "<title>画像形式の変換テスト — 変換レポート (conversion report)</title>\n<style>";
  Out += kStyle;
  Out += "</style>\n</head>\n<body>\n<h1>画像形式の変換テスト — 変換レポート (conversion report)</h1>\n";
  Out += "<p class=\"note\">出力はすべて libjpeg, giflib, libpng で復号して表示しています "
         "(every output is shown as libjpeg, giflib and libpng decode it), 市松模様は透過部分です "
         "(the checkerboard shows through transparent pixels).</p>\n";
  for (const TSection& Section : FSections) Out += SectionMarkup(Section);
  Out += "<pre id=\"selftest\"></pre>\n<script>//<![CDATA[";
  Out += kScript;
  Out += "//]]></script>\n</body>\n</html>\n";
  return Out;
}

void THtmlReport::Save() const {
  const std::string Page = Markup();
  TReplacingFileStream Stream(FPagePath);
  Stream.WriteBuffer(Page.data(), int64_t(Page.size()));
  Stream.Commit();
}

}  // namespace henkan
