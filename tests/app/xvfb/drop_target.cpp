// A second program to drop on, for the drag tests under Xvfb: a window that takes any drop as a copy,
// writes each dropped format's bytes to "<folder>/<n>.bin" and lists the formats in "<folder>/formats"
// (one a line, in the order offered), then quits. It prints "ready <x> <y> <width> <height>", its
// frame on the screen, once it is shown. Usage: drop_target <folder>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class Target : public QWidget {
 public:
  explicit Target(QString folder) : folder_(std::move(folder)) { setAcceptDrops(true); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }
  void dropEvent(QDropEvent* event) override {
    const QStringList formats = event->mimeData()->formats();
    QFile list(folder_ + QStringLiteral("/formats"));
    if (list.open(QIODevice::WriteOnly)) list.write(formats.join(QLatin1Char('\n')).toUtf8());
    for (int i = 0; i < formats.size(); ++i) {
      QFile bytes(folder_ + QStringLiteral("/%1.bin").arg(i));
      if (bytes.open(QIODevice::WriteOnly)) bytes.write(event->mimeData()->data(formats[i]));
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    std::printf("dropped %lld\n", static_cast<long long>(formats.size()));
    std::fflush(stdout);
    QTimer::singleShot(200, qApp, &QCoreApplication::quit);
  }

 private:
  QString folder_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) return 2;
  Target target(QString::fromLocal8Bit(argv[1]));
  target.setWindowTitle(QStringLiteral("drop target"));
  target.setGeometry(900, 200, 400, 300);
  target.show();
  QTimer::singleShot(300, &target, [&target] {
    const QRect frame(target.mapToGlobal(QPoint(0, 0)), target.size());
    std::printf("ready %d %d %d %d\n", frame.x(), frame.y(), frame.width(), frame.height());
    std::fflush(stdout);
  });
  QTimer::singleShot(60000, &application, &QCoreApplication::quit);
  return application.exec();
}
