#include "shred/ui/shred_window.h"

#include <algorithm>
#include <climits>

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quillock {

ShredWindow* frmShred = nullptr;

namespace {

// The bars' width in average characters of the window's font, so that the
// window grows with the font and the scale.
constexpr int kBarWidthInCharacters = 40;

// The labels change with every file: their width follows the window, never
// the text, so a long path is cut instead of making the window jump.
QLabel* NewLabel(const char* name, const QString& text = QString()) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  label->setMinimumHeight(label->fontMetrics().height());
  return label;
}

QProgressBar* NewBar(const char* name) {
  auto* bar = new QProgressBar;
  bar->setObjectName(QLatin1String(name));
  bar->setTextVisible(false);
  bar->setMinimumWidth(bar->fontMetrics().averageCharWidth() * kBarWidthInCharacters);
  return bar;
}

void Describe(QWidget* widget, const QString& name, const QString& description) {
  if (!name.isEmpty()) widget->setAccessibleName(name);
  widget->setAccessibleDescription(description);
}

int ClampToInt(std::uint64_t value) { return int(std::min<std::uint64_t>(value, INT_MAX)); }

}  // namespace

ShredWindow::ShredWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmShred"));
  setWindowTitle(QStringLiteral("    Shred Files"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowMinimizeButtonHint);
  setModal(false);

  labFolder = NewLabel("labFolder", QStringLiteral("Folder: "));
  labFolder->setWordWrap(true);
  labFolder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  labFolder->setFixedHeight(2 * labFolder->fontMetrics().lineSpacing() + 2);
  labTitle = NewLabel("labTitle", QStringLiteral("File: "));
  labProcessed = NewLabel("labProcessed");
  labProcessed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ProgressBar2 = NewBar("ProgressBar2");
  ProgressBar1 = NewBar("ProgressBar1");
  labMetod = NewLabel("labMetod");
  labProgressDetail = NewLabel("labProgressDetail");
  btnCancel = new QPushButton(
      QIcon::fromTheme(QStringLiteral("process-stop"), style()->standardIcon(QStyle::SP_DialogCancelButton)),
      QStringLiteral("&Cancel"));
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(btnCancel);
  buttonRow->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(labFolder);
  layout->addWidget(labTitle);
  layout->addWidget(labProcessed);
  layout->addWidget(ProgressBar2);
  layout->addWidget(ProgressBar1);
  layout->addWidget(labMetod);
  layout->addWidget(labProgressDetail);
  layout->addStretch(1);
  layout->addLayout(buttonRow);
  // The window takes the size its contents ask for at the font and scale in use.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  DescribeControls();

  connect(btnCancel, &QPushButton::clicked, this, &ShredWindow::btnCancelClick);
}

// Names and descriptions for screen readers; the labels that change keep
// their text as their name.
void ShredWindow::DescribeControls() {
  Describe(labFolder, {}, QStringLiteral("The folder being worked on"));
  Describe(labTitle, {}, QStringLiteral("The file being overwritten"));
  Describe(labProcessed, {}, QStringLiteral("Position of the file among those to shred"));
  Describe(ProgressBar2, QStringLiteral("Selected items"), QStringLiteral("How many of the selected items are done"));
  Describe(ProgressBar1, QStringLiteral("Current pass"), QStringLiteral("How much of the current pass over the file is done"));
  Describe(labMetod, {}, QStringLiteral("The overwriting method and its pass"));
  Describe(labProgressDetail, {}, QStringLiteral("Share of the file and of all, speed and time left"));
  Describe(btnCancel, QStringLiteral("Cancel"),
           QStringLiteral("Stop shredding: the file at work stops after its current piece and keeps its name"));
}

ShredWindow::~ShredWindow() {
  if (frmShred == this) frmShred = nullptr;
}

void ShredWindow::btnCancelClick() { cancelRequested_ = true; }

void ShredWindow::reject() {
  // Esc is Cancel while a run goes on; the run closes the window itself.
  if (running_) {
    btnCancelClick();
  } else {
    QDialog::reject();
  }
}

void ShredWindow::closeEvent(QCloseEvent* event) {
  if (running_) {
    btnCancelClick();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void ShredWindow::ShowOverall(int position) { ProgressBar2->setValue(position); }

void ShredWindow::ShowFolder(const QString& text) { labFolder->setText(text); }

void ShredWindow::ShowFile(const QString& title, const QString& position) {
  labTitle->setText(title);
  labProcessed->setText(position);
  emit Shown();
}

void ShredWindow::PassStarted(int pass) {
  labMetod->setText(QStringLiteral("Wiping Method DOD 5220-22M  (pass %1)").arg(pass));
  emit Shown();
}

void ShredWindow::PassReset(int, quint64 fileSize) {
  // A file under half a kilobyte still gets a bar that can fill.
  const int maximum = ClampToInt((fileSize + 512) / 1024);
  ProgressBar1->setRange(0, std::max(maximum, 1));
  ProgressBar1->setValue(0);
}

void ShredWindow::PassProgress(int, quint64 kilobytesWritten) {
  ProgressBar1->setValue(std::min(ClampToInt(kilobytesWritten), ProgressBar1->maximum()));
}

void ShredWindow::PassFinished() { ProgressBar1->setValue(ProgressBar1->maximum()); }

void ShredWindow::ShowProgress(const ProgressAmounts& amounts) { labProgressDetail->setText(meter_.Text(amounts)); }

}  // namespace quillock
