#pragma once

#include <QDialog>

#include <map>

#include "app/DialogControl.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vintrel {

struct DialogTemplate;

// A modal dialog laid out from a dialog template, driven by the application's dialog handler.
class TemplateDialog : public QDialog, public DialogControl {
  Q_OBJECT

 public:
  TemplateDialog(const DialogTemplate& dialogTemplate, DialogHandler& handler, QWidget* parent);

  // Shows the dialog modally; returns the result its handler ended it with.
  int run();

  bool readUnsigned(int fieldId, uint32_t& value) override;
  void writeInt(int fieldId, int value) override;
  std::string readText(int fieldId) override;
  void writeText(int fieldId, const std::string& text) override;
  bool isChecked(int boxId) override;
  void setChecked(int boxId, bool checked) override;
  void showMessage(const std::string& text, const std::string& caption) override;
  void end(int result) override;

 public slots:
  // Escape and the close box arrive as Cancel; the handler decides whether the dialog closes.
  void reject() override;

 private:
  void build(const DialogTemplate& dialogTemplate);

  DialogHandler& handler_;
  std::map<int, QLineEdit*> fields_;
  // The first number field of the template: it takes the keyboard with its text selected, so
  // that digits typed replace the value shown and Enter accepts them.
  QLineEdit* firstField_ = nullptr;
  std::map<int, QCheckBox*> checks_;
  std::map<int, QLabel*> labels_;  // labels with an id, whose text the handler sets
  int result_ = -1;
  bool ended_ = false;
};

}  // namespace vintrel
