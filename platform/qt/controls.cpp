/*
 * Builds forms and controls from resource descriptions on top of toolkit widgets. A form's
 * constructor makes the window, creates its controls through a table of classes and chains the tab
 * stops; AfterConstruction then binds the handlers named in the resource and runs the create
 * handler. Clicks, drops and shortcuts go through RunHandler, so that Application can catch what
 * they throw. Each widget belongs to its control and also has the window as toolkit parent, which
 * is why controls are destroyed before the window.
 */
#include <henkan/platform/qt/controls.h>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QShortcut>
#include <QUrl>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <map>

#include <henkan/platform/format.h>
#include <henkan/platform/qt/application.h>
#include "qt_widgets.h"
#include <henkan/platform/system.h>

namespace henkan {

// The length is passed along, so null bytes inside the text survive.
QString ToQString(const std::string& Text) { return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())); }

std::string FromQString(const QString& Text) { return Text.toUtf8().toStdString(); }

QColor ToQColor(TColor Color) {
  const TColor C = ColorToRGB(Color);
  return QColor(GetRValue(C), GetGValue(C), GetBValue(C));
}

TSnapshot SnapshotOf(const QWidget& Widget) {
  // grab is not const, hence the cast; it renders the widget even when it is hidden. The
  // conversion makes a pixel one 32-bit QRgb, as the row copy below needs. On a scaled display the
  // image counts device pixels, so it can be larger than the widget's own width and height.
  const QImage Image = const_cast<QWidget&>(Widget).grab().toImage().convertToFormat(QImage::Format_ARGB32);
  TSnapshot Shot;
  Shot.Width = Image.width();
  Shot.Height = Image.height();
  Shot.Pixels.reserve(static_cast<size_t>(Shot.Width) * static_cast<size_t>(Shot.Height));
  for (int Y = 0; Y < Image.height(); ++Y) {
    const auto* Row = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
    Shot.Pixels.insert(Shot.Pixels.end(), Row, Row + Image.width());
  }
  return Shot;
}

namespace {

// Messages of the form reader, from the toolkit's string table.
constexpr const char kClassNotFound[] = "クラス %s が見つかりません";
constexpr const char kMethodNotFound[] = "メソッド %s が見つかりません";
constexpr const char kComponentNotFound[] = "コンポーネント %s が見つかりません";

// Stands in where there is no screen or the resource gives no resolution.
constexpr int32_t kDesignPixelsPerInch = 96;

int32_t ScreenPixelsPerInch() {
  const QScreen* Screen = QGuiApplication::primaryScreen();
  if (Screen == nullptr) return kDesignPixelsPerInch;
  return static_cast<int32_t>(std::lround(Screen->logicalDotsPerInch()));
}

// A form's scale: design pixels at the resource's resolution to screen
// pixels.
struct TScale {
  int32_t Screen;
  int32_t Design;
  // At 144 pixels per inch a design width of 75 at 96 is 112.5 and becomes 113. Design must not be
  // 0, for which MulDiv answers -1; ScaleOf puts 96 in place of zero and negative values.
  int32_t operator()(int32_t Value) const { return MulDiv(Value, Screen, Design); }
};

TScale ScaleOf(const TForm& Form, int32_t DesignPixelsPerInch) {
  return {Form.PixelsPerInch(), DesignPixelsPerInch > 0 ? DesignPixelsPerInch : kDesignPixelsPerInch};
}

// The design font's family when it is installed; else an installed family
// with Japanese glyphs, so that the captions never show as boxes.
QString ResolveFontFamily(const std::string& Name) {
  const QString Requested = ToQString(Name);
  if (QFontDatabase::families().contains(Requested, Qt::CaseInsensitive)) return Requested;
  const QStringList Japanese = QFontDatabase::families(QFontDatabase::Japanese);
  // Proportional Gothic faces are closest to the design font's look.
  for (const char* Preferred : {"IPAPGothic", "Noto Sans CJK JP", "IPAGothic", "VL PGothic", "TakaoPGothic"})
    if (Japanese.contains(QString::fromLatin1(Preferred), Qt::CaseInsensitive)) return QString::fromLatin1(Preferred);
  // With no Japanese family installed the requested name stays, and the toolkit picks a substitute
  // for it.
  return Japanese.isEmpty() ? Requested : Japanese.front();
}

QFont MakeFont(const TFontDescription& Description, const TScale& Scale) {
  QFont Font(ResolveFontFamily(Description.Name));
  // A negative height is the character height without internal leading,
  // which is what a pixel size gives; a positive one is the cell height.
  const int32_t Pixels = Scale(Description.Height < 0 ? -Description.Height : Description.Height);
  // The toolkit accepts only sizes above 0, and a height of 0 would scale to 0. A height of -12
  // designed at 96 gives 18 at 144 pixels per inch.
  Font.setPixelSize(std::max(Pixels, 1));
  for (TFontStyle Style : Description.Style) {
    switch (Style) {
      case TFontStyle::fsBold: Font.setBold(true); break;
      case TFontStyle::fsItalic: Font.setItalic(true); break;
      case TFontStyle::fsUnderline: Font.setUnderline(true); break;
      case TFontStyle::fsStrikeOut: Font.setStrikeOut(true); break;
    }
  }
  return Font;
}

Qt::WindowFlags WindowFlagsFor(TBorderIcons Icons) {
  // CustomizeWindowHint drops the toolkit's default set of title bar buttons, so only those added
  // below are asked for.
  Qt::WindowFlags Flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // The close box belongs to the system menu.
  if (Icons.Contains(TBorderIcon::biSystemMenu)) Flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (Icons.Contains(TBorderIcon::biMinimize)) Flags |= Qt::WindowMinimizeButtonHint;
  if (Icons.Contains(TBorderIcon::biMaximize)) Flags |= Qt::WindowMaximizeButtonHint;
  if (Icons.Contains(TBorderIcon::biHelp)) Flags |= Qt::WindowContextHelpButtonHint;
  return Flags;
}

// Without an application object the handler runs bare and its exception reaches the caller.
void RunHandler(const std::function<void()>& Handler) {
  if (Application != nullptr) Application->Dispatch(Handler);
  else Handler();
}

// The local files of a drop; other addresses are not files to open.
std::vector<std::string> LocalFiles(const QMimeData& Data) {
  std::vector<std::string> Paths;
  for (const QUrl& Url : Data.urls())
    if (Url.isLocalFile()) Paths.push_back(FromQString(Url.toLocalFile()));
  return Paths;
}

// The top-level window of a form. Closing the main form ends the message
// loop, whatever other windows are open.
class TFormWindow : public QWidget {
 public:
  explicit TFormWindow(TForm& Owner) : FOwner(Owner) {}

 protected:
  void closeEvent(QCloseEvent* Event) override {
    QWidget::closeEvent(Event);
    if (Application != nullptr && Application->MainForm() == &FOwner) QCoreApplication::quit();
  }
  // A drag that is not accepted on entering brings no drop event later, so one without local files
  // is refused here.
  void dragEnterEvent(QDragEnterEvent* Event) override {
    if (!LocalFiles(*Event->mimeData()).empty()) Event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* Event) override {
    if (!LocalFiles(*Event->mimeData()).empty()) Event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* Event) override {
    const std::vector<std::string> Paths = LocalFiles(*Event->mimeData());
    // A drop with no local file or no handler stays unaccepted.
    if (Paths.empty() || !FOwner.OnDropFiles()) return;
    Event->acceptProposedAction();
    // The handler finishes before this event does, so capturing Paths by reference is enough.
    RunHandler([&] { FOwner.OnDropFiles()(&FOwner, Paths); });
  }

 private:
  TForm& FOwner;
};

// The preview widget: the picture composed over the form's colour.
class TImageWidget : public QWidget {
 public:
  TImageWidget(QWidget* Parent, TColor Background) : QWidget(Parent), FBackground(Background) {}
  // The picture is borrowed: TImage owns it and sets null here before it goes.
  void SetPicture(TPicture* Picture) { FPicture = Picture; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter Painter(this);
    // A picture that cannot be drawn (damaged data, no memory for its
    // rendering) leaves the preview blank: an exception must not leave the
    // toolkit's event handler.
    try {
      Painter.drawImage(0, 0, Compose());
    } catch (...) {
      Painter.fillRect(rect(), ToQColor(FBackground));
    }
  }

 private:
  // Draws through the raster's own Draw, which blends a 32-bit bitmap with
  // defined alpha over what is below it and copies any other bitmap. The
  // surface has the screen's own pixels, so that a bitmap shows at its
  // natural size even where the toolkit scales the window up.
  QImage Compose() const {
    const qreal Ratio = devicePixelRatioF();
    // A widget 100 wide at a ratio of 1.5 gets a surface of 150 pixels.
    const int32_t W = static_cast<int32_t>(std::lround(width() * Ratio));
    const int32_t H = static_cast<int32_t>(std::lround(height() * Ratio));
    TBitmap Surface;
    Surface.SetPixelFormat(TPixelFormat::pf32bit);
    Surface.SetSize(W, H);
    // A widget without area gives a null image, which the painter does not draw.
    if (Surface.Empty()) return {};
    // The background comes first: it shows around a picture smaller than the widget and through
    // one with alpha.
    Surface.Canvas()->Brush().Color = ColorToRGB(FBackground);
    Surface.Canvas()->FillRect({0, 0, W, H});
    if (FPicture != nullptr && FPicture->Graphic() != nullptr) Surface.Canvas()->Draw(0, 0, FPicture->Graphic());
    // The toolkit wants the unused fourth byte of its 32-bit RGB at 0xFF.
    QImage Image(W, H, QImage::Format_RGB32);
    for (int32_t Y = 0; Y < H; ++Y) {
      const uint8_t* From = Surface.RowAddress(Y);
      auto* To = reinterpret_cast<QRgb*>(Image.scanLine(Y));
      // The surface stores blue, green, red; qRgb takes red first and sets the fourth byte to
      // 0xFF.
      for (int32_t X = 0; X < W; ++X, From += 4) To[X] = qRgb(From[2], From[1], From[0]);
    }
    // Without the ratio the image would count as widget units and, at a ratio of 2, be drawn twice
    // too wide and too high.
    Image.setDevicePixelRatio(Ratio);
    return Image;
  }

  TColor FBackground;
  TPicture* FPicture = nullptr;
};

QWidget& ClientOf(TForm& Form) { return *Form.Impl().Window; }

void PlaceWidget(QWidget& Widget, TForm& Owner, const TComponentDescription& D) {
  const TScale Scale = ScaleOf(Owner, kDesignPixelsPerInch);
  Widget.setGeometry(Scale(D.Left), Scale(D.Top), Scale(D.Width), Scale(D.Height));
}

// The widget has its toolkit parent as a second owner. Deleted through Impl first, it leaves the
// parent's list of children; a parent deleted first would leave this pointer dangling.
std::unique_ptr<TControl::TImpl> NewControlImpl(std::unique_ptr<QWidget> Widget) {
  auto Impl = std::make_unique<TControl::TImpl>();
  Impl->Widget = std::move(Widget);
  return Impl;
}

std::unique_ptr<TControl::TImpl> MakeButtonImpl(TForm& Owner, const TComponentDescription& D) {
  auto Button = std::make_unique<QPushButton>(ToQString(D.Caption), &ClientOf(Owner));
  PlaceWidget(*Button, Owner, D);
  // StrongFocus takes the Tab key and the mouse, ClickFocus the mouse alone; a negative tab order
  // thus keeps the control out of the tab chain.
  Button->setFocusPolicy(D.TabOrder >= 0 ? Qt::StrongFocus : Qt::ClickFocus);
  auto Impl = NewControlImpl(std::move(Button));
  // The form's constructor and TabChain work from this list; a control that leaves it empty, as
  // the image does, is no tab stop.
  Impl->FocusWidgets.push_back(Impl->Widget.get());
  return Impl;
}

// The radio group: a frame without a title and one radio button per item,
// in one column of equal rows.
std::unique_ptr<TControl::TImpl> MakeRadioGroupImpl(TForm& Owner, const TComponentDescription& D) {
  auto Frame = std::make_unique<QGroupBox>(ToQString(D.Caption), &ClientOf(Owner));
  PlaceWidget(*Frame, Owner, D);
  // Being the frame's direct child is also what lets ButtonGroupOf find it.
  auto* Group = new QButtonGroup(Frame.get());  // owned by the frame
  Group->setExclusive(true);
  const TScale Scale = ScaleOf(Owner, kDesignPixelsPerInch);
  const int32_t Count = static_cast<int32_t>(D.Items.size());
  // Narrow margins and a tight gap after the indicator: the design width
  // was made for a smaller indicator than most toolkit styles draw.
  const int32_t Margin = Scale(6), RightMargin = Scale(2), TopMargin = Scale(D.Caption.empty() ? 6 : 14),
                BottomMargin = Scale(4);
  // A frame lower than its margins gives rows of height 0 instead of negative ones.
  const int32_t Rows = std::max<int32_t>(Frame->height() - TopMargin - BottomMargin, 0);
  auto Impl = NewControlImpl(std::move(Frame));
  // Frame is empty after the move, so the widget is taken from Impl.
  QWidget* FrameWidget = Impl->Widget.get();
  for (int32_t I = 0; I < Count; ++I) {
    auto* Item = new QRadioButton(ToQString(D.Items[static_cast<size_t>(I)]), FrameWidget);  // owned by the frame
    // Each top comes from the full height, so rounding does not add up: 100 pixels for 3 items put
    // them at 0, 33 and 66 below the margin, each 33 high. Count is not 0 here, since the loop
    // would not run.
    Item->setGeometry(Margin, TopMargin + Rows * I / Count, FrameWidget->width() - Margin - RightMargin, Rows / Count);
    Item->setStyleSheet(QStringLiteral("QRadioButton { spacing: %1px; }").arg(Scale(3)));
    Item->setFocusPolicy(D.TabOrder >= 0 ? Qt::StrongFocus : Qt::ClickFocus);
    // The id is the item's index, which ItemIndex, SetItemIndex and PerformItemClick rely on.
    Group->addButton(Item, I);
    Impl->FocusWidgets.push_back(Item);
  }
  return Impl;
}

std::unique_ptr<TControl::TImpl> MakeImageImpl(TForm& Owner, const TComponentDescription& D) {
  auto Widget = std::make_unique<TImageWidget>(&ClientOf(Owner), Owner.Color());
  PlaceWidget(*Widget, Owner, D);
  return NewControlImpl(std::move(Widget));
}

// For radio groups only: the search result is used without a null test, and only their frame holds
// a button group.
QButtonGroup& ButtonGroupOf(const TControl& Control) {
  return *Control.Impl().Widget->findChild<QButtonGroup*>(QString(), Qt::FindDirectChildrenOnly);
}

using TControlFactory = std::unique_ptr<TControl> (*)(TForm&, const TComponentDescription&);

// Gives each control class a function of the one signature that the table stores.
template <class T>
std::unique_ptr<TControl> MakeControl(TForm& Owner, const TComponentDescription& D) {
  return std::make_unique<T>(Owner, D);
}

// The control classes a form resource may name.
const std::map<std::string, TControlFactory>& ControlClasses() {
  static const std::map<std::string, TControlFactory> Classes = {
      {"TButton", MakeControl<TButton>},
      {"TRadioGroup", MakeControl<TRadioGroup>},
      {"TImage", MakeControl<TImage>},
  };
  return Classes;
}

}  // namespace

bool FontHasGlyphs(const std::string& Family, const std::string& Text) {
  QFont Font(ToQString(Family));
  // With merging on, other families would lend the missing glyphs and the answer would say nothing
  // about this one.
  Font.setStyleStrategy(QFont::NoFontMerging);
  // The toolkit silently replaces a family it does not have; a different resolved name shows that
  // it did.
  if (QFontInfo(Font).family().compare(Font.family(), Qt::CaseInsensitive) != 0) return false;
  const QFontMetrics Metrics(Font);
  // Going by code points tests a character outside the 16-bit range once, not as two surrogates.
  for (char32_t C : ToQString(Text).toUcs4())
    if (!Metrics.inFontUcs4(C)) return false;
  return true;
}

// ---------------------------------------------------------------------------

TControl::TControl(const TComponentDescription& Description, std::unique_ptr<TImpl> Impl)
    : TComponent(Description.Name), FImpl(std::move(Impl)), FTabOrder(Description.TabOrder) {
  FImpl->Widget->setObjectName(ToQString(Description.Name));
  // Under a window still hidden this only marks the widget to appear with it; a child added to a
  // window already shown would otherwise stay hidden.
  FImpl->Widget->show();
}

TControl::~TControl() = default;

int32_t TControl::Left() const { return FImpl->Widget->x(); }
int32_t TControl::Top() const { return FImpl->Widget->y(); }
int32_t TControl::Width() const { return FImpl->Widget->width(); }
int32_t TControl::Height() const { return FImpl->Widget->height(); }
TSnapshot TControl::Snapshot() const { return SnapshotOf(*FImpl->Widget); }
void TControl::Invalidate() { FImpl->Widget->update(); }

TButton::TButton(TForm& Owner, const TComponentDescription& Description)
    : TControl(Description, MakeButtonImpl(Owner, Description)) {
  auto* Button = static_cast<QPushButton*>(Impl().Widget.get());
  // The connection ends with the button, which this control owns, so the captured pointer holds
  // whenever it fires. Click looks up FOnClick at that moment, so the handler can be bound after
  // construction.
  QObject::connect(Button, &QPushButton::clicked, Button, [this] { RunHandler([this] { Click(); }); });
}

std::string TButton::Caption() const { return FromQString(static_cast<QPushButton*>(Impl().Widget.get())->text()); }

void TButton::SetCaption(const std::string& Value) {
  static_cast<QPushButton*>(Impl().Widget.get())->setText(ToQString(Value));
}

void TButton::Click() {
  if (FOnClick) FOnClick(this);
}

// Clicking the widget takes the same path as the user's click: the signal, RunHandler, then Click.
// A disabled button ignores it.
void TButton::PerformClick() { static_cast<QPushButton*>(Impl().Widget.get())->click(); }

TRadioGroup::TRadioGroup(TForm& Owner, const TComponentDescription& Description)
    : TControl(Description, MakeRadioGroupImpl(Owner, Description)), FItems(Description.Items) {
  // Checking a button by code does not emit idClicked, so neither this call nor a later
  // SetItemIndex runs the click handler; PerformItemClick does.
  SetItemIndex(Description.ItemIndex);
  QButtonGroup& Group = ButtonGroupOf(*this);
  QObject::connect(&Group, &QButtonGroup::idClicked, &Group, [this](int) {
    if (FOnClick) RunHandler([this] { FOnClick(this); });
  });
}

std::string TRadioGroup::Caption() const { return FromQString(static_cast<QGroupBox*>(Impl().Widget.get())->title()); }

// The answer is -1 when no item is checked.
int32_t TRadioGroup::ItemIndex() const { return ButtonGroupOf(*this).checkedId(); }

void TRadioGroup::SetItemIndex(int32_t Value) {
  QButtonGroup& Group = ButtonGroupOf(*this);
  // An id without a button gives null, so -1 and any index out of range clear the choice.
  if (QAbstractButton* Item = Group.button(Value)) {
    Item->setChecked(true);
    return;
  }
  // An exclusive group keeps one item checked; clearing needs it let go.
  Group.setExclusive(false);
  for (QAbstractButton* Item : Group.buttons()) Item->setChecked(false);
  Group.setExclusive(true);
}

void TRadioGroup::PerformItemClick(int32_t Index) {
  if (QAbstractButton* Item = ButtonGroupOf(*this).button(Index)) Item->click();
}

TImage::TImage(TForm& Owner, const TComponentDescription& Description)
    : TControl(Description, MakeImageImpl(Owner, Description)), FPicture(std::make_unique<TPicture>()) {
  auto* Widget = static_cast<TImageWidget*>(Impl().Widget.get());
  // The base class made the widget before FPicture existed, so the picture is handed over only
  // now.
  Widget->SetPicture(FPicture.get());
  FPicture->OnChange = [Widget](TObject*) { Widget->update(); };
}

TImage::~TImage() {
  // FPicture is destroyed before the base class destroys the widget. Both links are cut first, so
  // that neither a change of the dying picture nor a late repaint reaches across.
  FPicture->OnChange = nullptr;
  static_cast<TImageWidget*>(Impl().Widget.get())->SetPicture(nullptr);
}

// ---------------------------------------------------------------------------

TForm::TForm(const TFormDescription& Resource)
    : TComponent(Resource.Name),
      FResource(Resource),
      FImpl(std::make_unique<TImpl>()),
      FColor(Resource.Color),
      FFont(Resource.Font),
      FPosition(Resource.Position),
      FBorderIcons(Resource.BorderIcons),
      FPixelsPerInch(ScreenPixelsPerInch()) {
  auto Window = std::make_unique<TFormWindow>(*this);
  Window->setObjectName(ToQString(Resource.Name));
  Window->setWindowFlags(WindowFlagsFor(FBorderIcons));
  Window->setWindowTitle(ToQString(Resource.Caption));
  // Child widgets inherit the window's palette, so the controls show the form's colours too.
  QPalette Palette = Window->palette();
  for (QPalette::ColorRole Role : {QPalette::Window, QPalette::Button}) Palette.setColor(Role, ToQColor(FColor));
  for (QPalette::ColorRole Role : {QPalette::WindowText, QPalette::ButtonText})
    Palette.setColor(Role, ToQColor(FFont.Color));
  Window->setPalette(Palette);
  Window->setAutoFillBackground(true);
  const TScale Scale = ScaleOf(*this, Resource.PixelsPerInch);
  Window->setFont(MakeFont(FFont, Scale));
  // The position is taken unscaled; the first Show replaces it for the centred positions.
  Window->move(Resource.Left, Resource.Top);
  Window->resize(Scale(Resource.ClientWidth), Scale(Resource.ClientHeight));
  // Stored before the controls are made, because they take the window as their parent through
  // ClientOf.
  FImpl->Window = std::move(Window);

  for (const TComponentDescription& D : Resource.Components) {
    const auto Class = ControlClasses().find(D.ClassName);
    if (Class == ControlClasses().end()) throw EInvalidOperation(Format(kClassNotFound, D.ClassName.c_str()));
    FComponents.push_back(Class->second(*this, D));
  }

  // Chain the tab stops in tab order; the others keep their place.
  std::vector<const TControl*> Stops;
  for (const auto& C : FComponents)
    if (C->TabOrder() >= 0) Stops.push_back(C.get());
  // Being stable, the sort leaves controls of equal tab order in the order of the resource.
  std::stable_sort(Stops.begin(), Stops.end(), [](const TControl* A, const TControl* B) { return A->TabOrder() < B->TabOrder(); });
  // The chain starts at the window, so the first stop is also where the
  // focus goes when the window opens. Each stop is pulled in right after
  // the one before it, starting from the window; the toolkit reorders only
  // for a first widget that takes focus, so the window does for a moment.
  QWidget* Previous = FImpl->Window.get();
  // Kept so that the window gets its own policy back and does not remain a tab stop.
  const Qt::FocusPolicy WindowPolicy = Previous->focusPolicy();
  Previous->setFocusPolicy(Qt::TabFocus);
  for (const TControl* C : Stops) {
    for (QWidget* W : C->Impl().FocusWidgets) {
      // For a button A and then a group with items B and C the calls are (window, A), (A, B), (B,
      // C).
      QWidget::setTabOrder(Previous, W);
      Previous = W;
    }
  }
  FImpl->Window->setFocusPolicy(WindowPolicy);
}

TForm::~TForm() {
  // The controls' widgets go before the window that holds them.
  FComponents.clear();
}

std::string TForm::Caption() const { return FromQString(FImpl->Window->windowTitle()); }
void TForm::SetCaption(const std::string& Value) { FImpl->Window->setWindowTitle(ToQString(Value)); }
// The family chosen by ResolveFontFamily, which may differ from the one in the resource.
std::string TForm::FontFamily() const { return FromQString(FImpl->Window->font().family()); }

// Reads WindowFlagsFor backwards; the close button needs no test, as it is set together with the
// system menu.
TBorderIcons TForm::WindowButtons() const {
  const Qt::WindowFlags Flags = FImpl->Window->windowFlags();
  TBorderIcons Icons;
  if (Flags & Qt::WindowSystemMenuHint) Icons.Include(TBorderIcon::biSystemMenu);
  if (Flags & Qt::WindowMinimizeButtonHint) Icons.Include(TBorderIcon::biMinimize);
  if (Flags & Qt::WindowMaximizeButtonHint) Icons.Include(TBorderIcon::biMaximize);
  if (Flags & Qt::WindowContextHelpButtonHint) Icons.Include(TBorderIcon::biHelp);
  return Icons;
}

int32_t TForm::Left() const { return FImpl->Window->x(); }
int32_t TForm::Top() const { return FImpl->Window->y(); }
int32_t TForm::ClientWidth() const { return FImpl->Window->width(); }
int32_t TForm::ClientHeight() const { return FImpl->Window->height(); }
int32_t TForm::Scaled(int32_t DesignPixels) const { return ScaleOf(*this, FResource.PixelsPerInch)(DesignPixels); }
bool TForm::Visible() const { return FImpl->Window->isVisible(); }

void TForm::Show() {
  QWidget& Window = *FImpl->Window;
  // Only the first show places the window, so one that is hidden and shown again stays where the
  // user moved it.
  if (!FImpl->Shown) {
    FImpl->Shown = true;
    PlaceOnFirstShow();
  }
  Window.show();
  // Showing a window that is already visible does nothing, so raising and activating bring it to
  // the front.
  Window.raise();
  Window.activateWindow();
}

void TForm::PlaceOnFirstShow() {
  QWidget& Window = *FImpl->Window;
  const TForm* MainForm = Application != nullptr ? Application->MainForm() : nullptr;
  QRect Area;
  switch (FPosition) {
    case TPosition::poMainFormCenter:
    case TPosition::poOwnerFormCenter:
      // The main form cannot be centred on itself, and a hidden one is no guide; both cases fall
      // through to the screen.
      if (MainForm != nullptr && MainForm != this && MainForm->Visible()) {
        Area = MainForm->FImpl->Window->frameGeometry();
        break;
      }
      [[fallthrough]];
    case TPosition::poScreenCenter:
    case TPosition::poDesktopCenter:
      if (const QScreen* Screen = Window.screen()) Area = Screen->availableGeometry();
      break;
    default:
      // Other positions keep the Left and Top that the constructor applied.
      return;
  }
  // Without a screen the area stays empty and the window keeps its place.
  if (Area.isEmpty()) return;
  // An area 1920 wide from 0 has its centre at 959, so a window 400 wide goes to 759.
  Window.move(Area.center() - QPoint(Window.width() / 2, Window.height() / 2));
}

void TForm::Close() { FImpl->Window->close(); }
TSnapshot TForm::Snapshot() const { return SnapshotOf(*FImpl->Window); }

// Names are compared with case and the first match wins; the form keeps ownership of the control
// returned.
TControl* TForm::FindComponent(const std::string& Name) const {
  for (const auto& C : FComponents)
    if (C->Name() == Name) return C.get();
  return nullptr;
}

std::vector<std::string> TForm::TabChain() const {
  // Leads from each focusable widget back to its control, so that a radio button is reported under
  // its group's name.
  std::map<const QWidget*, std::string> Owners;
  for (const auto& C : FComponents)
    for (const QWidget* W : C->Impl().FocusWidgets) Owners[W] = C->Name();
  std::vector<std::string> Chain;
  const QWidget* Start = FImpl->Window.get();
  // The focus chain is a ring, so the walk ends on coming back to the window.
  for (const QWidget* W = Start->nextInFocusChain(); W != nullptr && W != Start; W = W->nextInFocusChain()) {
    const auto Owner = Owners.find(W);
    // The ring also passes widgets that are no stops, such as a group's frame or a control taking
    // focus by mouse only.
    if (Owner == Owners.end() || !(W->focusPolicy() & Qt::TabFocus)) continue;
    // The buttons of one group follow each other and count as a single stop.
    if (Chain.empty() || Chain.back() != Owner->second) Chain.push_back(Owner->second);
  }
  return Chain;
}

void TForm::AddShortCut(const std::string& Keys, TNotifyEvent Handler) {
  // PortableText reads keys as "Ctrl+V" whatever the user's language.
  auto* Shortcut = new QShortcut(QKeySequence(ToQString(Keys), QKeySequence::PortableText), FImpl->Window.get());  // owned by the window
  // The handler moves into the connection and so lives as long as the shortcut.
  QObject::connect(Shortcut, &QShortcut::activated, Shortcut, [this, Handler = std::move(Handler)] {
    RunHandler([&] { Handler(this); });
  });
}

void TForm::SetOnDropFiles(TDropFilesEvent Handler) {
  FOnDropFiles = std::move(Handler);
  // An empty handler switches drops off, and the window then gets no drag events.
  FImpl->Window->setAcceptDrops(static_cast<bool>(FOnDropFiles));
}

// Knows no names itself: a form whose resource names handlers needs its own class to answer, or
// RequireMethod throws.
TNotifyEvent TForm::MethodAddress(const std::string&) { return {}; }

// A name without a method fails while the events are being bound, not at the first click.
TNotifyEvent TForm::RequireMethod(const std::string& Name) {
  TNotifyEvent Method = MethodAddress(Name);
  if (!Method) throw EInvalidOperation(Format(kMethodNotFound, Name.c_str()));
  return Method;
}

void TForm::ComponentMissing(const std::string& Name) {
  throw EInvalidOperation(Format(kComponentNotFound, Name.c_str()));
}

void TForm::BindEvents() {
  if (!FResource.OnCreate.empty()) FOnCreate = RequireMethod(FResource.OnCreate);
  for (const TComponentDescription& D : FResource.Components) {
    if (D.OnClick.empty()) continue;
    // A click handler named for any other class, such as an image, is passed over without being
    // looked up.
    if (auto* Button = dynamic_cast<TButton*>(FindComponent(D.Name))) Button->SetOnClick(RequireMethod(D.OnClick));
    else if (auto* Group = dynamic_cast<TRadioGroup*>(FindComponent(D.Name))) Group->SetOnClick(RequireMethod(D.OnClick));
  }
}

// To be called once the whole object is constructed, because virtual calls from the base
// constructor would not reach a derived form. The create handler runs last, with the click
// handlers bound, and directly, so its exception reaches the caller.
void TForm::AfterConstruction() {
  BindEvents();
  Loaded();
  if (FOnCreate) FOnCreate(this);
}

}  // namespace henkan
