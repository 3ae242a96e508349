// Inside the toolkit layer only: the widgets behind the forms and controls.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include <henkan/platform/qt/controls.h>

namespace henkan {

struct TControl::TImpl {
  std::unique_ptr<QWidget> Widget;
  // The widgets the Tab key stops at, in their own order.
  std::vector<QWidget*> FocusWidgets;
};

struct TForm::TImpl {
  std::unique_ptr<QWidget> Window;
  bool Shown = false;
};

// The desktop's clipboard, which TApplication installs while it runs.
std::unique_ptr<TClipboard> MakeToolkitClipboard();

QString ToQString(const std::string& Text);
std::string FromQString(const QString& Text);
QColor ToQColor(TColor Color);
TSnapshot SnapshotOf(const QWidget& Widget);

}  // namespace henkan
