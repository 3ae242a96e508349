/*
 * Collects the results of image conversions, one section per input, and renders them as a single
 * HTML page. BeginInput opens a section with the loaded picture, AddOutput adds figures and a
 * table row to the last section, and AddFailure adds a message. All of it lands in FSections, so
 * the order of calls is the order on the page. Outputs are read back and decoded as they are
 * added, so a file must be written before its AddOutput call. Markup turns the sections into text
 * without changing them, and Save writes that text to the page path.
 */
#include <henkan/cli/html_report.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "html_page_assets.h"
#include <henkan/platform/streams.h>
#include <henkan/readback/readback.h>

namespace henkan {
namespace {

// ---------------------------------------------------------------------------
// Text

std::string Escaped(const std::string& Text) {
  // Each byte is replaced on its own, so an ampersand produced here is not escaped again.
  // Apostrophes pass through unchanged, so attributes holding escaped text must stay in double
  // quotes.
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
  // Read as unsigned, since bytes of 0x80 and above would otherwise be negative where char is
  // signed and would index kHex out of range.
  for (const unsigned char C : Path) {
    const bool Plain = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' ||
                       C == '_' || C == '.' || C == '~' || C == '/';
    if (Plain) {
      Out += char(C);
    } else {
      Out += '%';
      // High digit first: '#' is 0x23, so it becomes "%23", and a space, 0x20, becomes "%20".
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

// An absent PSNR counts as not lossy, as does an infinite one (identical pixels), so neither gets
// an error map.
bool Lossy(const TConversionReport& Report) { return Report.Psnr && !std::isinf(*Report.Psnr); }

std::string Mime(readback::TFormat Format) {
  switch (Format) {
    case readback::TFormat::Jpeg: return "image/jpeg";
    case readback::TFormat::Gif: return "image/gif";
    case readback::TFormat::Png: return "image/png";
  }
  return "application/octet-stream";
}

// Red goes into the low byte and blue into the third: R=0x12, G=0x34, B=0x56 packs to 0x563412.
// The shifts bind tighter than the ors, so no parentheses are needed.
std::string HexOf(const readback::TRgb& C) { return HexColour(TColor(C.R | C.G << 8 | C.B << 16)); }

std::string Size(int32_t Width, int32_t Height) {
  return "<span class=\"nowrap\">" + std::to_string(Width) + " × " + std::to_string(Height) + "</span>";
}

}  // namespace

// ---------------------------------------------------------------------------

THtmlReport::THtmlReport(std::string PagePath) : FPagePath(std::move(PagePath)) {}

// Links are relative to the page's folder, so the page and its files can move together: from
// /out/page.html, /out/img/a b.png becomes "img/a%20b.png".
std::string THtmlReport::LinkTo(const std::string& File) const {
  namespace fs = std::filesystem;
  std::error_code Error;
  // Both paths are made absolute first, because lexically_relative gives an empty path when one
  // side is absolute and the other is not.
  const fs::path Folder = fs::absolute(FPagePath, Error).parent_path();
  const fs::path Target = fs::absolute(File, Error);
  const fs::path Relative = Target.lexically_relative(Folder);
  // No relative path exists between different roots, such as two Windows drives; the absolute path
  // is used then.
  return UrlPath(Relative.empty() ? Target.string() : Relative.string());
}

void THtmlReport::BeginInput(const std::string& InputPath, TBitmap& Loaded, const std::string& Reference,
                             TInputFrame Frame) {
  TSection Section;
  Section.InputPath = InputPath;
  Section.Reference = Reference;
  Section.Frame = Frame;
  // The pixels are copied out of the bitmap here, and the size, the PNG and the hash all come from
  // this one copy, so they agree with each other.
  const TRgbaPicture Picture = PictureOfBitmap(Loaded);
  Section.Width = Picture.Width;
  Section.Height = Picture.Height;
  TFigure Figure;
  Figure.Name = "loaded";
  Figure.Caption = "読み込んだ画像 " + std::string(Reference == "premultiplied" ? "アルファ乗算済み (premultiplied)"
                                                                                   : "(loaded)");
  Figure.Uri = PngDataUri(Picture);
  Figure.Width = Picture.Width;
  Figure.Height = Picture.Height;
  Figure.Hash = PixelHash(Picture.Rgba);
  Section.Figures.push_back(std::move(Figure));
  // The new section is now the last one, which is where AddOutput and AddFailure look. The loaded
  // picture is its first figure.
  FSections.push_back(std::move(Section));
}

void THtmlReport::AddOutput(const TConversionReport& Report, const std::string& OutputPath) {
  // Without a section there is nothing to attach the output to, so the call is dropped silently.
  if (FSections.empty()) return;
  TSection& Section = FSections.back();
  TOutputRow Row{Report, OutputPath, {}, {}};
  TFigure Shown;
  Shown.Name = OutputPath;
  Shown.Caption = FormatCaption(Report.Format) + " — " + FileName(OutputPath);
  // The bytes decoded are the bytes embedded, read once.
  const auto Format = readback::FormatNamed(Report.Format);
  // Problem steers the next steps: while it is empty the work goes on, and once set, by an unknown
  // format or by the read, decoding is skipped. This also keeps the empty Format from being
  // dereferenced.
  std::string Problem = Format ? "" : "unknown format";
  const std::vector<uint8_t> File = Format ? readback::ReadFileBytes(OutputPath, &Problem) : std::vector<uint8_t>{};
  const readback::TPicture Decoded = Problem.empty() ? readback::Decode(*Format, File) : readback::TPicture{};
  // A failed output still gets a figure, carrying the message instead of a picture, and its table
  // row. The figure's size stays 0, which later leaves the size out of its caption.
  if (!Problem.empty() || !Decoded.Decoded()) {
    Shown.Problem = Problem.empty() ? Decoded.Problem : Problem;
    Section.Figures.push_back(std::move(Shown));
    Section.Rows.push_back(std::move(Row));
    return;
  }
  Row.Colours = Decoded.Colours();
  Shown.Uri = DataUri(Mime(*Format), File);
  Shown.Width = Decoded.Width;
  Shown.Height = Decoded.Height;
  Shown.Hash = PixelHash(Decoded.Rgba);
  if (Decoded.TransparentColour) Shown.Transparent = HexOf(*Decoded.TransparentColour);
  Section.Figures.push_back(Shown);

  // One object serves both maps, as they share source and size. It is pushed by copy, so the mask
  // branch can overwrite the name, kind and caption after the error map is stored. A lossy output
  // with a transparent colour gets both.
  TFigure Map;
  Map.Source = OutputPath;
  Map.Width = Decoded.Width;
  Map.Height = Decoded.Height;
  if (Lossy(Report)) {
    Map.Name = "error-" + Report.Format;
    Map.Map = "error";
    Map.Caption = "誤差マップ (error map) ×" + std::to_string(kErrorGain) + " — " + Report.Format;
    Section.Figures.push_back(Map);
  }
  if (Report.Transparent) {
    Map.Name = "mask-" + Report.Format;
    Map.Map = "mask";
    Map.Caption = "透過で隠れる画素 (pixels hidden by the transparent colour) — " + Report.Format;
    // The same count goes to the mask's caption and to the table row. Hidden is set only here,
    // after the error map was copied, so that map shows no count.
    Map.Hidden = Row.Hidden = ClearPixels(Decoded.Rgba);
    Section.Figures.push_back(Map);
  }
  // The row is moved away last, because Colours and Hidden are filled in along the way.
  Section.Rows.push_back(std::move(Row));
}

void THtmlReport::AddFailure(const std::string& InputPath, const std::string& Message) {
  // Only the last section is compared. A failure for an earlier input, after another has begun,
  // starts a new section without pictures.
  if (FSections.empty() || FSections.back().InputPath != InputPath) {
    TSection Section;
    Section.InputPath = InputPath;
    FSections.push_back(std::move(Section));
  }
  FSections.back().Failures.push_back(Message);
}

void THtmlReport::Append(THtmlReport&& Other) {
  for (TSection& Section : Other.FSections) {
    // A section AddFailure started (it has no pictures) joins the last one
    // of the same input, as AddFailure itself would have joined them.
    const bool FailureOnly = Section.Figures.empty();
    // A section with figures is not merged even when the path matches, because BeginInput would
    // have started a new one too, for example for the next frame of the same GIF.
    if (FailureOnly && !FSections.empty() && FSections.back().InputPath == Section.InputPath) {
      for (std::string& Failure : Section.Failures) FSections.back().Failures.push_back(std::move(Failure));
      continue;
    }
    FSections.push_back(std::move(Section));
  }
  // The sections left behind are moved-from shells; clearing them leaves Other an empty report.
  Other.FSections.clear();
}

// ---------------------------------------------------------------------------
// Markup

namespace {

// The parameter is auto because TFigure is a private type of THtmlReport: a free function cannot
// name it but can deduce it.
std::string FigureCaption(const auto& Figure, int32_t Enlargement) {
  std::string Out = "<figcaption>" + Escaped(Figure.Caption);
  if (Figure.Width > 0) Out += "<br />" + Size(Figure.Width, Figure.Height) + " 画素 (pixels)";
  if (Enlargement > 1)
    Out += " — <span class=\"nowrap\">×" + std::to_string(Enlargement) + "</span> 拡大表示 (shown enlarged)";
  if (Figure.Hidden) {
    Out += "<br />隠れる画素数 (hidden pixels): <b data-hidden-of=\"" + Escaped(Figure.Source) + "\">" +
           std::to_string(*Figure.Hidden) + "</b>";
  }
  return Out + "</figcaption>";
}

// An embedded file as an <img>, a map as the <canvas> the script draws it
// into; both at their file size times Enlargement, which the style lets
// shrink to the width of a narrow screen.
std::string PictureMarkup(const auto& Figure, int32_t Enlargement) {
  // Widened to 64 bits before multiplying, so a large side times the enlargement cannot overflow.
  const std::string Width = std::to_string(int64_t(Figure.Width) * Enlargement);
  const std::string Height = std::to_string(int64_t(Figure.Height) * Enlargement);
  const std::string Named = " data-name=\"" + Escaped(Figure.Name) + "\"";
  if (Figure.Map.empty()) {
    std::string Out = "<img class=\"pic checker\" src=\"" + Figure.Uri + "\" width=\"" + Width + "\" height=\"" +
                      Height + "\" alt=\"" + Escaped(Figure.Caption) + "\"" + Named + " data-hash=\"" +
                      std::to_string(Figure.Hash) + "\"";
    if (!Figure.Transparent.empty()) Out += " data-transparent=\"" + Figure.Transparent + "\"";
    return Out + " />";
  }
  std::string Out = "<canvas class=\"pic\" role=\"img\" aria-label=\"" + Escaped(Figure.Caption) + "\"" + Named +
                    " data-map=\"" + Figure.Map + "\" data-of=\"" + Escaped(Figure.Source) + "\"";
  if (Figure.Map == "error") Out += " data-gain=\"" + std::to_string(THtmlReport::kErrorGain) + "\"";
  // A canvas's width and height attributes set its pixel grid, so they stay at the file's size and
  // the enlargement goes into the style alone. For an img the attributes are just the displayed
  // size, so there they hold the enlarged one.
  Out += " width=\"" + std::to_string(Figure.Width) + "\" height=\"" + std::to_string(Figure.Height) + "\"";
  if (Enlargement > 1) Out += " style=\"width: " + Width + "px\"";
  return Out + "></canvas>";
}

std::string FigureMarkup(const auto& Figure) {
  // Handled first, since a figure with a problem has no picture and no size to work out an
  // enlargement from.
  if (!Figure.Problem.empty())
    return "<figure><p class=\"failure\">" + Escaped(Figure.Problem) + "</p>" + FigureCaption(Figure, 1) +
           "</figure>\n";
  const int32_t Enlargement = EnlargementFor(Figure.Width, Figure.Height);
  // A 1000 × 20 picture shown unenlarged is thin: 1000 * 16 = 16000 exceeds 20 * 360 = 7200, as
  // fitting it to 360 would leave a height of 7.2. An 800 × 600 one is not: 12800 against 216000.
  // A 100 × 4 picture enlarged 4 times is thin because 400 exceeds 256.
  const int64_t Long = std::max(Figure.Width, Figure.Height), Short = std::min(Figure.Width, Figure.Height);
  // Enlarged past the usual side, or so long that fitting it to a phone's
  // width would leave its short side thinner than kThinSide.
  const bool Thin = Enlargement > 1 ? Long * Enlargement > kEnlargedSide : Long * kThinSide > Short * kNarrowScreen;
  return std::string("<figure><div class=\"frame") + (Enlargement > 1 ? " enlarged" : "") + (Thin ? " thin" : "") +
         "\">" +
         PictureMarkup(Figure, Enlargement) + "</div>" + FigureCaption(Figure, Enlargement) + "</figure>\n";
}

// The column headings, Japanese over English; on a narrow screen each cell
// carries its own as a label.
constexpr std::pair<const char*, const char*> kColumns[] = {
    {"形式", "format"},           {"バイト", "bytes"},         {"ビット/画素", "bits per pixel"},
    {"ミリ秒", "ms"},             {"色数", "colours"},         {"透過色", "transparent colour"},
    {"隠れる画素", "hidden pixels"}, {"PSNR", "dB"},          {"問題", "problem"},
    {"設定", "settings"}};

// The settings' fields, one to a line.
std::string SettingsText(const std::string& Fields) {
  std::string Out;
  // Tabs separate the fields. Escaping one byte at a time gives the same text as escaping whole
  // fields, since Escaped treats each byte independently, and multibyte characters come through
  // intact.
  for (const char C : Fields) Out += C == '\t' ? std::string("<br />") : Escaped(std::string(1, C));
  return Out.empty() ? "—" : Out;
}

std::string Cell(size_t Column, const std::string& Content, bool Text = false) {
  // Column must be a valid index into kColumns; it is not checked. Content is inserted as markup,
  // so callers escape plain text themselves.
  const auto& [Japanese, English] = kColumns[Column];
  return std::string("<td") + (Text ? " class=\"text\"" : "") + " data-label=\"" + Japanese + " (" + English +
         ")\"><span>" + Content + "</span></td>";
}

std::string PsnrText(const TConversionReport& R) {
  // No value means nothing was measured, while infinity means zero error; the two are kept apart
  // in the table.
  if (!R.Psnr) return "n/a";
  if (std::isinf(*R.Psnr)) return "∞ (exact)";
  return Fixed(*R.Psnr, 2);
}

std::string TransparentText(const TConversionReport& R) {
  // A JPEG has no transparent colour to speak of, so it gets a dash; other formats say that none
  // was used.
  if (!R.Transparent) return R.Format == "jpeg" ? "—" : "なし (none)";
  const std::string Hex = HexColour(*R.Transparent);
  std::string Out = "<span class=\"swatch\" style=\"background:" + Hex + "\"></span>" + Hex;
  if (R.TransparentIndex) Out += " [" + std::to_string(*R.TransparentIndex) + "]";
  return Out;
}

std::string TableMarkup(const auto& Rows) {
  std::string Out = "<table><thead><tr>";
  for (const auto& [Japanese, English] : kColumns)
    Out += std::string("<th>") + Japanese + "<br />" + English + "</th>";
  Out += "</tr></thead><tbody>\n";
  for (const auto& Row : Rows) {
    const TConversionReport& R = Row.Report;
    // Multiplied as doubles, so large sizes cannot overflow. The value is also the divisor for
    // bits per pixel and is tested for 0 below: 38400 bytes at 640 × 480 are 307200 bits over
    // 307200 pixels, shown as 1.000.
    const double Pixels = double(R.Width) * double(R.Height);
    // The numbers passed to Cell are positions in kColumns. Adding or moving a column means
    // changing both, or values appear under the wrong heading.
    Out += "<tr>" + Cell(0, Escaped(R.Format), true) + Cell(1, std::to_string(R.Bytes)) +
           Cell(2, Pixels > 0 ? Fixed(double(R.Bytes) * 8.0 / Pixels, 3) : "—") + Cell(3, Fixed(R.Milliseconds, 1)) +
           Cell(4, Row.Colours ? std::to_string(*Row.Colours) : "—") + Cell(5, TransparentText(R), true) +
           Cell(6, Row.Hidden ? std::to_string(*Row.Hidden) : "—") + Cell(7, PsnrText(R)) +
           Cell(8, Escaped(R.Problem), true) + Cell(9, SettingsText(R.Settings), true) + "</tr>\n";
  }
  return Out + "</tbody></table>\n";
}

}  // namespace

std::string THtmlReport::SectionMarkup(const TSection& Section) const {
  std::string Out = "<section class=\"input\">\n<h2>入力 (input): <a href=\"" + Escaped(LinkTo(Section.InputPath)) +
                    "\">" + Escaped(FileName(Section.InputPath)) + "</a>";
  // A section started by AddFailure has width 0 and shows no size.
  if (Section.Width > 0) Out += " — " + Size(Section.Width, Section.Height);
  if (Section.Frame.Count > 1) {
    const std::string Index = std::to_string(Section.Frame.Index), Count = std::to_string(Section.Frame.Count);
    Out += " — <span class=\"nowrap\">フレーム " + Index + "</span> / 全 " + Count + " フレーム (frame " + Index +
           " of the file's " + Count + ", <span class=\"nowrap\">--frame " + Index + "</span>)";
  }
  Out += "</h2>\n";
  for (const std::string& Failure : Section.Failures) Out += "<p class=\"failure\">" + Escaped(Failure) + "</p>\n";
  // A section without figures holds just failures, so it ends here, without a table or a zoom that
  // would have no picture to show.
  if (Section.Figures.empty()) return Out + "</section>\n";
  if (Section.Reference == "premultiplied")
    Out += "<p class=\"note\">32 ビットの画像はアルファ値を乗算して読み込みました: 色は黒の上に合成された画像です "
           "(loaded premultiplied by alpha: the colours are the picture over black).</p>\n";
  if (!Section.Rows.empty()) Out += TableMarkup(Section.Rows);
  // A column is never narrower than the longest file name in its captions
  // (at .7ch a byte: in the captions' smaller size an average letter of a
  // name is about that wide), so that names wrap whole.
  size_t LongestName = 0;
  // Maps are skipped because their captions carry the format instead of a file name, and the
  // loaded picture because its name is a fixed word. The length is in bytes: "a.gif" gives 5, a
  // column minimum of 3.5ch.
  for (const TFigure& Figure : Section.Figures)
    if (Figure.Map.empty() && Figure.Name != "loaded") LongestName = std::max(LongestName, FileName(Figure.Name).size());
  Out += "<div class=\"figures\" style=\"--name: calc(" + std::to_string(LongestName) + " * .7ch)\">\n";
  for (const TFigure& Figure : Section.Figures) Out += FigureMarkup(Figure);
  Out += "</div>\n";
  Out += "<div class=\"zoom\"><p class=\"note\">拡大 (zoom), 1 画素を 1 区画で (one block per file pixel): "
         "<span class=\"zoomwhere\"></span> — 画像をクリックすると、その画素を中心にします "
         "(click a picture to centre the zoom on that pixel; the address keeps the place, as #zoom=X,Y)</p>"
         "<div class=\"zoomscales\"></div><div class=\"zoomrow\"></div></div>\n";
  return Out + "</section>\n";
}

std::string THtmlReport::Markup() const {
  std::string Out =
      "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\" />\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n"
      "<title>画像形式の変換テスト — 変換レポート (conversion report)</title>\n<style>";
  // The style and the script are inserted as they are, without escaping, so neither may contain
  // its own closing tag.
  Out += kPageStyle;
  Out += "</style>\n</head>\n<body>\n<h1>画像形式の変換テスト — 変換レポート (conversion report)</h1>\n";
  Out += "<p class=\"note\">出力はすべてファイルそのものをブラウザが復号して表示し、libjpeg, giflib, libpng "
         "の復号と同じ画素であることを確かめています (every output is the file itself as the browser decodes it, "
         "checked to be the pixels libjpeg, giflib and libpng decode). 市松模様は透過部分、斜線は画像の外です "
         "(the checkerboard shows through transparent pixels; hatching lies beyond a picture's edge).</p>\n";
  Out += "<noscript><p class=\"failure\">拡大、誤差マップ、マスクにはこのページのスクリプトが必要です "
         "(the zoom, the error maps and the masks need the page's own script).</p></noscript>\n";
  // The sections come before the script, so their elements already exist when it runs.
  for (const TSection& Section : FSections) Out += SectionMarkup(Section);
  Out += "<pre id=\"selftest\"></pre>\n<script>//<![CDATA[";
  // The CDATA markers sit behind // so that JavaScript skips them while an XML parser honours
  // them. The opening one has no line break after it, so whatever kPageScript holds before its
  // first line break belongs to that comment.
  Out += kPageScript;
  Out += "//]]></script>\n</body>\n</html>\n";
  return Out;
}

void THtmlReport::Save() const {
  // The page is built in full before the stream is opened, so an exception while building it
  // leaves the file on disk untouched.
  const std::string Page = Markup();
  TReplacingFileStream Stream(FPagePath);
  Stream.WriteBuffer(Page.data(), int64_t(Page.size()));
  // Comes after the whole page is written, so that an earlier page is not replaced by a partial
  // one.
  Stream.Commit();
}

}  // namespace henkan
