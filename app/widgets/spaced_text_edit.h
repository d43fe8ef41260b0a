// A plain-text editor whose every paragraph keeps the same extra space below each of its lines,
// however the text comes in: typed (a new paragraph takes the format of the one it splits), shown by
// the program (applyLineSpacing after setPlainText), or pasted and dropped (a pasted text brings
// paragraphs of its own, which would come without the spacing).
#pragma once

#include <QTextEdit>

namespace cueloom {

class SpacedTextEdit : public QTextEdit {
  Q_OBJECT

 public:
  explicit SpacedTextEdit(int lineSpacing, QWidget* parent = nullptr);

  int lineSpacing() const { return lineSpacing_; }
  // Gives every paragraph the spacing (after the whole text was replaced).
  void applyLineSpacing();

 protected:
  void insertFromMimeData(const QMimeData* source) override;

 private:
  int lineSpacing_;
};

}  // namespace cueloom
