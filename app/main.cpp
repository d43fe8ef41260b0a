// The process entry: the application, its model and its one window.
#include <QApplication>

#include "app/kst_theme.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  cueloom::KSTTheme::configureApplication();
  return 0;
}
