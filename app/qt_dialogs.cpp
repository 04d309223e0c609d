/*
 * Puts messages, questions and the file choice on screen as modal Qt boxes over the parent window.
 * UTF-8 text becomes Qt strings on the way in, and Qt's answer becomes the program's own types on
 * the way out.
 */
#include "app/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace melodar::app {
namespace {

// The length goes along because a string_view need not end in a null.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

void QtDialogs::ShowError(std::string_view text, std::string_view caption) {
  QMessageBox box(QMessageBox::Critical, Q(caption), Q(text), QMessageBox::Ok, parent_);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

void QtDialogs::ShowInfo(std::string_view text, std::string_view caption) {
  QMessageBox::information(parent_, Q(caption), Q(text));
}

Answer QtDialogs::AskYesNoCancel(std::string_view text, std::string_view caption) {
  const auto b = QMessageBox::warning(parent_, Q(caption), Q(text),
                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
  if (b == QMessageBox::Yes) return Answer::Yes;
  if (b == QMessageBox::No) return Answer::No;
  // Escape and the close box land here too, since Qt reports them as the Cancel button.
  return Answer::Cancel;
}

std::optional<std::string> QtDialogs::AskFileName(const FileDialogSpec& spec, const std::string& current) {
  QFileDialog dialog(parent_, Q(spec.title), Q(current), Q(spec.filter));
  dialog.setDefaultSuffix(Q(spec.default_suffix));
  if (spec.save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // Only the first name counts; cancelling has already left with nullopt.
  return dialog.selectedFiles().first().toStdString();
}

}  // namespace melodar::app
