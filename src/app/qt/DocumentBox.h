#pragma once

#include <QDialog>

class QTextBrowser;

namespace vintrel {

// A modal window over the main window showing a long Markdown text (the guide, the key table,
// About), scrollable, with links opening in the desktop's browser, and an OK button.
class DocumentBox : public QDialog {
  Q_OBJECT

 public:
  DocumentBox(const QString& caption, const QString& markdown, QWidget* parent);

  // The text as the window shows it (plain, without the Markdown marks).
  QString shownText() const;

 private:
  QTextBrowser* browser_;
};

}  // namespace vintrel
