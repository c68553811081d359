/*
 * Sorts a command's arguments between the command and the plug-ins chained after it, and finds
 * near matches for mistyped words. SplitChain walks the list once, and each --then found by IsThen
 * closes the step before it and opens the next.
 */
#include "tools/host/chain_options.h"

#include <algorithm>

#include "tools/host/automation.h"
#include "tools/host/parameters.h"

namespace zulhost {

namespace {

// "--then" or "--then=PATH": the plug-in's path (empty when it comes as the next argument).
bool IsThen(const std::string& arg, std::string* inlinePath) {
  if (arg == "--then") {
    // Clearing matters: the caller reuses one string, and a path left from the step before would
    // hide a missing one.
    inlinePath->clear();
    return true;
  }
  if (arg.rfind("--then=", 0) != 0) return false;
  *inlinePath = arg.substr(7);
  return true;
}

}  // namespace

bool SplitChain(const std::vector<std::string>& args, const std::set<std::string>& stepOptions,
                std::vector<std::string>* rest, std::vector<ChainStep>* steps, std::string* error) {
  std::string path;
  size_t i = 0;
  for (; i < args.size() && !IsThen(args[i], &path); ++i) rest->push_back(args[i]);
  while (i < args.size()) {
    // args[i] is a --then, its path inline or next.
    if (path.empty() && i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
      path = args[++i];
    }
    if (path.empty()) {
      *error = "--then needs the path of the next plug-in";
      return false;
    }
    ChainStep step;
    step.plugin = path;
    const std::string where = "--then " + step.plugin + ": ";
    // The IsThen call that ends this loop has also set path for the next step, so the outer loop
    // starts with it ready.
    for (++i; i < args.size() && !IsThen(args[i], &path); ++i) {
      const std::string& a = args[i];
      const size_t eq = a.find('=');
      // Only the first '=' separates the option: "--param=Gain=2" gives the name "--param" and the
      // value "Gain=2".
      const std::string name = a.rfind("--", 0) == 0 ? a.substr(0, eq) : a;
      if (stepOptions.count(name) == 0) {
        // An unknown option goes on alone and its value follows on the next turn, so "--frames 4"
        // stays an adjacent pair in *rest.
        rest->push_back(a);
        continue;
      }
      std::string value;
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        *error = where + name + " needs a value";
        return false;
      }
      if (name == "--param") {
        std::string n, v;
        if (!SplitAssignment(value, &n, &v)) {
          *error = where + "--param: \"" + value + "\" is not Name=value";
          return false;
        }
        step.params.emplace_back(n, v);
      } else if (name == "--param-at") {
        // Parsed only so that a mistake is reported here with the plug-in's path; the step keeps
        // the text itself.
        ParamChange change;
        std::string why;
        if (!ParseParamChange(value, &change, &why)) {
          *error = where + "--param-at: " + why;
          return false;
        }
        step.paramAt.push_back(value);
      } else {
        step.automation = value;
      }
    }
    steps->push_back(step);
  }
  return true;
}

std::string SuggestWord(const std::string& word, const std::vector<std::string>& words) {
  // As for parameter names: one edit in a short word, up to three in a long one.
  const size_t length = NormaliseName(word).size();
  // One edit per three letters, rounded to the nearest and held within 1 to 3: five letters allow
  // two, eight or more allow three.
  size_t best = std::min<size_t>(3, std::max<size_t>(1, (length + 1) / 3));
  std::vector<std::string> nearest;
  for (const std::string& w : words) {
    const size_t d = NameDistance(word, w);
    if (d > best || std::find(nearest.begin(), nearest.end(), w) != nearest.end()) continue;
    // A closer word drops those found so far, while equally close ones are kept together.
    if (d < best) {
      best = d;
      nearest.clear();
    }
    nearest.push_back(w);
  }
  std::string out;
  for (size_t k = 0; k < nearest.size(); ++k) {
    // Three words come out as "a, b or c".
    if (k > 0) out += k + 1 == nearest.size() ? " or " : ", ";
    out += nearest[k];
  }
  return out;
}

}  // namespace zulhost
