/*
 * Builds the JSON text of an InfoReport by joining strings, with no JSON library behind it. Small
 * helpers each turn one value into a JSON token, ParameterJson joins such tokens into a one-line
 * object, and InfoJson writes the outer object with one key per line and the parameters as a list.
 * Everything printed comes from the report passed in, so the report must be filled before the
 * call.
 */
#include "tools/host/info_report.h"

#include <cmath>
#include <cstdio>

#include "tools/host/validate.h"

namespace zulhost {
namespace {

// Adds the surrounding quotes itself, so callers pass raw text. Strings that come from a plug-in
// have to go through here, or a quote in a name would end the JSON string early.
std::string Text(const std::string& s) {
  return "\"" + JsonEscape(s) + "\"";
}

// A JSON number; NaN and infinities, which JSON has no word for, are null.
std::string Number(double v) {
  if (!std::isfinite(v)) return "null";
  char out[40];
  // Nine significant digits are enough to bring a 32-bit float back exactly; 0.1f widened to
  // double prints as 0.100000001.
  std::snprintf(out, sizeof out, "%.9g", v);
  return out;
}

std::string Bool(bool b) {
  return b ? "true" : "false";
}

std::string TextList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + Text(items[i]);
  return out + "]";
}

std::string ParameterJson(const ParameterInfo& p, const std::string& pad) {
  std::string out =
      pad + "{\"index\": " + std::to_string(p.index) + ", \"name\": " + Text(p.name) +
      ", \"display_name\": " + (p.displayName.empty() ? "null" : Text(p.displayName)) +
      ", \"type\": " + Text(ParameterTypeName(p.type)) +
      ", \"type_code\": " + std::to_string(p.type);
  // Text parameters keep their default in a separate field, so the JSON type of this key follows
  // the parameter type.
  out += ", \"default\": " + (IsTextType(p.type) ? Text(p.defaultText) : Number(p.defaultValue));
  out += ", \"min\": " + Number(p.min) + ", \"max\": " + Number(p.max);
  out += ", \"group\": " + (p.group.empty() ? std::string("null") : Text(p.group));
  // From here on, keys that do not apply are left out instead of being null.
  if (!p.options.empty()) {
    out += ", \"options\": [";
    for (size_t k = 0; k < p.options.size(); ++k) {
      // A label without a value of its own gets its index: three labels with the values 0 and 5
      // give 0, 5 and 2.
      const double value = k < p.optionValues.size() ? p.optionValues[k] : static_cast<double>(k);
      out += std::string(k ? ", " : "") + "{\"label\": " + Text(p.options[k]) +
             ", \"value\": " + Number(value) + "}";
    }
    out += "]";
  }
  if (p.type == ff::kParamBuffer) {
    // The usage is either the word "fft" or a bare number, so scripts must accept both.
    out += ", \"usage\": " + std::string(p.usage == ff::kUsageFFT ? "\"fft\"" : Number(p.usage)) +
           ", \"elements\": " + std::to_string(p.bufferSize);
  }
  if (!p.extensions.empty()) out += ", \"extensions\": " + TextList(p.extensions);
  return out + "}";
}

}  // namespace

std::string InfoJson(const InfoReport& r, int indent) {
  // The indent must not be negative: the cast would turn it into an enormous length.
  const std::string pad(static_cast<size_t>(indent), ' '), in = pad + "  ";
  const PluginIdentity& id = r.identity;
  std::string out = pad + "{\n";
  out += in + "\"plugin\": " + Text(r.path) + ",\n";
  out += in + "\"name\": " + Text(id.name) + ",\n";
  out += in + "\"id\": " + Text(id.id) + ",\n";
  // Versions are quoted because as numbers 2.10 and 2.1 would be the same.
  out += in + "\"api_version\": " +
         Text(std::to_string(id.apiMajor) + "." + std::to_string(id.apiMinor)) + ",\n";
  if (id.hasExtendedInfo) {
    out += in + "\"version\": " +
           Text(std::to_string(id.versionMajor) + "." + std::to_string(id.versionMinor)) + ",\n";
    out += in + "\"description\": " + Text(id.description) + ",\n";
    out += in + "\"about\": " + Text(id.about) + ",\n";
  } else {
    // The three keys stay present as null, so scripts find the same top-level keys for every
    // plug-in.
    out +=
        in + "\"version\": null,\n" + in + "\"description\": null,\n" + in + "\"about\": null,\n";
  }
  out += in + "\"short_name\": " + (id.shortName.empty() ? "null" : Text(id.shortName)) + ",\n";
  out += in + "\"type\": " + Text(PluginTypeName(id.type)) + ",\n";
  out += in + "\"inputs\": {\"min\": " + std::to_string(id.minInputs) +
         ", \"max\": " + std::to_string(id.maxInputs) +
         ", \"sent\": " + std::to_string(r.inputsSent) + "},\n";
  out += in + "\"set_time\": " + Bool(id.setTime) + ",\n";
  out += in + "\"log_callback\": " + Bool(r.logCallback) + ",\n";
  out += in + "\"thumbnail\": " +
         (r.thumbnailWidth > 0 ? "{\"width\": " + std::to_string(r.thumbnailWidth) +
                                     ", \"height\": " + std::to_string(r.thumbnailHeight) + "}"
                               : std::string("null")) +
         ",\n";
  // Display names need an instance, which needs a GL context: why they are missing, if they are.
  out += in + "\"display_names_unavailable\": " +
         (r.displayNamesMissing.empty() ? std::string("null") : Text(r.displayNamesMissing)) +
         ",\n";
  out += in + "\"parameters\": [";
  for (size_t i = 0; i < r.params.size(); ++i) {
    // The separator goes before each entry but the first, which leaves no trailing comma.
    out += std::string(i ? ",\n" : "\n") + ParameterJson(r.params[i], in + "  ");
  }
  // An empty list closes on its own line as []; otherwise the last entry still needs its line
  // break.
  out += r.params.empty() ? "]\n" : "\n" + in + "]\n";
  // No line break follows the brace, so a caller can put a comma after it.
  return out + pad + "}";
}

}  // namespace zulhost
