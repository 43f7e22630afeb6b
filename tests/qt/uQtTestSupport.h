#pragma once
// Driving the windows in tests: modal message boxes answered as a person would, pictures
// of what the windows show, and waiting for the event loop.

#include <QMessageBox>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// While it lives, looks every 10 ms for a modal message box; records it and presses
// the button whose text is the first queued answer ("&Yes", "OK", "Yes to &All"), or
// the box's escape button (else its default button) when nothing is queued.
class TBoxAnswerer {
public:
  TBoxAnswerer();
  ~TBoxAnswerer();
  TBoxAnswerer(const TBoxAnswerer&) = delete;
  TBoxAnswerer& operator=(const TBoxAnswerer&) = delete;

  void Queue(std::string ButtonText);

  struct TBox {
    std::string Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    std::vector<std::string> Buttons;  // their texts, in the order shown
  };
  std::vector<TBox> Boxes;  // every box seen, in order
  // Runs with each box before it is answered (e.g. to take its picture).
  std::function<void(QMessageBox&)> OnBox;

private:
  void Poll();
  QTimer FTimer;
  std::deque<std::string> FAnswers;
};

// Saves a picture of the widget as <build>/screenshots/<Name>.png; returns the path.
std::string SaveScreenshot(QWidget& Widget, const std::string& Name);

// Serves events until Done() holds or TimeoutMs has passed; false on timeout.
bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 30000);
