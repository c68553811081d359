// A plug-in's parameter table as the host reads it, and the host-side rules for naming and
// setting a parameter from text (command line, tests). No GL, no plug-in calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zulhost {

struct ParameterInfo {
  uint32_t index = 0;
  std::string name;         // GET_PARAMETER_NAME
  std::string displayName;  // GET_PARAM_DISPLAY_NAME (needs an instance); empty when unknown
  std::string group;        // GET_PARAM_GROUP; empty when none
  uint32_t type = 0;        // ff::ParamType
  float defaultValue = 0;   // float types
  std::string defaultText;  // text and file types
  float min = 0, max = 1;   // GET_RANGE, 0..1 when the plug-in does not answer
  std::vector<std::string> options;  // option labels
  std::vector<float> optionValues;   // the value each label sends
  uint32_t usage = 0;                // GET_PARAMETER_USAGE of a buffer (ff::ParamUsage)
  uint32_t bufferSize = 0;           // a buffer's element count
  std::vector<std::string> extensions;  // the file extensions a file parameter takes, no dot
};

// Short name of a parameter type code ("standard", "option", ...).
std::string ParameterTypeName(uint32_t type);
bool IsTextType(uint32_t type);

// Host-side name matching: case does not matter and spaces, underscores and hyphens are the
// same character, so "Blob Source", "blob_source" and "Blob-Source" all name Blob_Source.
std::string NormaliseName(const std::string& name);

// Finds a parameter by its name or display name; -1 when none matches.
int FindParameter(const std::vector<ParameterInfo>& params, const std::string& name);

// Edit distance between two names as the host compares them (after NormaliseName): inserting,
// deleting or replacing a character, or swapping two neighbours, counts one.
size_t NameDistance(const std::string& a, const std::string& b);

// The parameter names or display names nearest to a name that matches none, for a "did you
// mean" hint: "Rings", or "Hue or Dim" when several are equally near. Empty when nothing is
// near enough to be a likely slip (one edit in a short name, up to three in a long one).
std::string SuggestParameter(const std::vector<ParameterInfo>& params, const std::string& name);

// The answer to a name FindParameter does not know, with the hint when there is one:
// no parameter named "Ringz"; did you mean Rings?
std::string UnknownParameterMessage(const std::vector<ParameterInfo>& params,
                                    const std::string& name);

// The host sends values inside a parameter's range: clamps *value (parsed from `text`) into
// min..max and, when it had to, says so ("Rings=99 is outside 1..15; the plug-in receives 15").
// Empty when the value was inside. Option and text parameters, and ranges the plug-in answers
// with min above max, are left alone.
std::string ClampToRange(const ParameterInfo& param, const std::string& text, float* value);

// True for the parameter types FFGL 2 defines.
bool IsKnownType(uint32_t type);

// Turns text into the float a parameter is set with: for options a label (matched like names),
// the value of an element as the plug-in declared it, or an index written "#2"; for booleans
// and events true/false/on/off/yes/no or a number; a number for the rest. Fills *error and
// returns false when the text fits none of these, and for buffer parameters and types FFGL 2
// does not define.
bool ParseParameterValue(const ParameterInfo& param, const std::string& text, float* value,
                         std::string* error);

// A file parameter takes names ending in one of its declared extensions (any case; any name
// when it declares none). Empty when `file` fits, else the reason.
std::string CheckFileExtension(const ParameterInfo& param, const std::string& file);

// Splits "Name=value" at the first '='.
bool SplitAssignment(const std::string& text, std::string* name, std::string* value);

// A float written briefly (up to 6 significant digits, no trailing zeros).
std::string FormatFloat(float v);

}  // namespace zulhost
