// The desktop clipboard and timers over the toolkit.
#include <henkan/platform/qt/timer.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <henkan/platform/qt/application.h>
#include "qt_widgets.h"

namespace henkan {

struct TTimer::TImpl {
  QTimer Timer;
};

TTimer::TTimer() : FImpl(std::make_unique<TImpl>()) {
  FImpl->Timer.setTimerType(Qt::PreciseTimer);
  FImpl->Timer.setInterval(FInterval);
  // The connection dies with the timer that FImpl owns, so no timeout reaches a destroyed TTimer.
  // OnTimer is read at each timeout and may be set or cleared while the timer runs.
  QObject::connect(&FImpl->Timer, &QTimer::timeout, [this] {
    if (!OnTimer) return;
    if (Application != nullptr) Application->Dispatch([this] { OnTimer(this); });
    else OnTimer(this);
  });
}

TTimer::~TTimer() = default;

bool TTimer::Enabled() const { return FImpl->Timer.isActive(); }

void TTimer::SetEnabled(bool Value) {
  // Enabling a timer that already runs starts its interval again from the beginning.
  if (Value) FImpl->Timer.start(FInterval);
  else FImpl->Timer.stop();
}

void TTimer::SetInterval(int32_t Value) {
  // A negative interval becomes 0, with which the timer fires whenever the event loop has nothing
  // else to do.
  FInterval = Value < 0 ? 0 : Value;
  FImpl->Timer.setInterval(FInterval);
}

// The clipboard of the desktop, X11 or Wayland alike; the bytes of each
// format are exchanged as they are, never converted by the toolkit.
class TToolkitClipboard : public TClipboard {
 public:
  std::vector<TClipboardFormat> Formats() override {
    std::vector<TClipboardFormat> Names;
    if (const QMimeData* Data = QGuiApplication::clipboard()->mimeData())
      for (const QString& Name : Data->formats()) Names.push_back(FromQString(Name));
    return Names;
  }
  std::optional<std::vector<uint8_t>> AsData(const TClipboardFormat& Format) override {
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    // A missing format gives nullopt, while one that is present without bytes gives an empty
    // vector.
    if (Data == nullptr || !Data->hasFormat(ToQString(Format))) return std::nullopt;
    const QByteArray Bytes = Data->data(ToQString(Format));
    return std::vector<uint8_t>(Bytes.begin(), Bytes.end());
  }
  void SetAsData(const TClipboardItems& Items) override {
    // The formats are gathered in one object and set in one call, since each setMimeData replaces
    // the whole clipboard; one call per format would leave just the last.
    auto Data = std::make_unique<QMimeData>();
    for (const TClipboardItem& Item : Items)
      Data->setData(ToQString(Item.Format),
                    QByteArray(reinterpret_cast<const char*>(Item.Data.data()), static_cast<qsizetype>(Item.Data.size())));
    QGuiApplication::clipboard()->setMimeData(Data.release());  // the clipboard owns it
  }
};

std::unique_ptr<TClipboard> MakeToolkitClipboard() { return std::make_unique<TToolkitClipboard>(); }

}  // namespace henkan
