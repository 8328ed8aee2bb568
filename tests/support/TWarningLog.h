#pragma once
// What Qt prints while a test runs, for tests that check a path prints no
// warning (a cell editor opened twice says "edit: editing failed").
#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

// Collects the warnings Qt prints while it lives.
class TWarningLog {
public:
  TWarningLog() {
    Active = this;
    FPrevious = qInstallMessageHandler(&Record);
  }
  ~TWarningLog() {
    qInstallMessageHandler(FPrevious);
    Active = nullptr;
  }
  std::vector<std::string> Lines;

private:
  static void Record(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (Active && type != QtDebugMsg && type != QtInfoMsg) Active->Lines.push_back(text.toStdString());
  }
  static inline TWarningLog* Active = nullptr;
  QtMessageHandler FPrevious = nullptr;
};
