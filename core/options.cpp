#include "core/options.h"

namespace cueloom {

void fromJson(const json::Json& j, Options& out) {
  fromJson(json::member(j, "rate"), out.rate);
  out.width = json::get<int64_t>(j, "width");
  out.height = json::get<int64_t>(j, "height");
  out.font = json::get<std::string>(j, "font");
  out.fontSize = json::get<double>(j, "fontSize");
  out.fontColor = json::get<std::string>(j, "fontColor");
  out.strokeEnabled = json::get<bool>(j, "strokeEnabled");
  out.strokeColor = json::get<std::string>(j, "strokeColor");
  out.strokeWidth = json::get<double>(j, "strokeWidth");
  out.shadowEnabled = json::get<bool>(j, "shadowEnabled");
  out.shadowColor = json::get<std::string>(j, "shadowColor");
  out.shadowBlur = json::get<double>(j, "shadowBlur");
  out.bottomPercent = json::get<double>(j, "bottomPercent");
  out.shiftMS = json::get<int64_t>(j, "shiftMS");
  out.name = json::get<std::string>(j, "name");
  out.titleRole = json::getOptional<std::string>(j, "titleRole");
  out.fontFace = json::getOptional<std::string>(j, "fontFace");
}

json::Json toJson(const Options& o) {
  json::Json j = json::Json::object();
  j["bottomPercent"] = json::real(o.bottomPercent);
  j["font"] = o.font;
  j["fontColor"] = o.fontColor;
  if (o.fontFace) j["fontFace"] = *o.fontFace;
  j["fontSize"] = json::real(o.fontSize);
  j["height"] = o.height;
  j["name"] = o.name;
  j["rate"] = toJson(o.rate);
  j["shadowBlur"] = json::real(o.shadowBlur);
  j["shadowColor"] = o.shadowColor;
  j["shadowEnabled"] = o.shadowEnabled;
  j["shiftMS"] = o.shiftMS;
  j["strokeColor"] = o.strokeColor;
  j["strokeEnabled"] = o.strokeEnabled;
  j["strokeWidth"] = json::real(o.strokeWidth);
  if (o.titleRole) j["titleRole"] = *o.titleRole;
  j["width"] = o.width;
  return j;
}

}  // namespace cueloom
