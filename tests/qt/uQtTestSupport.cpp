/*
 * Lets window tests run without a user. A timer looks for an open message box, records it and
 * presses a button, while the test itself is blocked in the call that showed the box. Two helpers
 * save a picture of a widget and wait for a condition with events running.
 */
#include "uQtTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QThread>

TBoxAnswerer::TBoxAnswerer() {
  FTimer.setInterval(10);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
  FTimer.start();
}

TBoxAnswerer::~TBoxAnswerer() { FTimer.stop(); }

void TBoxAnswerer::Queue(std::string ButtonText) { FAnswers.push_back(std::move(ButtonText)); }

void TBoxAnswerer::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  // The mark keeps a box from being answered twice: OnBox may run events, and the timer then calls
  // Poll again while the box is still open.
  if (!box || !box->isVisible() || box->property("dorviAnswered").toBool()) return;
  box->setProperty("dorviAnswered", true);
  TBox seen{box->windowTitle().toStdString(), box->text().toStdString(), box->icon(), {}};
  for (QAbstractButton* button : box->buttons()) seen.Buttons.push_back(button->text().toStdString());
  Boxes.push_back(seen);
  if (OnBox) OnBox(*box);

  QAbstractButton* press = nullptr;
  if (!FAnswers.empty()) {
    const QString wanted = QString::fromStdString(FAnswers.front());
    // Taken off even if no button bears this text, so the next box gets the next answer.
    FAnswers.pop_front();
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == wanted) press = button;
    }
  }
  if (!press) press = box->escapeButton();
  if (!press) press = box->defaultButton();
  if (!press && !box->buttons().isEmpty()) press = box->buttons().front();
  // Pressed from the event loop, not from inside this timer call.
  if (press) QMetaObject::invokeMethod(press, &QAbstractButton::click, Qt::QueuedConnection);
}

std::string SaveScreenshot(QWidget& Widget, const std::string& Name) {
  QDir().mkpath(QStringLiteral(DORVI_SCREENSHOT_DIR));
  const QString path = QStringLiteral(DORVI_SCREENSHOT_DIR "/") + QString::fromStdString(Name) + QStringLiteral(".png");
  Widget.grab().save(path);
  return path.toStdString();
}

// Done is asked before the clock, so it is tried at least once, even with a timeout of 0.
bool WaitFor(const std::function<bool()>& Done, int TimeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!Done()) {
    if (timer.elapsed() > TimeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}
