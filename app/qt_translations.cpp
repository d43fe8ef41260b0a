/*
 * Puts Qt's own texts into Simplified Chinese with two translators, both children of the
 * application: Qt's catalogue and a small table for what it lacks. The table is installed only
 * once the catalogue is in place.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace cueloom {

namespace {

// Texts of Qt's own that its Chinese translation lacks: the file dialog's type and size columns.
class QtTranslationGaps final : public QTranslator {
 public:
  using QTranslator::QTranslator;

  // Context and source must both match exactly; disambiguation and plural count are ignored. "%1"
  // stays in the translation for Qt to fill in.
  QString translate(const char* context, const char* source, const char*, int) const override {
    struct Gap {
      const char* context;
      const char* source;
      const char* text;
    };
    static constexpr Gap gaps[] = {
        {"QAbstractFileIconProvider", "Folder", "文件夹"}, {"QAbstractFileIconProvider", "File", "文件"},
        {"QAbstractFileIconProvider", "%1 File", "%1 文件"}, {"QAbstractFileIconProvider", "Drive", "驱动器"},
        {"QAbstractFileIconProvider", "Unknown", "未知"},   {"QLocale", "bytes", "字节"},
    };
    // strcmp() must not be given a null pointer.
    if (context == nullptr || source == nullptr) return {};
    for (const Gap& gap : gaps)
      if (std::strcmp(context, gap.context) == 0 && std::strcmp(source, gap.source) == 0)
        return QString::fromUtf8(gap.text);
    return {};  // the next translator, Qt's own, answers
  }

  // No catalogue file is loaded into this translator, so the base class would call it empty.
  bool isEmpty() const override { return false; }
};

}  // namespace

bool installQtTranslations(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  const QLocale interface(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
  if (!translator->load(interface, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    // Otherwise the unused translator would stay with its parent until the application ends.
    delete translator;
    return false;
  }
  // Installed last, so asked first.
  QCoreApplication::installTranslator(new QtTranslationGaps(&application));
  return true;
}

}  // namespace cueloom
