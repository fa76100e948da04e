/*
 * Lets the user manage one key of their own and an address book of recipients, both held by a
 * KeyStore. The constructor only builds the controls; showEvent fills them through reload, and
 * later commands refresh the part they touched. Commands that change the store call it inside
 * refusalsShown, which turns a KeyStoreError into a message box and then returns normally. Each
 * row of the book carries its stored name apart from the visible text, and renaming and removing
 * go by that stored name.
 */
#include "desktop/keys/keys_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/secure_wipe.h"
#include "desktop/common/error_report.h"
#include "desktop/common/message_boxes.h"
#include "desktop/keys/passphrase_prompt.h"

namespace quillock {

namespace {

// Holds the name under which the store knows a row. The visible text cannot serve for this, since
// after an edit it is already the new name.
constexpr int kNameRole = Qt::UserRole;
// An identity file holds a few lines; anything much larger is something else.
constexpr qint64 kLargestIdentityFile = 64 * 1024;
// A recipient as long as any, so that the box shows one whole.
const QString kSampleRecipient = QStringLiteral("age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj");

QPushButton* newButton(const char* name, const QString& caption) {
  auto* button = new QPushButton(caption);
  button->setObjectName(QLatin1String(name));
  // Enter in a box adds what was typed; it never presses a button behind it.
  button->setAutoDefault(false);
  return button;
}

QLineEdit* newEdit(const char* name, const QString& accessibleName) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QLatin1String(name));
  edit->setAccessibleName(accessibleName);
  return edit;
}

// The store's reasons are lower-case clauses, ready for a log line; a box
// shows them as a sentence.
QString Sentence(const char* reason) {
  // For example "name is empty" becomes "Name is empty."; a reason that already ends in a full
  // stop gets no second one.
  QString text = QString::fromUtf8(reason);
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
  return text;
}

// Goes through the bytes Qt uses for file names, so that on Unix-like systems a name with accents
// reaches the same file through std::filesystem as through QFile.
std::filesystem::path PathOf(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

// Nothing is read from the store's contents here, so a dialog that is built but not yet shown
// displays no key state. The passphrase prompt is a child of the dialog and is destroyed with it.
KeysDialog::KeysDialog(const std::filesystem::path& folder, MessageBoxes& messages, QWidget* parent)
    : QDialog(parent), m_store(folder), m_messages(messages), m_passphrase(new PassphrasePrompt(this)) {
  setObjectName(QStringLiteral("frmKeys"));
  setWindowTitle(QStringLiteral("Keys"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  QPushButton* close = buttons->button(QDialogButtonBox::Close);
  close->setObjectName(QStringLiteral("btnClose"));
  // This button comes from the box and not from newButton, so it needs the same setting: otherwise
  // Enter in the recipient box could close the dialog.
  close->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(buildOwnKey());
  // The stretch gives the address book whatever height the user adds; the key's group keeps its
  // own.
  layout->addWidget(buildAddressBook(), 1);
  layout->addWidget(buttons);
}

QWidget* KeysDialog::buildOwnKey() {
  auto* group = new QGroupBox(QStringLiteral("Your key"));
  group->setObjectName(QStringLiteral("gbOwnKey"));
  m_keyState = new QLabel;
  m_keyState->setObjectName(QStringLiteral("labKeyState"));
  m_keyState->setWordWrap(true);
  auto* recipientLabel =
      new QLabel(QStringLiteral("Your recipient, for the people who encrypt files for you:"));
  m_ownRecipient = newEdit("edOwnRecipient", QStringLiteral("Your recipient"));
  m_ownRecipient->setReadOnly(true);
  // Wide enough for a whole recipient, with two more wide letters to make up for the frame and
  // margins of the box.
  m_ownRecipient->setMinimumWidth(m_ownRecipient->fontMetrics().horizontalAdvance(kSampleRecipient + QStringLiteral("mm")));
  recipientLabel->setBuddy(m_ownRecipient);

  m_create = newButton("btnCreateKey", QStringLiteral("&Create key"));
  m_copy = newButton("btnCopyRecipient", QStringLiteral("C&opy recipient"));
  m_import = newButton("btnImportKey", QStringLiteral("&Import..."));
  m_export = newButton("btnExportKey", QStringLiteral("E&xport..."));
  m_protect = newButton("btnProtectKey", QStringLiteral("&Protect with passphrase..."));
  // Qt does not support exceptions that leave a slot. refusalsShown catches only KeyStoreError, so
  // the commands are also wrapped in reported for whatever else they may throw.
  connect(m_create, &QPushButton::clicked, this, reported([this] { createKey(); }));
  connect(m_copy, &QPushButton::clicked, this, reported([this] { copyRecipient(); }));
  connect(m_import, &QPushButton::clicked, this, reported([this] { importKey(); }));
  connect(m_export, &QPushButton::clicked, this, reported([this] { exportKey(); }));
  connect(m_protect, &QPushButton::clicked, this, reported([this] { changeProtection(); }));

  auto* commands = new QHBoxLayout;
  for (QPushButton* button : {m_create, m_copy, m_import, m_export, m_protect}) commands->addWidget(button);
  commands->addStretch(1);
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(m_keyState);
  layout->addWidget(recipientLabel);
  layout->addWidget(m_ownRecipient);
  layout->addLayout(commands);
  return group;
}

QWidget* KeysDialog::buildAddressBook() {
  auto* group = new QGroupBox(QStringLiteral("Address book"));
  group->setObjectName(QStringLiteral("gbAddressBook"));
  m_book = new QTreeWidget;
  m_book->setObjectName(QStringLiteral("lvAddressBook"));
  m_book->setAccessibleName(QStringLiteral("Address book"));
  m_book->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Recipient")});
  m_book->setRootIsDecorated(false);
  m_book->header()->setAccessibleName(QStringLiteral("Address book columns"));
  // F2 or a double click opens a row for editing. The Rename button opens the same editor from
  // code, so each of these ways ends in recipientNameEdited.
  m_book->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
  m_book->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // itemChanged is also emitted when code changes an item, not just after the user's edit. Code
  // that fills or corrects rows must therefore block the book's signals, or it would ask the store
  // for renames.
  connect(m_book, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) { runReported([&] { recipientNameEdited(item, column); }); });

  m_newName = newEdit("edName", QStringLiteral("Name"));
  m_newRecipient = newEdit("edRecipient", QStringLiteral("Recipient"));
  m_newRecipient->setPlaceholderText(QStringLiteral("age1..."));
  auto* nameLabel = new QLabel(QStringLiteral("&Name:"));
  nameLabel->setBuddy(m_newName);
  auto* recipientLabel = new QLabel(QStringLiteral("&Recipient:"));
  recipientLabel->setBuddy(m_newRecipient);
  m_add = newButton("btnAddRecipient", QStringLiteral("&Add"));
  m_rename = newButton("btnRenameRecipient", QStringLiteral("Rena&me"));
  m_remove = newButton("btnRemoveRecipient", QStringLiteral("Remo&ve"));
  connect(m_add, &QPushButton::clicked, this, reported([this] { addRecipient(); }));
  connect(m_newRecipient, &QLineEdit::returnPressed, this, reported([this] { addRecipient(); }));
  connect(m_rename, &QPushButton::clicked, this, reported([this] { renameRecipient(); }));
  connect(m_remove, &QPushButton::clicked, this, reported([this] { removeRecipient(); }));
  // Follows the user's moves in the list. While reload has the signals blocked this does not run,
  // so reload sets both buttons itself.
  connect(m_book, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    m_rename->setEnabled(current != nullptr);
    m_remove->setEnabled(current != nullptr);
  });

  auto* entry = new QGridLayout;
  entry->addWidget(nameLabel, 0, 0);
  entry->addWidget(m_newName, 0, 1);
  entry->addWidget(recipientLabel, 1, 0);
  entry->addWidget(m_newRecipient, 1, 1);
  entry->addWidget(m_add, 1, 2);
  entry->setColumnStretch(1, 1);
  auto* commands = new QHBoxLayout;
  commands->addWidget(m_rename);
  commands->addWidget(m_remove);
  commands->addStretch(1);
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(m_book, 1);
  layout->addLayout(commands);
  layout->addLayout(entry);
  return group;
}

// Reading at each showing, and not once in the constructor, lets a dialog that is opened again
// start from what the store holds by then.
void KeysDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  runReported([this] { reload(); });
}

// Runs a command and shows a refusal by the store in a box. Callers continue either way, so one
// that must know the outcome sets a flag as the last step of its command: a refusal skips that
// step and leaves the flag false.
template <class Command>
void KeysDialog::refusalsShown(Command&& command) {
  try {
    command();
  } catch (const KeyStoreError& refusal) {
    m_messages.showMessage(Sentence(refusal.what()), MessageKind::Error, MessageButtons::OK);
  }
}

// ---- what is kept ------------------------------------------------------------

void KeysDialog::reload() {
  showKeyState();
  // Taken before clear() deletes the items. The selection is remembered by name, since the rows
  // are built anew and old item pointers are no longer valid.
  const QString current = m_book->currentItem() ? m_book->currentItem()->data(0, kNameRole).toString() : QString();
  // Without this, setting the flags and data of each new row would emit itemChanged and be taken
  // for an edit by the user.
  const QSignalBlocker quiet(m_book);
  m_book->clear();
  refusalsShown([&] {
    for (const auto& entry : m_store.addressBook()) {
      const QString name = QString::fromStdString(entry.name);
      auto* item = new QTreeWidgetItem(m_book, {name, QString::fromStdString(entry.recipient.Encode())});
      item->setFlags(item->flags() | Qt::ItemIsEditable);
      item->setData(0, kNameRole, name);
      if (name == current) m_book->setCurrentItem(item);
    }
  });
  // Reached with no current row on the first showing, or when the remembered name is gone, as
  // after a removal. If the store refused to give the book, there is no row to choose and both
  // buttons go off.
  if (!m_book->currentItem() && m_book->topLevelItemCount() > 0) m_book->setCurrentItem(m_book->topLevelItem(0));
  m_rename->setEnabled(m_book->currentItem() != nullptr);
  m_remove->setEnabled(m_book->currentItem() != nullptr);
}

// Sets every control of the key's group from the store, so it is called after a command whether
// that succeeded, was refused or was cancelled.
void KeysDialog::showKeyState() {
  const auto state = m_store.identityState();
  const bool kept = state != KeyStore::IdentityState::None;
  switch (state) {
    case KeyStore::IdentityState::None:
      m_keyState->setText(QStringLiteral("You have no key yet. Create one, or import an identity file."));
      break;
    case KeyStore::IdentityState::Plain:
      m_keyState->setText(QStringLiteral("Your key is kept unprotected, readable by your user account only."));
      break;
    case KeyStore::IdentityState::Protected:
      m_keyState->setText(QStringLiteral("Your key is protected by a passphrase."));
      break;
  }
  // Cleared first, so that a refusal or a missing recipient leaves the box empty and not with an
  // earlier key's text.
  m_ownRecipient->clear();
  refusalsShown([&] {
    if (const auto own = m_store.ownRecipient()) m_ownRecipient->setText(QString::fromStdString(own->Encode()));
  });
  // Create and Import are offered only while there is no key, so neither button can be used to put
  // a new key in place of the kept one.
  m_create->setEnabled(!kept);
  m_import->setEnabled(!kept);
  // A key may be kept while its recipient could not be read; then there is nothing to copy, though
  // Export and Protect stay available.
  m_copy->setEnabled(kept && !m_ownRecipient->text().isEmpty());
  m_export->setEnabled(kept);
  m_protect->setEnabled(kept);
  // One button serves both directions. Its caption follows the state, and changeProtection asks
  // the store again when it is clicked.
  m_protect->setText(state == KeyStore::IdentityState::Protected ? QStringLiteral("Remove &passphrase...")
                                                                  : QStringLiteral("&Protect with passphrase..."));
}

// ---- your key ----------------------------------------------------------------

void KeysDialog::createKey() {
  refusalsShown([this] { m_store.createIdentity(); });
  showKeyState();
}

// Takes the text from the box without another read of the store; showKeyState enables the button
// only while the box holds a recipient.
void KeysDialog::copyRecipient() { QApplication::clipboard()->setText(m_ownRecipient->text()); }

void KeysDialog::importKey() {
  const auto path = chooseFile(QFileDialog::AcceptOpen, QStringLiteral("Import an identity file"));
  if (path.empty()) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    m_messages.showMessage(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()),
                           MessageKind::Error, MessageButtons::OK);
    return;
  }
  // Checked before readAll, so that a large file chosen by mistake is not loaded into memory. A
  // file of exactly 65536 bytes still passes.
  if (file.size() > kLargestIdentityFile) {
    m_messages.showMessage(QStringLiteral("%1 is too large to be an identity file.").arg(file.fileName()),
                           MessageKind::Error, MessageButtons::OK);
    return;
  }
  QByteArray text = file.readAll();
  // The view refers to the bytes in text without copying them, so the buffer must stay unchanged
  // until the import returns.
  refusalsShown([&] { m_store.importIdentityFile(std::string_view(text.constData(), std::size_t(text.size()))); });
  // An identity file contains the secret key, so the buffer is filled with zeros after use. This
  // also happens after a refusal, since refusalsShown has returned normally.
  SecureFill(text.data(), std::size_t(text.size()), 0);
  showKeyState();
}

void KeysDialog::exportKey() {
  std::optional<QString> passphrase;
  // The prompt comes only for a protected key, and before the file is chosen; cancelling it ends
  // the export. For an unprotected key the && stops early and the passphrase stays unset.
  if (m_store.identityState() == KeyStore::IdentityState::Protected && !(passphrase = askToOpen())) return;
  const auto path = chooseFile(QFileDialog::AcceptSave, QStringLiteral("Export your identity file"));
  if (path.empty()) return;
  refusalsShown([&] { m_store.exportIdentityFile(path, passphrase.value_or(QString()).toStdString()); });
}

// The state is read at the click and decides the direction: a protected key needs its passphrase
// to lose the protection, an unprotected one gets a newly chosen one. Cancelling either prompt
// leaves the key as it is.
void KeysDialog::changeProtection() {
  if (m_store.identityState() == KeyStore::IdentityState::Protected) {
    if (const auto passphrase = askToOpen()) refusalsShown([&] { m_store.removeProtection(passphrase->toStdString()); });
  } else {
    const auto passphrase = m_passphrase->ask(
        PassphrasePrompt::Purpose::Choose,
        QStringLiteral("Choose a passphrase for your key. It is then asked for whenever the key is used; "
                       "a forgotten passphrase cannot be recovered."));
    if (passphrase) refusalsShown([&] { m_store.protect(passphrase->toStdString()); });
  }
  showKeyState();
}

// An empty optional means that the user gave no passphrase, and callers then do nothing. Test the
// optional itself, not the text in it.
std::optional<QString> KeysDialog::askToOpen() {
  return m_passphrase->ask(PassphrasePrompt::Purpose::Open, QStringLiteral("Enter the passphrase of your key."));
}

// Returns an empty path when the user cancels, which callers must check. Opening accepts only an
// existing file; saving takes any name, and QFileDialog itself asks before an existing file is
// replaced.
std::filesystem::path KeysDialog::chooseFile(QFileDialog::AcceptMode mode, const QString& caption) {
  QFileDialog chooser(this, caption);
  chooser.setObjectName(QStringLiteral("dlgKeyFile"));
  chooser.setAcceptMode(mode);
  chooser.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
  return PathOf(chooser.selectedFiles().front());
}

// ---- the address book --------------------------------------------------------

void KeysDialog::addRecipient() {
  bool added = false;
  refusalsShown([&] {
    m_store.addRecipient(m_newName->text().toStdString(), m_newRecipient->text().toStdString());
    added = true;
  });
  // After a refusal both boxes keep what was typed, so the user can correct it and try again.
  if (!added) return;
  // Read before the box is cleared, and trimmed as the stored name is: " Ann " must be looked up
  // as "Ann" to match its row exactly.
  const QString name = m_newName->text().trimmed();
  m_newName->clear();
  m_newRecipient->clear();
  reload();
  const auto found = m_book->findItems(name, Qt::MatchExactly, 0);
  // reload has just restored the earlier selection; this moves it to the new entry.
  if (!found.isEmpty()) m_book->setCurrentItem(found.front());
  m_newName->setFocus();
}

// Only opens the editor on the name. The store is asked once the edit is committed and itemChanged
// calls recipientNameEdited; an edit left with Esc changes nothing.
void KeysDialog::renameRecipient() {
  if (QTreeWidgetItem* item = m_book->currentItem()) {
    m_book->setFocus();
    m_book->editItem(item, 0);
  }
}

void KeysDialog::recipientNameEdited(QTreeWidgetItem* item, int column) {
  if (column != 0) return;
  // The row's text is already the edited one at this point, so the old name can only come from the
  // role.
  const QString old = item->data(0, kNameRole).toString();
  bool renamed = false;
  refusalsShown([&] {
    m_store.renameRecipient(old.toStdString(), item->text(0).toStdString());
    renamed = true;
  });
  // The item shows the name as stored: the new one trimmed, or the old one
  // back after a refusal. A rename keeps the book's order.
  const QSignalBlocker quiet(m_book);
  // If "Ann" is edited to " Anna ", an accepted rename shows "Anna" and a refused one shows "Ann"
  // again.
  const QString name = renamed ? item->text(0).trimmed() : old;
  // Text and role must change together, as the next rename or removal looks the entry up by the
  // role. With signals on, setText would call this method again for its own correction.
  item->setText(0, name);
  item->setData(0, kNameRole, name);
}

void KeysDialog::removeRecipient() {
  QTreeWidgetItem* item = m_book->currentItem();
  if (!item) return;
  // Copied as a string, because the question, the store and the reload that deletes the item all
  // come after it.
  const QString name = item->data(0, kNameRole).toString();
  // Only Yes, the left button, goes on; any other answer keeps the entry.
  if (m_messages.showMessage(QStringLiteral("Remove %1 from the address book?").arg(name), MessageKind::Confirm,
                             MessageButtons::YesCancel) != MessageAnswer::Left) {
    return;
  }
  refusalsShown([&] { m_store.removeRecipient(name.toStdString()); });
  // Runs after a refusal as well, so the list shows what the store really holds. When the entry is
  // gone, the first remaining row becomes current.
  reload();
}

}  // namespace quillock
