#pragma once
// Shared pieces of the settings, shred, delete and about tests: a private
// config folder, real files, and answering modal windows through their
// real buttons.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QThread>
#include <QFileInfo>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "desktop/common/message_dialog.h"
#include "desktop/settings/form_store.h"
#include "window_parts.h"

namespace windows_test {

#ifdef Q_OS_WIN
// The registry has no private folder: the program's keys are emptied for the
// life of the object and what they held is put back afterwards.
class EmptiedRegistryKeys {
 public:
  EmptiedRegistryKeys() {
    for (const QString& key : Keys()) {
      QSettings settings(key, QSettings::NativeFormat);
      QList<std::pair<QString, QVariant>> values;
      for (const QString& name : settings.allKeys()) values.append({name, settings.value(name)});
      saved_.append({key, values});
      settings.remove(QString());
    }
  }
  ~EmptiedRegistryKeys() {
    for (const auto& [key, values] : saved_) {
      QSettings settings(key, QSettings::NativeFormat);
      settings.remove(QString());
      for (const auto& [name, value] : values) settings.setValue(name, value);
    }
  }
  EmptiedRegistryKeys(const EmptiedRegistryKeys&) = delete;
  EmptiedRegistryKeys& operator=(const EmptiedRegistryKeys&) = delete;

  // What the keys hold, one sorted "key\name=value" line each: the registry
  // keeps no order of its own, so this is the text that before-and-after
  // comparisons and searches for a value can use.
  static QByteArray Text() {
    QStringList lines;
    for (const QString& key : Keys()) {
      QSettings settings(key, QSettings::NativeFormat);
      for (const QString& name : settings.allKeys())
        lines << key + QLatin1Char('\\') + QString(name).replace(QLatin1Char('/'), QLatin1Char('\\')) +
                     QLatin1Char('=') + settings.value(name).toString();
    }
    lines.sort();
    return lines.isEmpty() ? QByteArray() : (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
  }

 private:
  static QStringList Keys() {
    const QString user = QStringLiteral("HKEY_CURRENT_USER\\");
    return {user + QStringLiteral("Quillock"), user + quillock::programKeyName(),
            user + QStringLiteral("Software\\Classes\\CLSID\\{5D444C5D-6C4E-43e2-8D18-4759B3BA776C}")};
  }
  QList<std::pair<QString, QList<std::pair<QString, QVariant>>>> saved_;
};
#endif

// Points XDG_CONFIG_HOME at a fresh folder for the life of the object, so no
// real settings are read or touched. On Windows the settings live in the
// registry, whose keys are emptied for the same time.
class TempConfigHome {
 public:
  TempConfigHome() : old_(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8()); }
  ~TempConfigHome() { qputenv("XDG_CONFIG_HOME", old_); }
  QString Path() const { return dir_.path(); }
  QString RegistryFile() const { return dir_.path() + QStringLiteral("/Quillock/registry.ini"); }
  // The settings as stored: the file's text on Linux, a sorted listing of
  // the program's registry keys on Windows.
  QByteArray RegistryText() const {
#ifdef Q_OS_WIN
    return EmptiedRegistryKeys::Text();
#else
    QFile file(RegistryFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
#endif
  }

 private:
  QByteArray old_;
  QTemporaryDir dir_;
#ifdef Q_OS_WIN
  EmptiedRegistryKeys registry_;
#endif
};

inline std::filesystem::path PathOf(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

inline QByteArray Pattern(qsizetype size, char seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 7 + seed) & 0xFF);
  return bytes;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs answer on the next modal window other than `except`, polling the
// event loop that the modal window runs. Counts a window that never came.
class ModalAnswerer {
 public:
  ModalAnswerer() = default;
  ModalAnswerer(const ModalAnswerer&) = delete;
  ModalAnswerer& operator=(const ModalAnswerer&) = delete;
  ~ModalAnswerer() {
    for (const QPointer<QTimer>& timer : timers_) delete timer.data();
  }

  // Answers the next modal window that is not `except` and that `wanted`
  // accepts (any, when unset).
  void Next(std::function<void(QWidget*)> answer, QWidget* except = nullptr,
            std::function<bool(QWidget*)> wanted = {}) {
    auto* timer = new QTimer(qApp);
    timers_.push_back(timer);
    auto waited = std::make_shared<int>(0);
    QPointer<QWidget> skip(except);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, waited, skip, answer, wanted] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != nullptr && modal != skip.data() && modal->isVisible() && (!wanted || wanted(modal))) {
        timer->stop();
        timer->deleteLater();
        ++answered_;
        QPointer<QWidget> guard(modal);
        answer(modal);
        // A failed check inside the answer must not leave the test waiting
        // on a window nobody closes.
        if (QTest::currentTestFailed() && guard && guard->isVisible()) guard->hide();
        return;
      }
      if ((*waited += 5) >= 20000) {
        timer->stop();
        timer->deleteLater();
        ++missed_;
      }
    });
    timer->start();
  }

  // Clicks a button of the next QMessageBox and keeps its text.
  void ClickMessageBox(QMessageBox::StandardButton which, QString* text = nullptr) {
    Next(
        [which, text](QWidget* modal) {
          auto* box = static_cast<QMessageBox*>(modal);
          if (text != nullptr) *text = box->text();
          box->button(which)->click();
        },
        nullptr, [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
  }

  int Answered() const { return answered_; }
  int Missed() const { return missed_; }

 private:
  std::vector<QPointer<QTimer>> timers_;
  int answered_ = 0;
  int missed_ = 0;
};

// Records what a window asks the program's message box and lets a real box
// show it, answered through its own button: the left one (OK or Yes) or
// Cancel.
struct MessageRecorder : quillock::MessageBoxes {
  struct Call {
    QString text;
    quillock::MessageKind kind;
    quillock::MessageButtons buttons;
  };
  std::vector<Call> calls;
  QStringList shown;  // the texts the box displayed
  quillock::MessageAnswer answer = quillock::MessageAnswer::Left;
  quillock::MessageDialog box;

  quillock::MessageAnswer showMessage(const QString& text, quillock::MessageKind kind,
                                      quillock::MessageButtons buttons) override {
    calls.push_back({text, kind, buttons});
    ModalAnswerer answerer;
    answerer.Next(
        [this](QWidget* modal) {
          shown << test_support::PartOf<QLabel>(modal, "labMsg")->text();
          const bool left = answer == quillock::MessageAnswer::Left;
          test_support::PartOf<QPushButton>(modal, left ? "OKBtn" : "CancelBtn")->click();
        },
        nullptr, [this](QWidget* modal) { return modal == &box; });
    return box.showMessage(text, kind, buttons);
  }
};

}  // namespace windows_test
