/*
 * Turns lines of timed parameter changes into ParamChange records and plays them into an instance.
 * ParseParamChange reads one change; ParseAutomation hands it each line of a file with comments
 * removed, and LoadAutomation supplies the text. AutomationPlayer orders the changes by start
 * time. Check has to run before Apply, because it fills in the parameter indices and Apply takes
 * an index of -1 for a size change. Apply then runs once a frame with rising time and marks
 * entries done as it goes.
 */
#include "tools/host/automation.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tools/host/files.h"

namespace zulhost {
namespace {

// Carriage returns count as blanks, so files with CRLF line ends parse like the others.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool ToSeconds(const std::string& text, double* seconds) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // The whole text must be a number, so "2s" fails, and "inf", which strtod accepts, is refused as
  // well. errno is cleared beforehand because strtod sets it only on an error.
  if (errno != 0 || end != t.c_str() + t.size() || !std::isfinite(v) || v < 0) return false;
  *seconds = v;
  return true;
}

// Splits at the first ".." ("1..8"); false when there is none.
bool SplitRange(const std::string& text, std::string* a, std::string* b) {
  const size_t at = text.find("..");
  if (at == std::string::npos) return false;
  *a = Trim(text.substr(0, at));
  *b = Trim(text.substr(at + 2));
  return true;
}

}  // namespace

bool ParseParamChange(const std::string& text, ParamChange* change, std::string* error) {
  ParamChange c;
  // Only the first colon separates the time, so a value may contain more of them.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    *error = "\"" + text + "\" has no time: write T:Name=value or T1..T2:Name=A..B";
    return false;
  }
  const std::string when = Trim(text.substr(0, colon));
  std::string a, b;
  if (SplitRange(when, &a, &b)) {
    if (!ToSeconds(a, &c.start) || !ToSeconds(b, &c.end)) {
      *error = "\"" + when + "\" is not a time range in seconds (like 2..4)";
      return false;
    }
    if (!(c.end > c.start)) {
      *error = "the ramp " + when + " ends before it starts";
      return false;
    }
  } else if (!ToSeconds(when, &c.start)) {
    *error = "\"" + when + "\" is not a time in seconds (0 or more)";
    return false;
  } else {
    // Equal ends are what make ramp() false, so this marks a change at a single moment.
    c.end = c.start;
  }
  std::string name, value;
  if (!SplitAssignment(text.substr(colon + 1), &name, &value) || Trim(name).empty()) {
    *error = "\"" + Trim(text.substr(colon + 1)) + "\" is not Name=value";
    return false;
  }
  c.name = Trim(name);
  value = Trim(value);
  // Only a ramp's value is split, which leaves ".." intact in text set at one moment.
  // "2..4:Mix=..1" gives an empty from, the same as "2..4:Mix=1".
  if (c.ramp() && SplitRange(value, &a, &b)) {
    c.from = a;
    c.to = b;
  } else {
    c.to = value;
  }
  if (c.to.empty()) {
    *error = c.name + " has no value";
    return false;
  }
  if (c.name == kSizeName) {
    Size size;
    if (c.ramp() || !ParseSize(c.to, &size)) {
      *error = "@size takes one size at one moment, like 3:@size=320x180";
      return false;
    }
  }
  c.where = "--param-at";
  *change = c;
  return true;
}

bool ParseAutomation(const std::string& text, const std::string& fileName,
                     std::vector<ParamChange>* changes, std::string* error) {
  size_t start = 0;
  // The <= lets the loop end by itself: a last line without a newline sets start to size + 1. Text
  // that ends in a newline gives one more empty line, which is skipped.
  for (int line = 1; start <= text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string content = text.substr(start, end - start);
    start = end + 1;
    // The cut comes before parsing and knows no quoting, so a value in a file cannot contain '#'.
    const size_t hash = content.find('#');
    if (hash != std::string::npos) content = content.substr(0, hash);
    content = Trim(content);
    if (content.empty()) continue;
    ParamChange c;
    std::string why;
    const std::string where = fileName + ":" + std::to_string(line);
    if (!ParseParamChange(content, &c, &why)) {
      *error = where + ": " + why;
      return false;
    }
    c.where = where;
    // Changes are appended as they parse, so after an error the caller's vector still holds those
    // from earlier lines.
    changes->push_back(c);
  }
  return true;
}

bool LoadAutomation(const std::string& path, std::vector<ParamChange>* changes,
                    std::string* error) {
  FILE* f = OpenFile(path, "rb");
  if (f == nullptr) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return ParseAutomation(text, path, changes, error);
}

float RampValue(float from, float to, double start, double end, double t) {
  // An empty interval counts as finished and gives `to`. From 2 to 8 over 2..4 s, t = 3 makes k
  // 0.5 and the result 5.
  double k = end > start ? (t - start) / (end - start) : 1.0;
  k = std::min(1.0, std::max(0.0, k));
  return static_cast<float>(from + (static_cast<double>(to) - from) * k);
}

AutomationPlayer::AutomationPlayer(std::vector<ParamChange> changes) {
  // A stable sort keeps changes at the same moment in written order, so the last one written wins.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const ParamChange& a, const ParamChange& b) { return a.start < b.start; });
  for (ParamChange& c : changes) {
    Entry e;
    e.change = std::move(c);
    changes_.push_back(std::move(e));
  }
}

bool AutomationPlayer::Check(Instance* instance, std::string* error) {
  const std::vector<ParameterInfo>& params = instance->Parameters();
  for (Entry& e : changes_) {
    const ParamChange& c = e.change;
    // A size change keeps index -1, and ParseParamChange has already validated its value.
    if (c.name == kSizeName) continue;
    e.index = FindParameter(params, c.name);
    if (e.index < 0) {
      *error = c.where + ": " + UnknownParameterMessage(params, c.name);
      return false;
    }
    const ParameterInfo& p = params[static_cast<size_t>(e.index)];
    std::string why;
    float v = 0;
    if (c.ramp()) {
      const bool ranged = p.type != ff::kParamOption && p.type != ff::kParamEvent &&
                          p.type != ff::kParamBoolean && !IsTextType(p.type);
      if (!ranged) {
        *error = c.where + ": " + p.name + " is a " + ParameterTypeName(p.type) +
                 " parameter; only ranged parameters ramp";
        return false;
      }
      if (!c.from.empty() && !ParseParameterValue(p, c.from, &v, &why)) {
        *error = c.where + ": " + why;
        return false;
      }
    }
    why = CheckFileExtension(p, c.to);
    // Values are parsed here only to find mistakes, and v is discarded. Text parameters skip the
    // parse.
    if (!why.empty() || (!IsTextType(p.type) && !ParseParameterValue(p, c.to, &v, &why))) {
      *error = c.where + ": " + why;
      return false;
    }
  }
  return true;
}

bool AutomationPlayer::Apply(Instance* instance, double t, Size* size,
                             std::vector<std::string>* log, std::string* error) {
  // A frame's time carries rounding from start + i / fps; a change at 2.5 s belongs to the
  // frame at 2.4999999.
  const double now = t + 1e-9;
  const std::vector<ParameterInfo>& params = instance->Parameters();
  for (Entry& e : changes_) {
    const ParamChange& c = e.change;
    if (e.done || c.start > now) continue;
    if (e.index < 0) {
      // When several size changes are due in one call, the last one stays in *size.
      ParseSize(c.to, size);
      log->push_back(c.where + ": size " + c.to);
      e.done = true;
      continue;
    }
    const ParameterInfo& p = params[static_cast<size_t>(e.index)];
    if (!c.ramp()) {
      if (!instance->SetParameter(p.name, c.to, error)) {
        *error = c.where + ": " + *error;
        return false;
      }
      log->push_back(c.where + ": " + p.name + "=" + c.to);
      e.done = true;
      continue;
    }
    // A ramp's ends are fixed once, on its first due frame. Reading the current value again later
    // would pick up what the ramp itself had set and bend the line.
    if (!e.started) {
      std::string why;
      e.from = instance->GetParameter(p.index);
      if (!c.from.empty()) ParseParameterValue(p, c.from, &e.from, &why);
      ParseParameterValue(p, c.to, &e.to, &why);
      ClampToRange(p, c.from, &e.from);
      ClampToRange(p, c.to, &e.to);
      e.started = true;
    }
    // Takes t and not now: the tolerance only decides what is due, and RampValue holds the first
    // value if t is a hair before the start.
    const float v = RampValue(e.from, e.to, c.start, c.end, t);
    if (!instance->SetParameter(p.index, v)) {
      *error = c.where + ": SET_PARAMETER failed for " + p.name + " = " + FormatFloat(v);
      return false;
    }
    // If the first frame falls after the ramp, say at 5 s for 2..4, one call starts it, sends its
    // last value and finishes it.
    e.done = now >= c.end;
    if (e.done) log->push_back(c.where + ": " + p.name + " reached " + FormatFloat(v));
  }
  return true;
}

}  // namespace zulhost
