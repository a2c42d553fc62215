#include "ErrorDisplay.h"

#include <QFileInfo>
#include <QMessageBox>
#include <new>

#include "Errors.h"

QString ApplicationTitle(const QString& programFile) {
  QString name = QFileInfo(programFile).fileName();
  if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0) name.truncate(dot);
  return name.left(1) + name.mid(1).toLower();
}

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
  return message;
}

QString ErrorMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const meshbridge::Exception& exception) {
    return QString::fromUtf8(exception.what());
  } catch (const std::bad_alloc&) {
    return QString::fromUtf8(meshbridge::EOutOfMemory().what());
  } catch (const std::exception& exception) {
    return QString::fromUtf8(exception.what());
  } catch (...) {
    return {};
  }
}

void ShowError(const QString& message) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(QCoreApplication::applicationFilePath()),
                  ErrorBoxText(message), QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void ShowException(std::exception_ptr error) { ShowError(ErrorMessage(error)); }

QString WarningsText(const QString& opening, const std::vector<std::string>& warnings) {
  QString text = opening;
  for (const std::string& warning : warnings) text += QStringLiteral("\n\n") + QString::fromStdString(warning);
  return text;
}
