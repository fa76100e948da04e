// Times encrypting one file through the password dialog, as a person would
// with the Encrypt button, against the same job without a window, as
// quillock-cli runs it. Both use the same file, algorithm and password.
// Through the window the job runs on its own thread and its progress crosses
// to the window's thread, so the difference is what showing progress costs.
//
//   quillock-window-bench FILE [--algorithm N] [--repeat N]
//
// Runs on the platform Qt is given (QT_QPA_PLATFORM; offscreen when unset).

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop/common/message_boxes.h"
#include "desktop/jobs/password_dialog.h"
#include "jobs/jobs.h"

namespace {

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

constexpr const char* kPassword = "a benchmark password";

// Every message of the dialog answered at once, as OK would.
class SilentMessages : public quillock::MessageBoxes {
 public:
  quillock::MessageAnswer showMessage(const QString&, quillock::MessageKind, quillock::MessageButtons) override {
    return quillock::MessageAnswer::Left;
  }
};

template <class Part>
Part* PartOf(const quillock::PasswordDialog& dialog, const char* name) {
  return dialog.findChild<Part*>(QLatin1String(name));
}

double WithoutWindow(const std::filesystem::path& file, int algorithm) {
  quillock::CipherBank ciphers;
  quillock::JobProgress silent;
  quillock::JobReport report;
  quillock::JobRequest request{{file}, kPassword, algorithm, quillock::SourceFileAction::Leave,
                               false, false};
  QElapsedTimer timer;
  const double cpu = ProcessCpuSeconds();
  timer.start();
  quillock::EncryptFiles(request, silent, ciphers, report);
  const double seconds = double(timer.nsecsElapsed()) * 1e-9;
  std::printf("  without window: %.2f s, processor %.2f s\n", seconds, ProcessCpuSeconds() - cpu);
  return seconds;
}

double ThroughWindow(quillock::PasswordDialog& dialog, const std::filesystem::path& file, int algorithm) {
  quillock::JobChoices choices;
  choices.algorithmIndex = algorithm;
  choices.sourceAction = quillock::SourceFileAction::Leave;
  dialog.setJob(quillock::Selection{file}, quillock::JobMode::Encrypt, choices);
  dialog.show();
  QApplication::processEvents();
  PartOf<QLineEdit>(dialog, "edPass1")->setText(kPassword);
  PartOf<QLineEdit>(dialog, "edPass2")->setText(kPassword);
  QElapsedTimer timer;
  const double cpu = ProcessCpuSeconds();
  timer.start();
  PartOf<QPushButton>(dialog, "btnEncrypt")->click();
  const double seconds = double(timer.nsecsElapsed()) * 1e-9;
  std::printf("  through window: %.2f s, processor %.2f s\n", seconds, ProcessCpuSeconds() - cpu);
  dialog.hide();
  QApplication::processEvents();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::string path;
  int algorithm = 9, repeat = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--algorithm" && i + 1 < argc) algorithm = std::atoi(argv[++i]);
    else if (arg == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else path = arg;
  }
  if (path.empty() || !std::filesystem::is_regular_file(path)) {
    std::fprintf(stderr, "usage: quillock-window-bench FILE [--algorithm N] [--repeat N]\n");
    return 2;
  }
  SilentMessages messages;
  quillock::PasswordDialog dialog(messages);

  // Each run starts with the last one's output gone and the disk idle, so
  // that neither truncating nor write-back lands on the next; the order
  // alternates.
  double window = 1e9, plain = 1e9;
  for (int r = 0; r < repeat; ++r) {
    for (int turn = 0; turn < 2; ++turn) {
      std::filesystem::remove(path + ".enc");
      ::sync();
      if ((r + turn) % 2 == 0)
        plain = std::min(plain, WithoutWindow(path, algorithm));
      else
        window = std::min(window, ThroughWindow(dialog, path, algorithm));
    }
  }
  std::filesystem::remove(path + ".enc");
  const double mib = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  std::printf("%-16s %8.2f s %8.0f MiB/s\n", "without window", plain, mib / plain);
  std::printf("%-16s %8.2f s %8.0f MiB/s\n", "through window", window, mib / window);
  std::printf("the window takes %+.1f%% of the time without it\n", 100.0 * (window / plain - 1.0));
  return 0;
}
