#pragma once

// The window program's application object, which shows an error that escapes an
// event in the error box instead of ending the program.

#include <QApplication>

// The application object. It shows any error that escapes the delivery of an
// event in the error box, and carries on.
class TMeshbridgeApplication : public QApplication {
 public:
  TMeshbridgeApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
