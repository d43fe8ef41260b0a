/*
 * Works out everything the AI sheet displays from one pass over the model: its texts, its height,
 * the local model the mode needs, whether start is allowed, the button group and the list of
 * visible rows. The fields are filled from top to bottom and later steps read earlier ones, so the
 * retime notice must be set before the height and the rows, and the required model before the
 * start check. Nothing is cached or written back.
 */
#include "sheets/local_ai_workspace_state.h"

#include <algorithm>

#include "core/number_text.h"
#include "model/loom_model.h"
#include "services/fcp_audio_plan.h"
#include "services/local_models.h"
#include "services/online_service.h"
#include "services/speech_subtitle_api.h"
#include "services/subtitle_ai_translate.h"

namespace cueloom {

namespace {

struct ModeTexts {
  const char* slogan;
  const char* start;
  int height;
};

// Indexed by the mode, so the order must stay recognition, translation, proofreading.
constexpr ModeTexts modeTexts[] = {
    {"从声音，到字幕。", "开始识别", 670},
    {"让字幕跨越语言。", "开始翻译", 440},
    {"让每一句，更准确。", "开始校对", 580},
};

// A timeline plan wins over a chosen media file. A plan named Demo with 3 segments reads "FCP ·
// Demo · 3 个音频片段".
std::string dropPrompt(const LoomModel& model) {
  if (const auto& plan = model.aiTimelinePlan())
    return "FCP · " + plan->name + " · " + number::integer(static_cast<int64_t>(plan->segments.size())) +
           " 个音频片段";
  if (const auto& media = model.aiMedia()) return media->filename().string();
  return "将 FCP 项目或片段拖到这里";
}

}  // namespace

bool AIWorkspaceState::shows(AIWorkspaceRow row) const {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

std::string serviceLabel(std::string_view address, std::string_view unset, std::string_view custom) {
  if (address.empty()) return std::string(unset);
  const auto parts = OnlineService::parseAddress(address);
  if (!parts || parts->host.empty()) return std::string(custom);
  return parts->host;
}

AIWorkspaceState aiWorkspaceState(const LoomModel& model) {
  using Row = AIWorkspaceRow;
  AIWorkspaceState state;
  // Keeps the table lookup below in bounds: a mode of 5 is treated as 2, and -1 as 0.
  state.mode = std::clamp(model.aiMode(), 0, 2);
  const ModeTexts& texts = modeTexts[state.mode];
  state.slogan = texts.slogan;
  state.startTitle = texts.start;

  const auto& plan = model.aiTimelinePlan();
  if (plan) state.retimeNotice = plan->retimeNotice();
  state.height = texts.height;
  // Only recognition has a retime notice row, so only that mode grows, from 670 to 710.
  if (state.mode == 0 && state.retimeNotice) state.height = 710;

  state.dropPrompt = dropPrompt(model);
  state.speechServiceLabel = serviceLabel(model.aiSpeechBaseURL(), "尚未配置音频接口", "自定义音频接口");
  state.textServiceLabel = serviceLabel(model.aiAPIBaseURL(), "尚未配置接口", "自定义接口");
  state.uploadNotice = model.speechConfiguration().isLocal()
                           ? "开始后，音轨发送到你配置的本机服务。需返回字幕时间戳。"
                           : "开始后，所选素材音轨将发送至此服务商，可能产生费用。需要支持音频及时间戳的接口。";
  state.description = plan ? "按项目起点保留剪切与间隔；拖回 FCP 时请对齐项目起点。"
                           : "识别人声并生成字幕。可校对、导出 SRT 或拖回 FCP。";

  const auto direction = model.aiDirection();
  if (model.items().empty())
    state.translationScope = "请先载入 SRT 或生成字幕。";
  else
    state.translationScope =
        "翻译" + std::string(SubtitleAI::source(direction)) + "的 " +
        number::integer(static_cast<int64_t>(model.translationSource(direction).items.size())) +
        " 条字幕，保留时间码；再次翻译将更新原来的译文轨道。";
  state.proofreadingScope = "检查当前 " + number::integer(static_cast<int64_t>(model.items().size())) +
                            " 条中英文字幕的错字、拼写、标点与表述；有对应原文时检查译文语义。结果先对照，再选择应用。";

  // Translation needs the local model in every case; the other two modes need one only while their
  // online choice is off. A null requiredModel therefore means that no local model stands in the
  // way of starting.
  switch (state.mode) {
    case 0:
      if (!model.aiUseCloudSpeech()) state.requiredModel = &model.selectedSpeechModel();
      break;
    case 1:
      state.requiredModel = &LocalModels::translation();
      break;
    default:
      if (!model.aiUseOnline()) state.requiredModel = &LocalModels::translation();
      break;
  }
  if (state.requiredModel) {
    state.modelReady = state.requiredModel->ready();
    state.modelStatus = state.requiredModel->statusLabel();
  }
  const bool hasInput = state.mode == 0 ? (model.aiMedia() || plan) : !model.items().empty();
  state.startEnabled = (!state.requiredModel || state.modelReady) && hasInput;

  const bool reviewing = !model.aiReviewRows().empty();
  // A running job outranks waiting suggestions, so cancel stays within reach while both are
  // present.
  state.bar = model.aiBusy() ? AIWorkspaceBar::cancel : reviewing ? AIWorkspaceBar::review : AIWorkspaceBar::start;

  if (reviewing) {
    state.rows.push_back(Row::reviewList);
  } else {
    state.rows.push_back(Row::modePicker);
    switch (state.mode) {
      case 0:
        state.rows.push_back(Row::recognition);
        state.rows.push_back(model.aiUseCloudSpeech() ? Row::speechService : Row::speechModel);
        if (model.aiAutomaticReview()) state.rows.push_back(Row::automaticReview);
        if (state.retimeNotice) state.rows.push_back(Row::retimeNotice);
        break;
      case 1:
        state.rows.push_back(Row::translation);
        break;
      default:
        state.rows.push_back(Row::proofreading);
        if (model.aiUseOnline()) state.rows.push_back(Row::textService);
        break;
    }
    state.rows.push_back(Row::divider);
    if (state.requiredModel) state.rows.push_back(Row::modelStatus);
  }
  // The progress row hangs on the status text: a busy model with an empty status shows neither
  // row.
  if (!model.aiStatus().empty()) {
    state.rows.push_back(Row::status);
    if (model.aiBusy()) state.rows.push_back(Row::progress);
  }
  return state;
}

}  // namespace cueloom
