// The print-titles and MIDI settings dialogs as Qt dialogs over the forms of dialog_forms.h.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/qt_dialogs.h"
#include "platform/text/text_codec.h"

namespace melodar::app {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// The charset picks the code page for both directions, so a text must go back through the charset
// it was read with. Any value but kShiftJisCharset counts as Cp1252.
platform::LegacyEncoding EncodingOf(uint8_t charset) {
  return charset == kShiftJisCharset ? platform::LegacyEncoding::Cp932 : platform::LegacyEncoding::Cp1252;
}

QString FromBytes(std::string_view bytes, uint8_t charset) {
  platform::TextCodec codec(EncodingOf(charset));
  const std::u16string t = codec.DecodeToUtf16(bytes);
  return QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size()));
}

std::string ToBytes(const QString& text, uint8_t charset) {
  platform::TextCodec codec(EncodingOf(charset));
  // A QString holds UTF-16 units, so its data is copied as it stands and size() is already the
  // length in units.
  const std::u16string t(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
  return codec.EncodeUtf16(t).bytes;
}

// OK "設定" (default) and Cancel "ｷｬﾝｾﾙ".
QDialogButtonBox* Buttons(QDialog& dialog) {
  auto* box = new QDialogButtonBox(&dialog);
  QPushButton* ok = box->addButton(Q(kDialogOkText), QDialogButtonBox::AcceptRole);
  box->addButton(Q(kDialogCancelText), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  // These two connections end the exec() of the dialog; the callers tell OK from Cancel by its
  // result alone.
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return box;
}

}  // namespace

// Fills the edits from the form, and writes back only after OK, so Cancel leaves the form as it
// was.
bool QtDialogs::EditPrintTitles(PrintTitlesForm& form) {
  QDialog dialog(parent_);
  dialog.setWindowTitle(Q(kPrintTitlesCaption));
  auto* layout = new QVBoxLayout(&dialog);
  // The dialog owns the edits, so these pointers hold only until this method returns.
  std::array<QLineEdit*, 4> edits{};
  for (size_t i = 0; i < edits.size(); ++i) {
    // Two labels serve four edits: one stands above edit 0, the other above edit 1 and so heads
    // edits 1 to 3.
    if (i == 0) layout->addWidget(new QLabel(Q(kPrintTitlesTitleLabel), &dialog));
    if (i == 1) layout->addWidget(new QLabel(Q(kPrintTitlesCreditsLabel), &dialog));
    const TitleEdit& e = form.edits[i];
    auto* edit = new QLineEdit(FromBytes(e.text, e.charset), &dialog);
    QFont font = dialog.font();
    // The face name is decoded as Shift-JIS whatever the charset of the edit's own text.
    const auto face = e.font.FaceBytes();
    font.setFamily(FromBytes(std::string_view(reinterpret_cast<const char*>(face.data()), face.size()), kShiftJisCharset));
    edit->setFont(font);
    // The limit counts UTF-16 units: 40 kanji fit here but make 80 bytes in Cp932.
    edit->setMaxLength(40);  // bytes are cut again when stored
    edit->setEnabled(e.present);
    layout->addWidget(edit);
    edits[i] = edit;
  }
  layout->addWidget(Buttons(dialog));
  if (dialog.exec() != QDialog::Accepted) return false;
  for (size_t i = 0; i < edits.size(); ++i) form.edits[i].text = ToBytes(edits[i]->text(), form.edits[i].charset);
  return true;
}

bool QtDialogs::EditMidiSettings(MidiSettingsForm& form) {
  QDialog dialog(parent_);
  dialog.setWindowTitle(Q(kMidiSettingsCaption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* fields = new QFormLayout;
  auto list = [&](const std::vector<std::string>& names, int selected) {
    auto* box = new QComboBox(&dialog);
    // Names are added in list order, so a row of the box is also the index into the form's list.
    for (const std::string& n : names) box->addItem(QString::fromStdString(n));
    box->setCurrentIndex(selected);
    return box;
  };
  QComboBox* out = list(form.outputs, form.output);
  QComboBox* in = list(form.inputs, form.input);
  fields->addRow(Q(kMidiOutputLabel), out);
  fields->addRow(Q(kMidiInputLabel), in);
  layout->addLayout(fields);
  layout->addWidget(new QLabel(Q(kMidiOutputNote), &dialog));
  layout->addWidget(new QLabel(Q(kMidiInputNote), &dialog));
  layout->addWidget(Buttons(dialog));
  if (dialog.exec() != QDialog::Accepted) return false;
  // Both indexes are stored only after OK; a box without entries gives -1.
  form.output = out->currentIndex();
  form.input = in->currentIndex();
  return true;
}

}  // namespace melodar::app
