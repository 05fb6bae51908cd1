/*
 * Builds a fixed-size modal dialog from a DialogTemplate, converting the template's dialog units
 * to pixels from the metrics of an 8-point sans-serif font. Button clicks, check-box clicks,
 * Escape and the close box go to a DialogHandler as command ids. Fields, check boxes and labels
 * with an id are kept in maps, so the handler can read and write them by id through the
 * DialogControl methods. run calls the handler's onOpen, focuses the first field and enters the
 * modal loop; the handler closes the dialog by calling end, and run returns the result end stored.
 */
#include "app/qt/TemplateDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/DialogTemplate.h"

namespace vintrel {

namespace {

// Dialog units of the dialog font: a horizontal unit is a quarter of the average character
// width, a vertical unit an eighth of the character height.
struct DialogUnits {
  int baseX = 6;
  int baseY = 13;
  // Integer division truncates: with baseX 6, 100 units are 150 pixels; with baseY 13, 50 units
  // are 650 / 8 = 81 pixels.
  int x(int units) const { return units * baseX / 4; }
  int y(int units) const { return units * baseY / 8; }
};

DialogUnits unitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  // The width of all 52 letters divided by 26 is twice the average letter width, and adding 1 then
  // halving rounds it to the nearest pixel: 312 pixels give 312 / 26 = 12, then (12 + 1) / 2 = 6.
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The average width of the letters, rounded as the dialog manager rounds it.
  const int average = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  // Both bases are kept at least 1, so a font with empty metrics still gives non-zero units.
  return {std::max(average, 1), std::max(metrics.height(), 1)};
}

QFont dialogFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace

TemplateDialog::TemplateDialog(const DialogTemplate& dialogTemplate, DialogHandler& handler, QWidget* parent)
    : QDialog(parent), handler_(handler) {
  setWindowTitle(QString::fromStdString(dialogTemplate.title));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);
  // The font is set before build, since build measures font() to size the window and every widget.
  setFont(dialogFont());
  build(dialogTemplate);
}

void TemplateDialog::build(const DialogTemplate& dialogTemplate) {
  const DialogUnits units = unitsOf(font());
  // The window is fixed to the template's size converted to pixels, so it cannot be resized.
  setFixedSize(units.x(dialogTemplate.width), units.y(dialogTemplate.height));
  auto place = [&units](QWidget* widget, const DialogItem& item) {
    widget->setGeometry(units.x(item.x), units.y(item.y), units.x(item.width), units.y(item.height));
  };
  // Group boxes first, so that the controls inside them lie above them.
  for (const DialogItem& item : dialogTemplate.items) {
    if (item.kind != DialogItem::Kind::GroupBox) continue;
    auto* group = new QGroupBox(QString::fromStdString(item.text), this);
    place(group, item);
  }
  // This second pass creates every item but the group boxes, in template order.
  for (const DialogItem& item : dialogTemplate.items) {
    const QString text = QString::fromStdString(item.text);
    const int id = item.id;
    switch (item.kind) {
      case DialogItem::Kind::GroupBox:
        break;
      case DialogItem::Kind::PushButton:
      case DialogItem::Kind::DefaultButton: {
        auto* button = new QPushButton(text, this);
        place(button, item);
        button->setAutoDefault(item.kind == DialogItem::Kind::DefaultButton);
        // Only a DefaultButton answers Enter; the other push buttons have auto-default off, so
        // taking focus does not make them the default.
        button->setDefault(item.kind == DialogItem::Kind::DefaultButton);
        // The id is captured by value, so each button reports its own template id; the handler
        // gets the dialog and the id, not the button.
        connect(button, &QPushButton::clicked, this, [this, id] { handler_.onCommand(*this, id); });
        break;
      }
      case DialogItem::Kind::LabelButton: {
        // In the help boxes these only name what the text beside them explains.
        auto* button = new QPushButton(text, this);
        // It is never connected, so clicking it sends the handler nothing; with auto-default off
        // it never takes Enter.
        button->setAutoDefault(false);
        place(button, item);
        break;
      }
      case DialogItem::Kind::Label: {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(label, item);
        // A label with id -1 is not stored, so readText and writeText cannot reach it.
        if (id != -1) labels_[id] = label;
        break;
      }
      case DialogItem::Kind::Field: {
        auto* field = new QLineEdit(this);
        if (item.digitsOnly) {
          // The validator lets through only ASCII digits, the empty text included, so no sign or
          // separator can be typed.
          field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
        }
        place(field, item);
        field->setObjectName(QStringLiteral("field%1").arg(id));
        // The map keeps one widget per id; when an id repeats, only the last field is kept.
        fields_[id] = field;
        // Template order decides which field run focuses first.
        if (firstField_ == nullptr) firstField_ = field;
        break;
      }
      case DialogItem::Kind::CheckBox: {
        auto* box = new QCheckBox(text, this);
        // Right-to-left direction puts the box after its text.
        box->setLayoutDirection(Qt::RightToLeft);
        place(box, item);
        checks_[id] = box;
        connect(box, &QCheckBox::clicked, this, [this, id] { handler_.onCommand(*this, id); });
        break;
      }
    }
  }
}

int TemplateDialog::run() {
  // onOpen runs before the dialog is shown, so the handler can fill fields first or end the dialog
  // at once.
  handler_.onOpen(*this);
  if (firstField_ != nullptr) {
    firstField_->setFocus(Qt::OtherFocusReason);
    firstField_->selectAll();
  }
  // When the handler already called end in onOpen, exec is skipped and the dialog never appears;
  // only end sets result_.
  if (!ended_) exec();
  return result_;
}

bool TemplateDialog::readUnsigned(int fieldId, uint32_t& value) {
  auto it = fields_.find(fieldId);
  if (it == fields_.end()) {
    // A missing field reads as 0 with false; otherwise readUnsignedField parses the text.
    value = 0;
    return false;
  }
  return readUnsignedField(it->second->text().toStdString(), value);
}

bool TemplateDialog::isChecked(int boxId) {
  auto it = checks_.find(boxId);
  // An unknown id reads as unchecked.
  return it != checks_.end() && it->second->isChecked();
}

void TemplateDialog::setChecked(int boxId, bool checked) {
  auto it = checks_.find(boxId);
  if (it != checks_.end()) it->second->setChecked(checked);
}

void TemplateDialog::writeInt(int fieldId, int value) {
  auto it = fields_.find(fieldId);
  if (it != fields_.end()) it->second->setText(QString::number(value));
}

std::string TemplateDialog::readText(int fieldId) {
  auto it = fields_.find(fieldId);
  if (it != fields_.end()) return it->second->text().toStdString();
  // A field wins over a label with the same id; an id in neither map gives an empty string.
  auto label = labels_.find(fieldId);
  return label != labels_.end() ? label->second->text().toStdString() : std::string();
}

void TemplateDialog::writeText(int fieldId, const std::string& text) {
  auto it = fields_.find(fieldId);
  if (it != fields_.end()) it->second->setText(QString::fromStdString(text));
  // A label is written as well, so an id shared by a field and a label updates both.
  auto label = labels_.find(fieldId);
  if (label != labels_.end()) label->second->setText(QString::fromStdString(text));
}

void TemplateDialog::showMessage(const std::string& text, const std::string& caption) {
  // The box is modal and has no icon; the call returns once Ok is pressed.
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok, this);
  box.exec();
}

void TemplateDialog::end(int result) {
  // ended_ tells run not to start exec when end comes from onOpen; done closes the dialog and ends
  // exec if it is running.
  ended_ = true;
  result_ = result;
  done(result);
}

void TemplateDialog::reject() {
  // The base reject is not called, so Escape and the close box leave the dialog open unless the
  // handler calls end.
  handler_.onCommand(*this, 2);
}

}  // namespace vintrel
