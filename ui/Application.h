#pragma once

// The window program's QApplication.

#include <QApplication>

// The application object. It shows any error that escapes the delivery of an
// event in the error box, and carries on.
class TMeshbridgeApplication : public QApplication {
 public:
  TMeshbridgeApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
