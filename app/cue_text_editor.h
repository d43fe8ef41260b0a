// The one text editor of the cue list: opened over the row being edited, it grows with its text from
// one to eight lines and scrolls beyond. It remembers the row and the list generation it was opened
// for, and reports only edits that change its plain text (an input method's preedit does not).
#pragma once

#include <QTextEdit>
#include <cstdint>
#include <functional>

class QMenu;

namespace cueloom {

class CueTextEditor : public QTextEdit {
  Q_OBJECT

 public:
  // The most lines the editor grows to before it scrolls.
  static constexpr int maximumLines = 8;
  // The space added below every line of a cue text.
  static constexpr int lineSpacing = 4;

  CueTextEditor(int row, uint64_t generation, QWidget* parent = nullptr);

  int row() const { return row_; }
  uint64_t generation() const { return generation_; }

  // Shows the text without reporting an edit; nothing when it is already shown.
  void showText(const QString& text);
  // The height the editor wants: its text's, from one line up to the eight-line limit.
  int contentHeight() const;

  // Adds the row's own items to the editor's context menu.
  void setMenuExtension(std::function<void(QMenu&)> extend) { extendMenu_ = std::move(extend); }

 signals:
  void edited();
  void contentHeightChanged();
  void focusEntered();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void applyLineSpacing();
  int totalLines() const;
  void textChangedByUser();

  int row_;
  uint64_t generation_;
  QString shown_;
  int lastHeight_ = -1;
  mutable bool overflows_ = false;
  std::function<void(QMenu&)> extendMenu_;
};

}  // namespace cueloom
