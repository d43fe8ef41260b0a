// The model's open and save dialogs as Qt file dialogs, each window-modal over the active window.
#pragma once

#include <QStringList>
#include <vector>

#include "model/platform.h"

namespace cueloom {

// The dialog's name filters for the kinds of file: with several kinds first one filter of them all,
// then one per kind; "所有文件 (*)" last when other files may be chosen. Patterns come in lower and upper
// case (some dialogs match case-sensitively). Audio and movie files are the media extensions of the
// recognition services, split into the two kinds by what they usually hold.
QStringList nameFilters(const std::vector<FileType>& types, bool allowsOtherTypes);

class QtFileChooser final : public FileChooser {
 public:
  std::optional<std::filesystem::path> chooseFile(const OpenPanel& panel) override;
  std::optional<std::filesystem::path> chooseSaveLocation(const SavePanel& panel) override;
};

}  // namespace cueloom
