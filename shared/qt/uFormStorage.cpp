/*
 * Carries a window's placement and its registered texts to and from one INI section. AddText has
 * to come before Restore and Save, since both walk the list it fills. Restore applies only the
 * values that pass its checks, and Save writes the same keys back.
 */
#include "uFormStorage.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <charconv>
#include <optional>
#include <utility>

#include "uIniFile.h"

namespace {

std::optional<int> Number(const std::string& Text) {
  int value = 0;
  auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  // A number must use up the whole text: "12px" stops at the p and is refused, and so is the empty
  // text that a missing key gives.
  if (ec != std::errc() || end != Text.data() + Text.size()) return std::nullopt;
  return value;
}

// Whether a window's title bar at this place would be seen on some screen.
bool OnSomeScreen(const QRect& Frame) {
  // Only the top 24 pixels count, because a window is dragged by them: with the top at -100 the
  // strip ends at -77 and misses a screen that starts at 0.
  const QRect titleBar(Frame.left(), Frame.top(), Frame.width(), 24);
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().intersects(titleBar)) return true;
  }
  return false;
}

}  // namespace

TFormStorage::TFormStorage(QWidget& Form, std::string IniFileName, std::string Section)
    : FForm(Form), FIniFileName(std::move(IniFileName)), FSection(std::move(Section)) {}

void TFormStorage::AddText(std::string Key, std::function<QString()> Get,
                           std::function<void(const QString&)> Set) {
  FTexts.push_back({std::move(Key), std::move(Get), std::move(Set)});
}

void TFormStorage::Restore() {
  const TIniFile ini(FIniFileName);
  auto read = [&](const char* Key) { return Number(ini.ReadString(FSection, Key, "")); };
  const auto left = read("Left"), top = read("Top"), width = read("Width"), height = read("Height");
  if (StoreSize && width && height && *width > 0 && *height > 0) {
    FForm.resize(QSize(*width, *height).expandedTo(FForm.minimumSize()));
  }
  // The size is restored first, as this test uses the window's current width.
  if (StorePosition && left && top && OnSomeScreen(QRect(*left, *top, FForm.width(), FForm.height()))) {
    FForm.move(*left, *top);
  }
  // Maximising comes last, so that the size and place set above remain the ones the window returns
  // to.
  if (StoreSize && ini.ReadString(FSection, "Maximized", "0") == "1") {
    FForm.setWindowState(FForm.windowState() | Qt::WindowMaximized);
  }
  for (const TText& text : FTexts) {
    // A single NUL stands for a missing key, so a text stored as empty is still handed to Set.
    const std::string missing(1, '\0');
    const std::string value = ini.ReadString(FSection, text.Key, missing);
    if (value != missing) text.Set(QString::fromStdString(value));
  }
}

void TFormStorage::Save() {
  TIniFile ini(FIniFileName);
  // The normal placement, also when the window is maximised, so that it comes back there.
  const QRect normal = FForm.isMaximized() ? FForm.normalGeometry() : FForm.geometry();
  if (StorePosition) {
    const QPoint position = FForm.isMaximized() ? normal.topLeft() : FForm.pos();
    ini.WriteString(FSection, "Left", std::to_string(position.x()));
    ini.WriteString(FSection, "Top", std::to_string(position.y()));
  }
  if (StoreSize) {
    ini.WriteString(FSection, "Width", std::to_string(normal.width()));
    ini.WriteString(FSection, "Height", std::to_string(normal.height()));
    ini.WriteString(FSection, "Maximized", FForm.isMaximized() ? "1" : "0");
  }
  for (const TText& text : FTexts) ini.WriteString(FSection, text.Key, text.Get().toStdString());
  ini.UpdateFile();
}
