/*
 * Shows the state of a shred run in labels and bars and passes a wish to cancel back to the job. A
 * run goes through beginRun, which resets the controls and shows the window, then follow, which
 * connects the relay, and at last endRun, which hides the window again. The relay's signals are
 * connected as queued, so the slots here run on the window's thread while the job goes on with its
 * own work. Cancelling takes the other direction through one atomic flag: the button, Esc or an
 * attempt to close the window sets it, and the job polls it.
 */
#include "desktop/jobs/shred_window.h"

#include <algorithm>
#include <climits>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "desktop/jobs/shred_relay.h"
#include "shred/wipe.h"

namespace quillock {

namespace {

// The bars' width in average characters of the window's font, so that the
// window grows with the font and the scale.
constexpr int kBarWidthInCharacters = 40;

// The labels change with every file: their width follows the window, never
// the text, so a long path is cut instead of making the window jump.
QLabel* newLabel(const char* name, const QString& text = QString()) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(name));
  // Paths are shown literally. By default a QLabel guesses the format, and a folder name that
  // looks like markup would be drawn as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // The position, method and detail labels start empty; the minimum reserves their line, so the
  // window does not grow when the first text arrives.
  label->setMinimumHeight(label->fontMetrics().height());
  return label;
}

// As the labels ask for no width of their own, the bars hold the window open: at an average
// character of 7 pixels they need at least 280.
QProgressBar* newBar(const char* name) {
  auto* bar = new QProgressBar;
  bar->setObjectName(QLatin1String(name));
  bar->setTextVisible(false);
  bar->setMinimumWidth(bar->fontMetrics().averageCharWidth() * kBarWidthInCharacters);
  return bar;
}

void describe(QWidget* widget, const QString& name, const QString& description) {
  if (!name.isEmpty()) widget->setAccessibleName(name);
  widget->setAccessibleDescription(description);
}

// QProgressBar counts in int, so the value is limited while still 64 bits wide. A file of 3 TiB
// has 3221225472 kilobytes, which a plain cast could turn negative; here it becomes INT_MAX.
int clampToInt(std::uint64_t value) { return int(std::min<std::uint64_t>(value, INT_MAX)); }

}  // namespace

ShredWindow::ShredWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmShred"));
  setWindowTitle(QStringLiteral("    Shred Files"));
  // The title bar is asked for with a minimize button but no close button. A close can still come
  // from the window system, and closeEvent handles it.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
  setModal(false);

  m_folder = newLabel("labFolder", QStringLiteral("Folder: "));
  m_folder->setWordWrap(true);
  m_folder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Two lines of text plus 2 pixels, fixed, so that a path wrapping to a second line does not move
  // the controls below it.
  m_folder->setFixedHeight(2 * m_folder->fontMetrics().lineSpacing() + 2);
  m_file = newLabel("labTitle", QStringLiteral("File: "));
  m_position = newLabel("labProcessed");
  m_position->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_itemsBar = newBar("ProgressBar2");
  m_passBar = newBar("ProgressBar1");
  m_method = newLabel("labMetod");
  m_progressDetail = newLabel("labProgressDetail");
  m_cancelButton = new QPushButton(
      QIcon::fromTheme(QStringLiteral("process-stop"), style()->standardIcon(QStyle::SP_DialogCancelButton)),
      QStringLiteral("&Cancel"));
  m_cancelButton->setObjectName(QStringLiteral("btnCancel"));

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(m_cancelButton);
  buttonRow->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_folder);
  layout->addWidget(m_file);
  layout->addWidget(m_position);
  layout->addWidget(m_itemsBar);
  layout->addWidget(m_passBar);
  layout->addWidget(m_method);
  layout->addWidget(m_progressDetail);
  layout->addStretch(1);
  layout->addLayout(buttonRow);
  // The window takes the size its contents ask for at the font and scale in use.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  describeControls();

  connect(m_cancelButton, &QPushButton::clicked, this, &ShredWindow::requestCancel);
}

// Names and descriptions for screen readers; the labels that change keep
// their text as their name.
void ShredWindow::describeControls() {
  describe(m_folder, {}, QStringLiteral("The folder being worked on"));
  describe(m_file, {}, QStringLiteral("The file being overwritten"));
  describe(m_position, {}, QStringLiteral("Position of the file among those to shred"));
  describe(m_itemsBar, QStringLiteral("Files"), QStringLiteral("Which of the files to shred is at work"));
  describe(m_passBar, QStringLiteral("Current pass"),
           QStringLiteral("How much of the current pass over the file is done"));
  describe(m_method, {}, QStringLiteral("The overwriting method and its pass"));
  describe(m_progressDetail, {}, QStringLiteral("Share of the file and of all, speed and time left"));
  describe(m_cancelButton, QStringLiteral("Cancel"),
           QStringLiteral("Stop shredding: the file at work stops after its current piece and keeps its name"));
}

// Must run before the job's thread starts: the cancel flag is cleared here, and one left over from
// an earlier run would stop the new job at its first question.
void ShredWindow::beginRun() {
  m_cancelRequested = false;
  m_running = true;
  m_progressDetail->clear();
  m_meter.start();
  // A range of 0 to 0 would make the bar a busy indicator, so it gets one step until the job sends
  // its count.
  m_itemsBar->setRange(0, 1);
  m_itemsBar->setValue(0);
  m_passBar->setValue(0);
  m_folder->setText(QStringLiteral("Folder: "));
  m_file->setText(QStringLiteral("File: "));
  m_position->clear();
  m_method->clear();
  show();
}

void ShredWindow::endRun() {
  m_running = false;
  hide();
}

// Call once for each relay. The connections end when the relay is destroyed, so a later run with a
// new relay does not get its signals twice. Queued delivery keeps the order of sending, so a
// pass's reset is handled before its moves.
void ShredWindow::follow(ShredRelay& relay) {
  constexpr Qt::ConnectionType queued = Qt::QueuedConnection;
  connect(&relay, &ShredRelay::overallRangeSet, this, &ShredWindow::setOverallRange, queued);
  connect(&relay, &ShredRelay::overallMoved, this, &ShredWindow::showOverall, queued);
  connect(&relay, &ShredRelay::folderChanged, this, &ShredWindow::showFolder, queued);
  connect(&relay, &ShredRelay::fileChanged, this, &ShredWindow::showFile, queued);
  connect(&relay, &ShredRelay::passBegun, this, &ShredWindow::showPassStarted, queued);
  connect(&relay, &ShredRelay::passBarReset, this, &ShredWindow::resetPassBar, queued);
  connect(&relay, &ShredRelay::passBarMoved, this, &ShredWindow::movePassBar, queued);
  connect(&relay, &ShredRelay::passBarFilled, this, &ShredWindow::fillPassBar, queued);
  connect(&relay, &ShredRelay::moved, this, &ShredWindow::showProgress, queued);
}

// Only leaves a request. The window stays up until the job has noticed it and the command calls
// endRun; a request made between runs is dropped by the next beginRun.
void ShredWindow::requestCancel() { m_cancelRequested = true; }

void ShredWindow::reject() {
  // Esc is Cancel while a run goes on; the run closes the window itself.
  if (m_running) {
    requestCancel();
  } else {
    QDialog::reject();
  }
}

void ShredWindow::closeEvent(QCloseEvent* event) {
  if (m_running) {
    requestCancel();
    // An accepted close would hide the window while the job is still at work.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// A selection without files gives 0 here; the lower limit of 1 keeps the bar from turning into a
// busy indicator.
void ShredWindow::setOverallRange(int fileCount) { m_itemsBar->setRange(0, std::max(fileCount, 1)); }

void ShredWindow::showOverall(int position) { m_itemsBar->setValue(position); }

void ShredWindow::showFolder(const QString& text) { m_folder->setText(text); }

void ShredWindow::showFile(const QString& title, const QString& position) {
  m_file->setText(title);
  m_position->setText(position);
  // Sent after both labels are set, so a receiver finds the title and the position of the same
  // file.
  emit shown();
}

void ShredWindow::showPassStarted(int pass) {
  m_method->setText(QStringLiteral("Wiping Method DOD 5220-22M  (pass %1)").arg(pass));
  emit shown();
}

void ShredWindow::resetPassBar(int, quint64 fileSize) {
  // A file under half a kilobyte still gets a bar that can fill.
  const int maximum = clampToInt((fileSize + 512) / 1024);
  // The size is rounded to the nearest kilobyte: 2560 bytes give 3072 / 1024 = 3, while 300 bytes
  // give 812 / 1024 = 0, which is raised to 1.
  m_passBar->setRange(0, std::max(maximum, 1));
  m_passBar->setValue(0);
}

void ShredWindow::movePassBar(int, quint64 kilobytesWritten) {
  // QProgressBar ignores a value beyond its range. The written count may exceed the rounded
  // maximum, so it is cut to it and the bar still moves to its end.
  m_passBar->setValue(std::min(clampToInt(kilobytesWritten), m_passBar->maximum()));
}

void ShredWindow::fillPassBar() { m_passBar->setValue(m_passBar->maximum()); }

void ShredWindow::showProgress(const ProgressAmounts& amounts) { m_progressDetail->setText(m_meter.text(amounts)); }

}  // namespace quillock
