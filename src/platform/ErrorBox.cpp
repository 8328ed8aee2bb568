#include "platform/ErrorBox.h"

#include "platform/Exception.h"
#include "platform/TApplication.h"

#include <QMessageBox>
#include <QString>

namespace {

constexpr char UnknownExceptionText[] = "Unknown exception";

TErrorPresenter& Presenter() {
  static TErrorPresenter presenter;
  return presenter;
}

void ShowModalBox(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Ok);
  box.exec();
}

}  // namespace

std::string ErrorBoxText(const std::string& message) {
  // Byte comparison, as the box's own rule: "?" or "!" or a letter gets a
  // period, while "-" or "," or "." itself do not.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
    return message + ".";
  return message;
}

void SetErrorPresenter(TErrorPresenter presenter) { Presenter() = std::move(presenter); }

void ShowErrorBox(const std::string& message) {
  const std::string caption = ApplicationTitle();
  const std::string text = ErrorBoxText(message);
  if (Presenter())
    Presenter()(caption, text);
  else
    ShowModalBox(caption, text);
}

void ShowException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  } catch (...) {
    ShowErrorBox(UnknownExceptionText);
  }
}
