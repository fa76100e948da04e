/*
 * Builds a properties window for one path and shows it without blocking. One QFileInfo feeds all
 * the rows through small formatting helpers, so the window is a snapshot and does not follow later
 * changes. The window owns its widgets through the layouts and deletes itself when closed, so the
 * returned pointer is good only until then.
 */
#include "desktop/common/properties_dialog.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QVBoxLayout>

namespace quillock {

namespace {

QString kindOf(const QFileInfo& info) {
  // Links come first because isDir() follows them; a link to a folder would otherwise be called a
  // folder.
  if (info.isSymLink()) return QStringLiteral("Link to %1").arg(info.symLinkTarget());
  if (info.isDir()) return QStringLiteral("Folder");
  return QMimeDatabase().mimeTypeForFile(info).comment();
}

QString sizeOf(const QFileInfo& info) {
  if (info.isDir()) {
    // Counts direct entries only, hidden ones included, without going into subfolders. For a link
    // to a folder these are the target's entries.
    const qsizetype count =
        QDir(info.absoluteFilePath())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .size();
    return QStringLiteral("%1 item(s)").arg(count);
  }
  const QLocale locale;
  // In an English locale 1536 bytes reads 1.50 KiB (1,536 bytes).
  return QStringLiteral("%1 (%2 bytes)")
      .arg(locale.formattedDataSize(info.size()), locale.toString(info.size()));
}

// Nine places in the order owner, group, other: mode 644 gives rw-r--r--.
QString permissionsOf(const QFileInfo& info) {
  const QFileDevice::Permissions p = info.permissions();
  const auto bit = [&](QFileDevice::Permission flag, char c) { return p & flag ? QChar(c) : QChar('-'); };
  const QChar bits[] = {bit(QFileDevice::ReadOwner, 'r'), bit(QFileDevice::WriteOwner, 'w'),
                        bit(QFileDevice::ExeOwner, 'x'),  bit(QFileDevice::ReadGroup, 'r'),
                        bit(QFileDevice::WriteGroup, 'w'), bit(QFileDevice::ExeGroup, 'x'),
                        bit(QFileDevice::ReadOther, 'r'),  bit(QFileDevice::WriteOther, 'w'),
                        bit(QFileDevice::ExeOther, 'x')};
  // The array has no closing null character, so the length is passed.
  return QString(bits, 9);
}

QString timeText(const QDateTime& time) {
  // A file system that keeps no creation time gives an invalid one, shown as a dash.
  return time.isValid() ? QLocale().toString(time, QLocale::LongFormat) : QStringLiteral("-");
}

// The label has no parent yet; it gets one when its layout joins the dialog's.
QLabel* selectable(const QString& text, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setMinimumWidth(240);
  return label;
}

}  // namespace

QDialog* showOwnPropertiesDialog(QWidget* parent, const QString& path) {
  const QFileInfo info(path);
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("PropertiesDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The root folder has an empty file name, so its path stands in.
  dialog->setWindowTitle(QStringLiteral("%1 Properties").arg(info.fileName().isEmpty() ? path : info.fileName()));

  auto* icon = new QLabel;
  icon->setPixmap(QFileIconProvider().icon(info).pixmap(32, 32));
  auto* name = selectable(info.fileName().isEmpty() ? path : info.fileName(), "labName");
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  auto* header = new QHBoxLayout;
  header->addWidget(icon);
  header->addWidget(name, 1);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Type:"), selectable(kindOf(info), "labType"));
  QLabel* location = selectable(QDir::toNativeSeparators(info.absolutePath()), "labLocation");
  location->setWordWrap(true);
  form->addRow(QStringLiteral("Location:"), location);
  form->addRow(QStringLiteral("Size:"), selectable(sizeOf(info), "labSize"));
  form->addRow(QStringLiteral("Created:"),
               selectable(timeText(info.fileTime(QFileDevice::FileBirthTime)), "labCreated"));
  form->addRow(QStringLiteral("Modified:"), selectable(timeText(info.lastModified()), "labModified"));
  form->addRow(QStringLiteral("Accessed:"), selectable(timeText(info.lastRead()), "labAccessed"));
  form->addRow(QStringLiteral("Owner:"), selectable(info.owner(), "labOwner"));
  form->addRow(QStringLiteral("Permissions:"), selectable(permissionsOf(info), "labPermissions"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  // The Close button has the reject role, so rejected() is the signal to catch; close() then sets
  // off the deletion through WA_DeleteOnClose.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);

  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(header);
  layout->addLayout(form);
  layout->addSpacing(8);
  layout->addWidget(buttons);
  // The dialog keeps the size its contents ask for and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  dialog->show();
  return dialog;
}

}  // namespace quillock
