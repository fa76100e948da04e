/*
 * Shows Markdown pages compiled into the program's resources in a text browser, with a button for
 * each page and one for the online help. The constructor builds the widgets and opens page 0;
 * after that each page button calls showPage, which reads its page from the resource again.
 */
#include "desktop/main/help_viewer.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "desktop/main/help_links.h"

namespace quillock {

namespace {

// The pages, in the resource the build makes from the repository's files;
// their pictures lie beside them under the same names as in the repository.
constexpr const char* kPages[] = {":/help/README.md", ":/help/docs/format.md"};

}  // namespace

QString helpPageMarkdown(int page) {
  // A page number outside the table and a resource that can't be opened both give an empty string,
  // which showPage displays as a blank page.
  if (page < 0 || page >= int(std::size(kPages))) return {};
  QFile file(QString::fromLatin1(kPages[page]));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

HelpViewer::HelpViewer(MessageBoxes& messages, QWidget* parent) : QDialog(parent) {
  setObjectName("frmHelp");
  setWindowTitle("Quillock Help");
  m_text = new QTextBrowser(this);
  m_text->setObjectName("HelpText");
  // The text is set without a source address, so relative picture names are looked up from here.
  m_text->setSearchPaths({":/help"});
  m_text->setOpenExternalLinks(true);
  m_text->setAccessibleName("Help");

  auto* pages = new QHBoxLayout;
  for (int page = 0; page < int(std::size(kPages)); ++page) {
    // Captions and names tell only page 0 from the rest; a third entry in kPages would repeat
    // those of the second.
    auto* button = new QPushButton(page == 0 ? "&Using Quillock" : "The &container format", this);
    button->setObjectName(page == 0 ? "btnHelpProgram" : "btnHelpFormat");
    connect(button, &QPushButton::clicked, this, [this, page] { showPage(page); });
    pages->addWidget(button);
  }
  pages->addStretch(1);
  auto* online = new QPushButton("&Online Help", this);
  online->setObjectName("btnOnlineHelp");
  online->setToolTip(onlineHelpAddress());
  // Holds a reference, so the message boxes must outlive this window.
  connect(online, &QPushButton::clicked, this, [&messages] { openOnlineHelp(messages); });
  pages->addWidget(online);
  auto* close = new QPushButton("&Close", this);
  close->setObjectName("btnClose");
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  pages->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text, 1);
  layout->addLayout(pages);

  // Room for a page's width of text, within the screen.
  const QSize wanted(m_text->fontMetrics().averageCharWidth() * 100, m_text->fontMetrics().lineSpacing() * 36);
  const QScreen* screen = this->screen();
  // At most nine tenths of the free screen area: 1920 by 1080 allows 1728 by 972.
  resize(screen ? wanted.boundedTo(screen->availableGeometry().size() * 9 / 10) : wanted);
  showPage(0);
}

void HelpViewer::showPage(int page) {
  m_text->setMarkdown(helpPageMarkdown(page));
  m_text->moveCursor(QTextCursor::Start);
}

}  // namespace quillock
