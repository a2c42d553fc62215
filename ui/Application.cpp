#include "Application.h"

#include <exception>

#include "ErrorDisplay.h"

TMeshbridgeApplication::TMeshbridgeApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TMeshbridgeApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowException(std::current_exception());
    return false;
  }
}
