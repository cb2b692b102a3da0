// zv-msgbox: shows one message box and exits with the id of the chosen
// button; see msgbox_request.h.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

#include "tools/zv-msgbox/msgbox_request.h"

namespace {

// ParseMsgBoxArgs has already restricted the value. "ok", and the empty default, fall through to a
// lone OK button.
QMessageBox::StandardButtons ButtonsOf(const std::string& set) {
  if (set == "okcancel") return QMessageBox::Ok | QMessageBox::Cancel;
  if (set == "abortretryignore") return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
  if (set == "yesnocancel") return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  if (set == "yesno") return QMessageBox::Yes | QMessageBox::No;
  if (set == "retrycancel") return QMessageBox::Retry | QMessageBox::Cancel;
  return QMessageBox::Ok;
}

// An empty or unknown name gives no icon.
QMessageBox::Icon IconOf(const std::string& icon) {
  if (icon == "info") return QMessageBox::Information;
  if (icon == "warning") return QMessageBox::Warning;
  if (icon == "error") return QMessageBox::Critical;
  if (icon == "question") return QMessageBox::Question;
  return QMessageBox::NoIcon;
}

// Maps each Qt button to the same 1–7 numbering that ButtonId uses for names. Any other value
// gives 0.
int IdOf(int button) {
  switch (button) {
    case QMessageBox::Ok: return 1;
    case QMessageBox::Cancel: return 2;
    case QMessageBox::Abort: return 3;
    case QMessageBox::Retry: return 4;
    case QMessageBox::Ignore: return 5;
    case QMessageBox::Yes: return 6;
    case QMessageBox::No: return 7;
    default: return 0;
  }
}

}  // namespace

// A bad command line is reported on stderr and exits 0, the same code as "no button". The headless
// check runs before QApplication, so a test run never needs a display.
int main(int argc, char** argv) {
  zv::MsgBoxRequest request;
  std::string error;
  if (!zv::ParseMsgBoxArgs(argc, argv, &request, &error)) {
    std::fprintf(stderr, "zv-msgbox: %s\n", error.c_str());
    return 0;
  }
  if (auto answer = zv::AnswerHeadless(request, std::getenv("ZORVAN_MSGBOX"), std::getenv("ZORVAN_MSGBOX_LOG")))
    return *answer;

  QApplication app(argc, argv);
  QMessageBox box(IconOf(request.icon), QString::fromStdString(request.caption),
                  QString::fromStdString(request.text), ButtonsOf(request.buttons));
  // Plain text, so any markup in the message is shown literally.
  box.setTextFormat(Qt::PlainText);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  // Closing the window answers as Escape does: Cancel where there is one,
  // No in a yes/no box, else the only button.
  if (request.buttons == "yesno") box.setEscapeButton(QMessageBox::No);
  // abortretryignore has no Cancel, so closing the window answers Abort, which exits 3.
  if (request.buttons == "abortretryignore") box.setEscapeButton(QMessageBox::Abort);
  return IdOf(box.exec());
}
