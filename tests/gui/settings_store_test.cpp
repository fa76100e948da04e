// The registry store file and the form-property store on top of it.

#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QtTest>

#include "platform/qt/registry_store.h"
#include "desktop/settings/form_store.h"
#include "system_skips.h"
#include "windows_test_support.h"

using quillock::clampItemIndex;
using quillock::FormPropertyStore;
using quillock::platform::RegistryError;
using quillock::platform::RegistryStore;
using windows_test::TempConfigHome;

// Writes settings through RegistryStore into a private config folder and checks both the values
// read back and the text of the file, including files that are damaged, oversized or out of reach.
// Later tests put FormPropertyStore between that store and Qt controls: getter lambdas feed the
// controls' state into save, and setter lambdas take restored values back. The tests share one
// piece of state, reported_, which init empties and connects to the error reporter and cleanup
// disconnects. A TempConfigHome has to exist before a store is used, because the store's path
// follows it.
class SettingsStoreTest : public QObject {
  Q_OBJECT

 private:
  // Messages the error reporter received during the current test, in order of arrival. Tests
  // compare its size to tell one report from two, because a fault met by both restore and save
  // must be reported once.
  QStringList reported_;

 private slots:
  // QtTest runs this before each test function and each data row, so a report from one row cannot
  // be counted in the next.
  void init() {
    reported_.clear();
    quillock::platform::SetRegistryErrorReporter([this](const QString& m) { reported_ << m; });
  }
  // The reporter outlives a single test and its lambda holds this object, so an empty function
  // takes its place before the next test sets its own.
  void cleanup() { quillock::platform::SetRegistryErrorReporter({}); }

  void fileFollowsTheConfigFolder() {
    QUILLOCK_SETTINGS_FILE_ONLY();
    TempConfigHome home;
    QCOMPARE(quillock::platform::RegistryFilePath(), home.RegistryFile());
    RegistryStore().WriteString(QStringLiteral("Quillock\\Settings"), QStringLiteral("FormVersion"),
                                QStringLiteral("0"));
    // The whole file is compared, which fixes the format: the key path in brackets with single
    // backslashes, then name=value, each line ended by a bare line feed and nothing after it.
    QCOMPARE(home.RegistryText(), QByteArray("[Quillock\\Settings]\nFormVersion=0\n"));
  }

  // Every value comes back as written: all 8-bit characters (a password
  // digest), escapes, blanks at the ends, an equals sign, non-Latin text.
  void valuesRoundTrip_data() {
    QTest::addColumn<QString>("value");
    QString all8Bit;
    // Characters 1 to 255 include line feed, carriage return, backslash and the equals sign, so
    // this one row meets the characters that would break a line-based file if written raw.
    for (int c = 1; c <= 0xFF; ++c) all8Bit += QChar(c);
    QTest::newRow("every 8-bit character") << all8Bit;
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks at the ends") << QStringLiteral("  a b  ");
    QTest::newRow("backslashes and escapes") << QStringLiteral("\\x41\\\\x\\");
    QTest::newRow("equals and brackets") << QStringLiteral("=[x]=;#");
    QTest::newRow("line breaks") << QStringLiteral("a\r\nb\n");
    QTest::newRow("beyond Latin-1") << QStringLiteral("Ключ 鍵");
  }
  void valuesRoundTrip() {
    QFETCH(QString, value);
    TempConfigHome home;
    const QString key = QStringLiteral("Software\\Classes\\CLSID\\{5D444C5D-6C4E-43e2-8D18-4759B3BA776C}\\Version");
    RegistryStore().WriteString(key, QStringLiteral("1"), value);
    // The comparison is with an optional holding the value, so in the "empty" row a stored empty
    // string must come back as present and not as a missing value.
    QCOMPARE(RegistryStore().ReadString(key, QStringLiteral("1")), std::optional<QString>(value));
#ifndef Q_OS_WIN
    // One value per line: the file stays a text file whatever the value holds.
    QCOMPARE(home.RegistryText().count('\n'), 2);
#endif
  }

  // The second write spells key and name differently and must replace the first value. If it added
  // an entry instead, the file would hold True and False side by side and the result would depend
  // on which one is found.
  void keysAndNamesIgnoreLetterCase() {
    TempConfigHome home;
    RegistryStore().WriteString(QStringLiteral("Software\\Quillock\\Settings"), QStringLiteral("KeepDate_Checked"),
                                QStringLiteral("True"));
    RegistryStore().WriteString(QStringLiteral("software\\QUILLOCK\\settings"), QStringLiteral("keepdate_checked"),
                                QStringLiteral("False"));
    const RegistryStore store;
    QCOMPARE(store.ReadString(QStringLiteral("SOFTWARE\\quillock\\Settings"), QStringLiteral("KEEPDATE_CHECKED")),
             std::optional<QString>(QStringLiteral("False")));
    // A key that was never written gives an empty optional, not an exception; RegistryError is
    // kept for a store that cannot be used.
    QVERIFY(!store.ReadString(QStringLiteral("Software\\Other\\Settings"), QStringLiteral("KeepDate_Checked")));
    // The names keep the letter case they were first written with.
#ifndef Q_OS_WIN
    QVERIFY(home.RegistryText().contains("[Software\\Quillock\\Settings]\nKeepDate_Checked=False\n"));
#endif
  }

  // A view opened before another write does not undo that write.
  void writesMergeWithTheFileOnDisk() {
    TempConfigHome home;
    // This object exists before the other write and saves after it. If it wrote back only what it
    // knew when it was made, rdSource_ItemIndex would vanish from the file.
    RegistryStore early;
    RegistryStore().WriteString(QStringLiteral("Quillock\\Settings"), QStringLiteral("rdSource_ItemIndex"),
                                QStringLiteral("2"));
    early.WriteString(QStringLiteral("Software\\x\\Settings"), QStringLiteral("EncDirs_Checked"),
                      QStringLiteral("True"));
    const RegistryStore store;
    QCOMPARE(store.ReadString(QStringLiteral("Quillock\\Settings"), QStringLiteral("rdSource_ItemIndex")),
             std::optional<QString>(QStringLiteral("2")));
    QCOMPARE(store.ReadString(QStringLiteral("Software\\x\\Settings"), QStringLiteral("EncDirs_Checked")),
             std::optional<QString>(QStringLiteral("True")));
  }

  void handWrittenFileIsRead() {
    QUILLOCK_SETTINGS_FILE_ONLY();
    TempConfigHome home;
    // The content has what an editor may leave behind: a UTF-8 byte order mark, a comment line
    // starting with a semicolon, CRLF line ends, an indented name and an empty line.
    QVERIFY(windows_test::WriteFile(home.RegistryFile(),
                                    "\xEF\xBB\xBF; kept by hand\r\n[Quillock\\Settings]\r\n  cmbAlgorithm_ItemIndex = 5 \r\n\r\n"));
    // Blanks around the name are dropped, but those after the equals sign belong to the value, so
    // " 5 " keeps both. Trimming is left to the restore of an integer property, as the "blanks
    // around" row further down shows.
    QCOMPARE(RegistryStore().ReadString(QStringLiteral("Quillock\\Settings"), QStringLiteral("cmbAlgorithm_ItemIndex")),
             std::optional<QString>(QStringLiteral(" 5 ")));
  }

  // A damaged store is reported, every option keeps its default, and the
  // next save writes a sound file while the damaged one is kept aside.
  void damagedStoreIsReportedAndReplaced_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not UTF-8") << QByteArray("[Software\\x\\Settings]\nKeepDate_Checked=\xFF\xFE\n");
    QTest::newRow("line without a value") << QByteArray("[Software\\x\\Settings]\nKeepDate_Checked\n");
    QTest::newRow("value outside a key") << QByteArray("KeepDate_Checked=True\n");
    QTest::newRow("broken escape") << QByteArray("[Software\\x\\Settings]\nKeepDate_Checked=\\q\n");
    // The length is passed explicitly because the data starts with a zero byte; without it the
    // QByteArray would end there and be empty.
    QTest::newRow("binary garbage") << QByteArray("\x00\x01\x02garbage", 10);
  }
  void damagedStoreIsReportedAndReplaced() {
    QUILLOCK_SETTINGS_FILE_ONLY();
    QFETCH(QByteArray, content);
    TempConfigHome home;
    QVERIFY(windows_test::WriteFile(home.RegistryFile(), content));
    // Reading directly throws, while the form store used below turns the same fault into a report
    // and carries on.
    QVERIFY_THROWS_EXCEPTION(RegistryError, RegistryStore().ReadString(QStringLiteral("a"), QStringLiteral("b")));

    // A new check box is unchecked, so it would show if restore took over the True from the row
    // whose value stands outside a key.
    QCheckBox keepDate;
    FormPropertyStore store(QStringLiteral("Software\\x"));
    store.addBooleanProperty(QStringLiteral("KeepDate"), QStringLiteral("Checked"),
                             [&] { return keepDate.isChecked(); }, [&](bool v) { keepDate.setChecked(v); });
    store.restore();
    QCOMPARE(reported_.size(), 1);
    QVERIFY(reported_.front().contains(QStringLiteral("damaged")));
    QVERIFY(!keepDate.isChecked());

    keepDate.setChecked(true);
    store.save();
    // Still one report: save replaces the damaged file without reporting it a second time.
    QCOMPARE(reported_.size(), 1);
    QCOMPARE(windows_test::ReadFile(home.RegistryFile() + QStringLiteral(".damaged")), content);
    QCOMPARE(RegistryStore().ReadString(QStringLiteral("Software\\x\\Settings"), QStringLiteral("KeepDate_Checked")),
             std::optional<QString>(QStringLiteral("True")));
  }

  void unreadableStoreIsReported() {
    QUILLOCK_SETTINGS_FILE_ONLY();
    TempConfigHome home;
    // A folder in the file's place makes opening fail even for root, whom permission bits would
    // not stop.
    QVERIFY(QDir().mkpath(home.RegistryFile()));  // a folder where the file should be
    QVERIFY_THROWS_EXCEPTION(RegistryError, RegistryStore().ReadString(QStringLiteral("a"), QStringLiteral("b")));
    // Unlike a damaged file, which a write moves aside and replaces, a store that cannot be read
    // makes the write fail too.
    QVERIFY_THROWS_EXCEPTION(RegistryError,
                             RegistryStore().WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
    QComboBox list;
    list.addItems({QStringLiteral("a"), QStringLiteral("b")});
    // Item 1 is chosen because a filled list starts at item 0; a restore that wrongly applied 0
    // would be noticed.
    list.setCurrentIndex(1);
    FormPropertyStore store(QStringLiteral("Quillock"));
    store.addIntegerProperty(QStringLiteral("cmbAlgorithm"), QStringLiteral("ItemIndex"),
                             [&] { return list.currentIndex(); }, [&](int v) { list.setCurrentIndex(v); });
    store.restore();
    store.save();
    // Reading and writing meet the same fault: it is reported once.
    QCOMPARE(reported_.size(), 1);
    QVERIFY(reported_.front().contains(QStringLiteral("cannot be read")));
    QCOMPARE(list.currentIndex(), 1);
    // A failed save does not count as saved, so callers can tell that the choices did not reach
    // the store.
    QVERIFY(!store.savedSinceRestore());
  }

  // A file of many names is read whole; one beyond the size limit is not
  // read at all but reported, and kept aside by the next write.
  void sizeLimit_data() {
    QTest::addColumn<int>("names");
    QTest::addColumn<bool>("read");
    QTest::newRow("20,000 names") << 20000 << true;
    QTest::newRow("beyond the limit") << 60000 << false;
  }
  // Both rows build the same kind of file, one line per name. With 20,000 names it comes to
  // 417,802 bytes and with 60,000 to 1,297,802, on either side of the 1024 KiB limit of 1,048,576
  // bytes.
  void sizeLimit() {
    QUILLOCK_SETTINGS_FILE_ONLY();
    QFETCH(int, names);
    QFETCH(bool, read);
    TempConfigHome home;
    QByteArray content = "[Software\\x\\Settings]\n";
    for (int i = 0; i < names; ++i) content += "Name" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\n";
    // Checks the row's own premise first: if the limit is changed, this line fails instead of a
    // later one that would be harder to explain.
    QCOMPARE(content.size() <= quillock::platform::kMaxRegistryFileSize, read);
    QVERIFY(windows_test::WriteFile(home.RegistryFile(), content));
    const QString key = QStringLiteral("software\\X\\settings");

    if (read) {
      const RegistryStore store;
      // First, middle and last name, here 0, 10000 and 19999, show that the file was not cut
      // short. Key and names are spelled in another letter case than in the file.
      for (int i : {0, names / 2, names - 1}) {
        QCOMPARE(store.ReadString(key, QStringLiteral("NAME%1").arg(i)),
                 std::optional<QString>(QStringLiteral("value %1").arg(i)));
      }
      return;
    }
    try {
      RegistryStore().ReadString(key, QStringLiteral("Name0"));
      QFAIL("an oversized file was read");
    } catch (const RegistryError& error) {
      QVERIFY2(QString::fromStdString(error.what()).contains(QStringLiteral("is larger than 1024 KiB and is not read")),
               error.what());
    }
    // Writing does not need the old content to be readable: the oversized file goes to the
    // .damaged copy and the new file starts with this value alone.
    RegistryStore().WriteString(key, QStringLiteral("Name0"), QStringLiteral("new"));
    QCOMPARE(windows_test::ReadFile(home.RegistryFile() + QStringLiteral(".damaged")), content);
    QCOMPARE(RegistryStore().ReadString(key, QStringLiteral("Name0")), std::optional<QString>(QStringLiteral("new")));
  }

  // Each damaged file is kept: a later one never replaces an earlier copy.
  void damagedCopiesAreNumbered() {
    QUILLOCK_SETTINGS_FILE_ONLY();
    TempConfigHome home;
    const QList<QByteArray> damaged = {"first damaged\n", "second damaged\n", "third damaged\n"};
    for (const QByteArray& content : damaged) {
      // Overwrites the sound file left by the previous round, so each write meets a damaged store
      // again. The first copy gets no number; the following ones get 2 and 3.
      QVERIFY(windows_test::WriteFile(home.RegistryFile(), content));
      RegistryStore().WriteString(QStringLiteral("Quillock\\Settings"), QStringLiteral("FormVersion"),
                                  QStringLiteral("0"));
    }
    QCOMPARE(windows_test::ReadFile(home.RegistryFile() + QStringLiteral(".damaged")), damaged[0]);
    QCOMPARE(windows_test::ReadFile(home.RegistryFile() + QStringLiteral(".2.damaged")), damaged[1]);
    QCOMPARE(windows_test::ReadFile(home.RegistryFile() + QStringLiteral(".3.damaged")), damaged[2]);
    QCOMPARE(home.RegistryText(), QByteArray("[Quillock\\Settings]\nFormVersion=0\n"));
  }

  // A settings folder the user may not write to is named as the reason, not
  // taken for another program's lock. Root writes anywhere, so as root the
  // write runs under the unprivileged user "nobody".
  void readOnlyFolderIsReportedAsSuch() {
#ifdef Q_OS_WIN
    QSKIP("Linux only: folder modes and another user's rights over the settings file");
#else
    TempConfigHome home;
    // Creates the folder and a sound file while writing is still allowed, so the later failure can
    // only come from the folder's mode.
    RegistryStore().WriteString(QStringLiteral("Quillock\\Settings"), QStringLiteral("FormVersion"),
                                QStringLiteral("0"));
    const QByteArray before = home.RegistryText();
    const QString folder = QFileInfo(home.RegistryFile()).absolutePath();
    // The outer folder must let other users pass, or the unprivileged user would fail on the path
    // before reaching the read-only folder.
    QCOMPARE(::chmod(QFile::encodeName(home.Path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const bool root = ::geteuid() == 0;
    if (root) QCOMPARE(::seteuid(65534), 0);
    // The text is only collected here and compared after the rights are restored. A failing
    // QCOMPARE leaves the function, and inside the try block it would leave the process under the
    // other user and the folder read-only.
    QString message;
    try {
      RegistryStore().WriteString(QStringLiteral("Quillock\\Settings"), QStringLiteral("FormVersion"),
                                  QStringLiteral("1"));
    } catch (const RegistryError& error) {
      message = QString::fromStdString(error.what());
    }
    if (root) QCOMPARE(::seteuid(0), 0);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QCOMPARE(message, QStringLiteral("The settings file %1 cannot be written: Permission denied").arg(home.RegistryFile()));
    // The refused write must leave the old file as it was, with FormVersion still 0.
    QCOMPARE(home.RegistryText(), before);
#endif
  }

  // A stored name is the control's name, an underscore and the property's name, such as
  // cmbAlgorithm_ItemIndex. Changing either argument of an add call therefore loses the values
  // users have already stored.
  void propertiesAreNamedAfterControlAndProperty() {
    TempConfigHome home;
    QComboBox algorithm;
    for (int i = 0; i < 13; ++i) algorithm.addItem(QString::number(i));
    algorithm.setCurrentIndex(7);
    QCheckBox hidden;
    hidden.setChecked(true);
    FormPropertyStore store(QStringLiteral("Quillock"));
    store.addIntegerProperty(QStringLiteral("cmbAlgorithm"), QStringLiteral("ItemIndex"),
                             [&] { return algorithm.currentIndex(); }, [&](int v) { algorithm.setCurrentIndex(v); });
    store.addBooleanProperty(QStringLiteral("MarkHidden"), QStringLiteral("Checked"),
                             [&] { return hidden.isChecked(); }, [&](bool v) { hidden.setChecked(v); });
    QCOMPARE(store.sectionPath(), QStringLiteral("Quillock\\Settings"));

    store.save();  // never restored: writes nothing
    QVERIFY(!QFile::exists(home.RegistryFile()));
    store.restore();
    // Restoring clears the way for saving but is no save itself; the flag turns true only after
    // the save below.
    QVERIFY(!store.savedSinceRestore());
    store.save();
    QVERIFY(store.savedSinceRestore());
#ifdef Q_OS_WIN
    const auto stored = [](const char* name) {
      return RegistryStore().ReadString(QStringLiteral("Quillock\\Settings"), QString::fromLatin1(name));
    };
    QCOMPARE(stored("FormVersion"), std::optional<QString>(QStringLiteral("0")));
    QCOMPARE(stored("cmbAlgorithm_ItemIndex"), std::optional<QString>(QStringLiteral("7")));
    QCOMPARE(stored("MarkHidden_Checked"), std::optional<QString>(QStringLiteral("True")));
#else
    // FormVersion comes first and the properties follow in the order they were added. Booleans are
    // stored as the words True and False, integers in decimal.
    QCOMPARE(home.RegistryText(),
             QByteArray("[Quillock\\Settings]\nFormVersion=0\ncmbAlgorithm_ItemIndex=7\nMarkHidden_Checked=True\n"));
#endif
  }

  // The key takes its last part from the running program, here this test's own name, so renaming
  // the test program changes the expected text. An empty path given to FormPropertyStore falls
  // back to that key.
  void settingsKeyFollowsTheProgramFile() {
    QCOMPARE(quillock::programKeyName(), QStringLiteral("Software\\settings_store_test"));
    QCOMPARE(FormPropertyStore(QString()).sectionPath(), QStringLiteral("Software\\settings_store_test\\Settings"));
  }

  // How stored texts restore an integer list index and a check box.
  void restoreReadsStoredTexts_data() {
    QTest::addColumn<QString>("formVersion");
    QTest::addColumn<QString>("indexText");  // "-" leaves the value out
    QTest::addColumn<QString>("checkedText");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("checked");
    // The list starts at item 3 of 13, the check box checked.
    QTest::newRow("stored values") << "0" << "5" << "False" << 5 << false;
    // Both kinds of property ignore surrounding blanks, so "  9 " gives 9 and " true " checks the
    // box.
    QTest::newRow("blanks around") << "0" << "  9 " << " true " << 9 << true;
    QTest::newRow("any letter case") << "0" << "2" << "fALSE" << 2 << false;
    QTest::newRow("not a number reads as 0") << "0" << "abc" << "False" << 0 << false;
    // The setter below passes the number through clampItemIndex: with 13 items the valid range is
    // -1 to 12, so 20 becomes 12 and -7 becomes -1, which means no selection.
    QTest::newRow("too large selects the last") << "0" << "20" << "False" << 12 << false;
    QTest::newRow("below -1 selects none") << "0" << "-7" << "False" << -1 << false;
    // Only a form of true or false changes a check box, whereas a text that is no number does
    // change the list, to item 0.
    QTest::newRow("other text leaves the box") << "0" << "4" << "yes" << 4 << true;
    QTest::newRow("missing value keeps the default") << "0" << "-" << "False" << 3 << false;
    QTest::newRow("missing version counts as 0") << "-" << "6" << "False" << 6 << false;
    QTest::newRow("odd version counts as 0") << "x" << "6" << "False" << 6 << false;
    // Index 3 and the checked box are the starting state, so neither stored value was applied.
    QTest::newRow("negative version restores nothing") << "-1" << "6" << "False" << 3 << true;
  }
  void restoreReadsStoredTexts() {
    QFETCH(QString, formVersion);
    QFETCH(QString, indexText);
    QFETCH(QString, checkedText);
    QFETCH(int, index);
    QFETCH(bool, checked);
    TempConfigHome home;
    std::vector<std::pair<QString, QString>> values;
    if (formVersion != QLatin1String("-")) values.emplace_back(QStringLiteral("FormVersion"), formVersion);
    if (indexText != QLatin1String("-")) values.emplace_back(QStringLiteral("cmbAlgorithm_ItemIndex"), indexText);
    values.emplace_back(QStringLiteral("KeepDate_Checked"), checkedText);
    RegistryStore().WriteStrings(QStringLiteral("Quillock\\Settings"), values);

    QComboBox list;
    for (int i = 0; i < 13; ++i) list.addItem(QString::number(i));
    // The start values differ from what most rows store, which makes a property that was left
    // alone distinguishable from one that was restored.
    list.setCurrentIndex(3);
    QCheckBox box;
    box.setChecked(true);
    FormPropertyStore store(QStringLiteral("Quillock"));
    store.addIntegerProperty(QStringLiteral("cmbAlgorithm"), QStringLiteral("ItemIndex"),
                             [&] { return list.currentIndex(); },
                             [&](int v) { list.setCurrentIndex(clampItemIndex(v, list.count())); });
    store.addBooleanProperty(QStringLiteral("KeepDate"), QStringLiteral("Checked"), [&] { return box.isChecked(); },
                             [&](bool v) { box.setChecked(v); });
    store.restore();
    QCOMPARE(list.currentIndex(), index);
    QCOMPARE(box.isChecked(), checked);
    // Odd texts inside a well-formed file are handled silently; only a fault of the store itself
    // is reported.
    QVERIFY(reported_.isEmpty());
  }
};

QTEST_MAIN(SettingsStoreTest)
#include "settings_store_test.moc"
