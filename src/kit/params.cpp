/*
 * Holds a plug-in's parameters as a list addressed by index. The Add methods build a Param whose
 * default already lies in its range and pass it to Append, which returns its index; later values
 * enter through Set, which stores only what Sanitise lets through. All values are floats,
 * including option indices and booleans.
 */
#include "kit/params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/ffgl.h"

namespace kit {

uint32_t Param::HostType() const {
  switch (kind) {
    case ParamKind::Option: return ff::kParamOption;
    case ParamKind::Boolean: return ff::kParamBoolean;
    case ParamKind::Range: break;
  }
  return ff::kParamStandard;
}

// False means the input is not finite and *out is untouched; a finite value out of range is
// corrected, not refused.
bool Param::Sanitise(float in, float* out) const {
  if (!std::isfinite(in)) return false;
  switch (kind) {
    case ParamKind::Range:
      *out = std::min(std::max(in, minValue), maxValue);
      return true;
    case ParamKind::Option: {
      // Rounds to the nearest index, halves upward: with three labels 1.5 gives 2, while 2.6 gives
      // 3, which is past the end and so becomes 0.
      const double index = std::floor(static_cast<double>(in) + 0.5);
      const bool inList = index >= 0.0 && index < static_cast<double>(labels.size());
      *out = inList ? static_cast<float>(index) : 0.0f;
      return true;
    }
    case ParamKind::Boolean:
      *out = in > 0.5f ? 1.0f : 0.0f;
      return true;
  }
  return false;
}

std::string Param::DisplayValue() const {
  if (kind == ParamKind::Option) {
    const auto index = static_cast<size_t>(value);
    return index < labels.size() ? labels[index] : std::string();
  }
  if (kind == ParamKind::Boolean) return value > 0.5f ? "On" : "Off";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

uint32_t ParamList::AddRange(const std::string& name, float defaultValue, float minValue,
                             float maxValue) {
  Param p;
  p.name = name;
  p.displayName = name;
  p.kind = ParamKind::Range;
  // Bounds given in the wrong order are swapped, since the clamp needs min <= max.
  p.minValue = std::min(minValue, maxValue);
  p.maxValue = std::max(minValue, maxValue);
  p.defaultValue = std::min(std::max(defaultValue, p.minValue), p.maxValue);
  p.value = p.defaultValue;
  return Append(std::move(p));
}

uint32_t ParamList::AddOption(const std::string& name, const std::vector<std::string>& labels,
                              uint32_t defaultIndex) {
  Param p;
  p.name = name;
  p.displayName = name;
  p.kind = ParamKind::Option;
  p.labels = labels;
  p.minValue = 0.0f;
  p.maxValue = labels.empty() ? 0.0f : static_cast<float>(labels.size() - 1);
  // A default index past the end falls back to the first option, as in Sanitise.
  p.defaultValue = defaultIndex < labels.size() ? static_cast<float>(defaultIndex) : 0.0f;
  p.value = p.defaultValue;
  return Append(std::move(p));
}

uint32_t ParamList::AddBoolean(const std::string& name, bool defaultValue) {
  Param p;
  p.name = name;
  p.displayName = name;
  p.kind = ParamKind::Boolean;
  p.defaultValue = defaultValue ? 1.0f : 0.0f;
  p.value = p.defaultValue;
  return Append(std::move(p));
}

// The parameter takes the group set at this moment, so the group must be chosen before adding.
uint32_t ParamList::Append(Param p) {
  p.group = group_;
  params_.push_back(std::move(p));
  return Count() - 1;
}

// Linear search; of two parameters with the same name the first is found, and -1 means none.
int ParamList::Find(const std::string& name) const {
  for (size_t i = 0; i < params_.size(); ++i) {
    if (params_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

float ParamList::ValueOr(const std::string& name, float fallback) const {
  const int i = Find(name);
  return i < 0 ? fallback : params_[static_cast<size_t>(i)].value;
}

bool ParamList::Set(uint32_t index, float value) {
  Param* p = At(index);
  float v = 0.0f;
  // An unknown index or a refused value leaves the stored one as it was.
  if (p == nullptr || !p->Sanitise(value, &v)) return false;
  p->value = v;
  return true;
}

}  // namespace kit
