// Parameters as the host sees them: range, option and boolean parameters with names, display
// names, defaults and option labels. Plain data, no GL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

enum class ParamKind { Range, Option, Boolean };

struct Param {
  std::string name;         // also the GLSL uniform name
  std::string displayName;  // what the host shows
  // The heading the host shows it under, with the parameters around it of the same group
  // (GET_PARAM_GROUP); empty for none.
  std::string group;
  ParamKind kind = ParamKind::Range;
  float defaultValue = 0.0f;
  float minValue = 0.0f;
  float maxValue = 1.0f;
  std::vector<std::string> labels;  // option labels; element i has value i
  float value = 0.0f;

  uint32_t HostType() const;
  // Brings a host value into this parameter's domain: ranges are clamped, options become the
  // index of a label (an index past the list becomes 0), booleans 0 or 1. False for NaN or
  // infinity, which are refused.
  bool Sanitise(float in, float* out) const;
  // Short text of the current value for the host's display.
  std::string DisplayValue() const;
};

class ParamList {
 public:
  // Each returns the new parameter's index, which is the order of addition.
  uint32_t AddRange(const std::string& name, float defaultValue, float minValue, float maxValue);
  uint32_t AddOption(const std::string& name, const std::vector<std::string>& labels,
                     uint32_t defaultIndex);
  uint32_t AddBoolean(const std::string& name, bool defaultValue);
  // The parameters added from now on belong to this group.
  void BeginGroup(const std::string& group) { group_ = group; }

  uint32_t Count() const { return static_cast<uint32_t>(params_.size()); }
  const Param* At(uint32_t index) const { return index < params_.size() ? &params_[index] : nullptr; }
  Param* At(uint32_t index) { return index < params_.size() ? &params_[index] : nullptr; }
  // Index of the first parameter of exactly this name, or -1.
  int Find(const std::string& name) const;
  // Current value of the first parameter of this name (an option's index), or the fallback.
  float ValueOr(const std::string& name, float fallback) const;
  // Sets a value through Sanitise; false for a bad index or a refused value.
  bool Set(uint32_t index, float value);
  const std::vector<Param>& All() const { return params_; }
  std::vector<Param>& All() { return params_; }

 private:
  uint32_t Append(Param p);

  std::vector<Param> params_;
  std::string group_;
};

}  // namespace kit
