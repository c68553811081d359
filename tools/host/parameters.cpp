/*
 * Turns the parameter names and value texts that a user types into the index and float a plug-in
 * takes, and words the messages for what doesn't fit. Names, option labels and file extensions are
 * compared through NormaliseName, so case, spaces and hyphens don't matter. A setting can be split
 * by SplitAssignment, looked up by FindParameter, converted by ParseParameterValue and then
 * limited by ClampToRange; UnknownParameterMessage serves a failed lookup. The functions keep no
 * state, and those returning a message return an empty string when there is nothing to report.
 */
#include "tools/host/parameters.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kit/ffgl.h"

namespace zulhost {

// IsKnownType recognises the default case by its "type " prefix, so no named type may start with
// that text, and a new case here also makes its type settable.
std::string ParameterTypeName(uint32_t type) {
  switch (type) {
    case ff::kParamBoolean:
      return "boolean";
    case ff::kParamEvent:
      return "event";
    case ff::kParamRed:
      return "red";
    case ff::kParamGreen:
      return "green";
    case ff::kParamBlue:
      return "blue";
    case ff::kParamXPos:
      return "x";
    case ff::kParamYPos:
      return "y";
    case ff::kParamStandard:
      return "standard";
    case ff::kParamOption:
      return "option";
    case ff::kParamBuffer:
      return "buffer";
    case ff::kParamInteger:
      return "integer";
    case ff::kParamFile:
      return "file";
    case ff::kParamText:
      return "text";
    case ff::kParamHue:
      return "hue";
    case ff::kParamSaturation:
      return "saturation";
    case ff::kParamBrightness:
      return "brightness";
    case ff::kParamAlpha:
      return "alpha";
    default:
      return "type " + std::to_string(type);
  }
}

bool IsTextType(uint32_t type) {
  return type == ff::kParamText || type == ff::kParamFile;
}

// "Render Scale", "render-scale" and "RENDER_SCALE" all become "render_scale".
std::string NormaliseName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == ' ' || c == '-') c = '_';
    // std::tolower is undefined for negative values, which a plain char above 127 may have, hence
    // the cast through unsigned char.
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Returns the parameter's own index, not its position in the vector, or -1. Names are searched in
// full before display names, so one parameter's display name can't hide another's real name; among
// equals the first wins.
int FindParameter(const std::vector<ParameterInfo>& params, const std::string& name) {
  const std::string wanted = NormaliseName(name);
  for (const ParameterInfo& p : params) {
    if (NormaliseName(p.name) == wanted) return static_cast<int>(p.index);
  }
  for (const ParameterInfo& p : params) {
    if (!p.displayName.empty() && NormaliseName(p.displayName) == wanted) {
      return static_cast<int>(p.index);
    }
  }
  return -1;
}

// Counts the inserts, deletes, replacements and neighbour swaps between the normalised names:
// "Mxi" is 1 from "Mix", where plain Levenshtein gives 2.
size_t NameDistance(const std::string& a, const std::string& b) {
  const std::string s = NormaliseName(a), t = NormaliseName(b);
  // Optimal string alignment: three rows of the Levenshtein table, plus neighbour swaps.
  std::vector<size_t> before(t.size() + 1), previous(t.size() + 1), row(t.size() + 1);
  // Row zero: reaching the first j characters of t from nothing takes j inserts.
  for (size_t j = 0; j <= t.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= s.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= t.size(); ++j) {
      const size_t replace = previous[j - 1] + (s[i - 1] == t[j - 1] ? 0 : 1);
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, replace});
      // A swap covers two characters of each name, so it continues from the cell two rows up and
      // two columns left.
      if (i > 1 && j > 1 && s[i - 1] == t[j - 2] && s[i - 2] == t[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    // Rotates the rows without copying: before takes the last row, previous the one just filled,
    // and row gets the oldest as scratch space.
    before.swap(previous);
    previous.swap(row);
  }
  // The final swap left the finished row in previous; with an empty s it is still row zero, giving
  // t's length.
  return previous[t.size()];
}

std::string SuggestParameter(const std::vector<ParameterInfo>& params, const std::string& name) {
  // One edit in up to four characters, two up to seven, three beyond.
  const size_t length = NormaliseName(name).size();
  const size_t allowed = std::min<size_t>(3, std::max<size_t>(1, (length + 1) / 3));
  // Starting at the limit drops anything farther away, while a name exactly at the limit still
  // enters through the d == best test.
  size_t best = allowed;
  std::vector<std::string> nearest;
  for (const ParameterInfo& p : params) {
    // A parameter counts once, under whichever of its names is nearer (the name on a tie).
    size_t d = NameDistance(name, p.name);
    std::string shown = p.name;
    if (!p.displayName.empty()) {
      const size_t display = NameDistance(name, p.displayName);
      if (display < d) {
        d = display;
        shown = p.displayName;
      }
    }
    if (d > best) continue;
    if (d < best) {
      best = d;
      nearest.clear();
    }
    if (d == best) nearest.push_back(shown);
  }
  std::string out;
  for (size_t i = 0; i < nearest.size(); ++i) {
    // Three names read "A, B or C".
    if (i > 0) out += i + 1 == nearest.size() ? " or " : ", ";
    out += nearest[i];
  }
  return out;
}

std::string UnknownParameterMessage(const std::vector<ParameterInfo>& params,
                                    const std::string& name) {
  std::string message = "no parameter named \"" + name + "\"";
  const std::string hint = SuggestParameter(params, name);
  if (!hint.empty()) message += "; did you mean " + hint + "?";
  return message;
}

// Writes *value only when it lies outside the range, and then returns a note for the user. With a
// range of 0..1, "Mix=1.5" sets 1 and reports both the typed text and the value sent.
std::string ClampToRange(const ParameterInfo& param, const std::string& text, float* value) {
  if (param.type == ff::kParamOption || IsTextType(param.type)) return "";
  // Written as a negation so that a NaN limit, like a reversed range, skips the clamp.
  if (!(param.min <= param.max)) return "";
  const float clamped = std::min(std::max(*value, param.min), param.max);
  if (clamped == *value) return "";
  *value = clamped;
  return param.name + "=" + text + " is outside " + FormatFloat(param.min) + ".." +
         FormatFloat(param.max) + "; the plug-in receives " + FormatFloat(clamped);
}

namespace {

// Accepts the text only if all of it is one finite number: "3x" stops strtod at the x and fails,
// as do "inf" and "nan". *value is untouched on failure.
bool ParseNumber(const std::string& text, float* value) {
  if (text.empty()) return false;
  // strtod sets errno on a range error but never clears it, so an old error would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = static_cast<float>(v);
  return true;
}

}  // namespace

bool IsKnownType(uint32_t type) {
  return ParameterTypeName(type).rfind("type ", 0) != 0;
}

// The checks go from types that can't be set, through option labels and boolean words, to plain
// numbers. An option parameter that lists no labels is read as a plain number. On failure *error
// is set and false returned.
bool ParseParameterValue(const ParameterInfo& param, const std::string& text, float* value,
                         std::string* error) {
  if (!IsKnownType(param.type)) {
    *error = param.name + ": its kind (type " + std::to_string(param.type) +
             ") is none that FFGL 2 defines, so zulhost cannot set it";
    return false;
  }
  if (param.type == ff::kParamBuffer) {
    *error = param.name +
             ": a buffer parameter is filled by the host (its usage says how), "
             "not set to a value";
    return false;
  }
  if (param.type == ff::kParamOption && !param.options.empty()) {
    const std::string wanted = NormaliseName(text);
    for (size_t i = 0; i < param.options.size(); ++i) {
      // Labels come first, so an option labelled "2" wins over another whose value is 2.
      if (NormaliseName(param.options[i]) == wanted) {
        *value = i < param.optionValues.size() ? param.optionValues[i] : static_cast<float>(i);
        return true;
      }
    }
    // An option's value as the plug-in declared it (what info prints), or its index with an
    // explicit '#', so that a value is never taken for an index.
    float number = 0;
    if (text.size() > 1 && text[0] == '#') {
      // With three options "#2" is the last; "#3", "#-1" and "#1.5" are refused.
      if (ParseNumber(text.substr(1), &number) && number >= 0 && std::floor(number) == number &&
          number < static_cast<float>(param.options.size())) {
        const size_t i = static_cast<size_t>(number);
        *value = i < param.optionValues.size() ? param.optionValues[i] : number;
        return true;
      }
    } else if (ParseNumber(text, &number)) {
      for (size_t i = 0; i < param.options.size(); ++i) {
        // An option without a declared value counts as its index. With values 0, 0.5 and 1, the
        // text "1" picks the third option, not the second.
        const float v =
            i < param.optionValues.size() ? param.optionValues[i] : static_cast<float>(i);
        if (v == number) {
          *value = v;
          return true;
        }
      }
    }
    std::string labels;
    for (size_t i = 0; i < param.options.size(); ++i) {
      labels += (labels.empty() ? "" : ", ") + param.options[i];
      if (i < param.optionValues.size()) labels += " = " + FormatFloat(param.optionValues[i]);
    }
    labels += "; or #0 to #" + std::to_string(param.options.size() - 1);
    *error = param.name + ": \"" + text + "\" is not an option (" + labels + ")";
    return false;
  }
  // Other texts fall through to the number parser, so "1" and "0" work too.
  if (param.type == ff::kParamBoolean || param.type == ff::kParamEvent) {
    const std::string t = NormaliseName(text);
    if (t == "true" || t == "on" || t == "yes") {
      *value = 1.0f;
      return true;
    }
    if (t == "false" || t == "off" || t == "no") {
      *value = 0.0f;
      return true;
    }
  }
  if (IsTextType(param.type)) {
    *error = param.name + ": text parameters cannot be set from the command line";
    return false;
  }
  if (!ParseNumber(text, value)) {
    *error = param.name + ": \"" + text + "\" is not a number";
    return false;
  }
  return true;
}

// Extensions may be declared with or without the dot: "png" and ".png" both accept "A.PNG". A
// parameter with no extension list accepts any file.
std::string CheckFileExtension(const ParameterInfo& param, const std::string& file) {
  if (param.type != ff::kParamFile || param.extensions.empty() || file.empty()) return "";
  std::string list;
  for (const std::string& e : param.extensions) {
    std::string ext = e;
    if (!ext.empty() && ext[0] != '.') ext = "." + ext;
    list += (list.empty() ? "" : ", ") + ext;
    // Requires something before the extension, and keeps the subtraction below from wrapping
    // around.
    if (file.size() > ext.size() &&
        NormaliseName(file.substr(file.size() - ext.size())) == NormaliseName(ext)) {
      return "";
    }
  }
  return param.name + ": \"" + file + "\" is not a file it takes (" + list + ")";
}

// Cuts at the first '=', so the value may contain more of them or be empty; a missing name fails
// and leaves both outputs alone.
bool SplitAssignment(const std::string& text, std::string* name, std::string* value) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  *name = text.substr(0, eq);
  *value = text.substr(eq + 1);
  return true;
}

// Six significant digits hide the float's rounding: 0.1f prints as 0.1.
std::string FormatFloat(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v));
  return buf;
}

}  // namespace zulhost
