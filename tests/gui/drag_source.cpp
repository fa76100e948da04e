// A second program for the X server tests: a small window that, when the
// mouse is pressed on it, drags the file named on its command line, and
// prints the drop action the target answered with (0: refused).

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QTextStream>
#include <QUrl>
#include <QWidget>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(QString path) : path_(std::move(path)) {
    setWindowTitle("Quillock drag source");
    resize(160, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path_)});
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction answer = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    QTextStream(stdout) << "drop " << int(answer) << Qt::endl;
    QApplication::quit();
  }

 private:
  QString path_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) return 2;
  DragSource source(QString::fromLocal8Bit(argv[1]));
  source.move(0, 0);
  source.show();
  return application.exec();
}
