#include "app/qt/DocumentBox.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace vintrel {

DocumentBox::DocumentBox(const QString& caption, const QString& markdown, QWidget* parent)
    : QDialog(parent), browser_(new QTextBrowser(this)) {
  setWindowTitle(caption);
  browser_->setOpenExternalLinks(true);
  browser_->setMarkdown(markdown);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addWidget(buttons);
  // Wide enough for the key table and the README's lines without wrapping most of them.
  resize(760, 600);
}

QString DocumentBox::shownText() const { return browser_->toPlainText(); }

}  // namespace vintrel
