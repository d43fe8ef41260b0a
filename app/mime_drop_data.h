// Dropped data as the model reads it: the platform's drag data (QMimeData) behind the model's DropData.
// Final Cut Pro items travel under their own format names, unchanged; files travel as URLs, of which
// only local files count.
#pragma once

#include <QMimeData>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/platform.h"

namespace cueloom {

class LoomModel;

class MimeDropData final : public DropData {
 public:
  // The drag data must outlive the adapter (it lives as long as the drop event that carries it).
  explicit MimeDropData(const QMimeData& mime) : mime_(mime) {}

  std::optional<std::string> firstFormat(const std::vector<std::string>& formats) const override;
  std::optional<std::string> data(std::string_view format) const override;
  std::vector<std::filesystem::path> files() const override;

 private:
  const QMimeData& mime_;
};

// Whether a drag carries anything the import targets take: a local file or an item under one of Final
// Cut Pro's formats. A drag of anything else (plain text, an image, a web link) is not for them.
bool offersImport(const QMimeData& mime);

// Hands a drop to the model once and answers whether it was taken; a refusal's reason is the model's
// failure text. Nothing escapes: an error the model did not report itself becomes its failure.
bool receiveDrop(LoomModel& model, const QMimeData& mime);

}  // namespace cueloom
