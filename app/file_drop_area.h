// The compact drop field of the AI workspace: it takes dropped files and Final Cut Pro items and shows
// the prompt its host gives or, without one, the loaded source's name. A click on it does nothing.
//
// It answers every drag that carries files or an FCP item with a copy, also while a job runs: the model
// then refuses the drop itself and says why.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "app/drop_answer.h"

namespace cueloom {

class LoomModel;

class FileDropArea : public QWidget {
  Q_OBJECT

 public:
  // `prompt` is the host's fixed text; without one the field shows the loaded source.
  explicit FileDropArea(LoomModel& model, std::optional<QString> prompt = std::nullopt,
                        QWidget* parent = nullptr);

  // The host changes its prompt as its own state changes; nothing shows the source again.
  void setPrompt(std::optional<QString> prompt);
  const std::optional<QString>& prompt() const { return prompt_; }

  // The look as last computed: the text, its alignment, whether the field shows the source flush left
  // without border (compact), whether it draws its border and its tint.
  QString text() const { return text_; }
  Qt::Alignment textAlignment() const { return compact_ ? Qt::AlignLeft : Qt::AlignHCenter; }
  bool compact() const { return compact_; }
  bool bordered() const { return !compact_; }
  bool tinted() const { return tinted_; }
  // The frame of the text line in the field's coordinates.
  QRectF textFrame() const;

  QSize sizeHint() const override { return {420, 70}; }

  QSize minimumSizeHint() const override { return {0, 0}; }

 signals:
  // Around the handing of a drop to the model (which may refuse it and say why in its failure): the
  // host learns of the outcome of its own field. dropHanded() is not sent when the field went away
  // meanwhile.
  void aboutToHandDrop();
  void dropHanded();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void refresh();

  LoomModel& model_;
  std::optional<QString> prompt_;
  QString text_ = QStringLiteral("将 SRT 或音视频拖到这里");
  bool compact_ = false;
  bool tinted_ = true;
  DropAnswer answer_;
};

}  // namespace cueloom
