/*
 * Runs the validation groups against a plug-in and turns what they recorded into a terminal
 * report, an optional JSON report and an exit code. For each group RunValidate starts a child
 * zulhost, which comes back in through RunChildGroup, or runs the group in this process; either
 * way the outcome travels as journal lines. ReadLines folds those lines into one GroupResult per
 * group, and contract and output findings go to the contract group's result, whichever group saw
 * them. Once the runs are over, the results are judged, then folded across groups, then tallied,
 * and the printing and the JSON work from that final state.
 */
#include "tools/host/validate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "tools/host/early_checks.h"
#include "tools/host/environment.h"
#include "tools/host/files.h"
#include "tools/host/options.h"
#include "tools/host/validate_groups.h"
#include "tools/host/validate_journal.h"
#include "tools/host/validate_process.h"

namespace zulhost {
namespace {

// The steps shown before a failure: enough to follow what led to it.
constexpr size_t kStepsShown = 12;
// Distinct kinds of finding shown per check of the contract group (the host contract, the
// output); more are counted.
constexpr size_t kContractShown = 20;
// Distinct lines of the plug-in's log kept per group, and shown in the terminal report.
constexpr size_t kLogKept = 200;
constexpr size_t kLogPrinted = 12;

// The numeric order is used, not just the names: AddFinding compares severities with <, and Json
// indexes its three counters by the value. A new or moved value also needs the tables in Judge and
// the fall-through cases of SeverityName and PrintFinding brought in line.
enum class Severity { kFail, kEnvironment, kRobustness };  // most severe first
const char* SeverityName(Severity s) {
  return s == Severity::kFail ? "fail" : s == Severity::kEnvironment ? "environment" : "robustness";
}

// One problem, with the context that was current when its journal line was read. ReadLines creates
// it, AddFinding merges repeats within a group, and FoldAcrossGroups merges them between groups.
struct Finding {
  Severity severity = Severity::kFail;
  // Serves as the identity too: findings are compared by this text through FindingKind, so
  // rewording a message changes which findings merge.
  std::string what;
  std::string lastCall;                // the call in progress or made last
  std::vector<std::string> steps;      // the host actions before it, oldest first
  std::vector<std::string> log;        // a crash or hang: the last lines the process printed
  std::vector<std::string> pluginLog;  // what the plug-in logged during the last call
  std::set<int> groups;                // the groups it was seen in
  int times = 1;                       // how often it was seen
};

// The plug-in as group 1 found it.
struct Identity {
  // Taken from a journal's 'N' line; all three stay empty when no such line arrives, and the
  // report then leaves the plug-in line out.
  std::string name, id, type;
};

// The last `count` lines of a text file, without line ends.
std::vector<std::string> LastLines(const std::string& path, size_t count) {
  // A file that cannot be opened gives an empty list, as when a group ran in this process and no
  // log was made for it.
  std::vector<std::string> lines;
  std::FILE* f = OpenFile(path, "rb");
  if (f == nullptr) return lines;
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text.append(buffer, n);
    // Keeps just the last 64 KiB while reading, so a plug-in that prints without end cannot fill
    // memory. The cut can fall inside a line, so the oldest line kept may lack its beginning.
    if (text.size() > 65536) text.erase(0, text.size() - 65536);
  }
  std::fclose(f);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines are dropped before the count is applied, so `count` means lines with text.
    if (!line.empty()) lines.push_back(line);
    // For a last line without a line end, `end` is the text's size, so `start` lands one past it
    // and the loop stops.
    start = end + 1;
  }
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<long>(count));
  return lines;
}

// Gathers a group over all its repeats: ReadLines adds to it once per run, Judge sets the verdict
// and the summary, and FoldAcrossGroups may then move findings to an earlier group.
struct GroupResult {
  int number = 0;
  std::string verdict = "passed";  // passed, failed, environment, robustness, warnings
  std::string summary;
  std::vector<Finding> findings;
  std::vector<std::string> warnings;
  std::vector<std::string> facts;
  std::vector<std::pair<std::string, int>> pluginLog;  // distinct lines and how often each came
  // Becomes the --group options of the "again" command. For the contract group these include the
  // groups whose journals brought its findings, since running it alone would not bring those back.
  std::set<int> sources;                               // the groups its findings were seen in
  // 0 means none; group numbers start at 1.
  int reportedUnder = 0;  // its findings are reported under this group, seen there first
  double seconds = 0.0;
};

void LastSteps(const std::vector<std::string>& steps, std::vector<std::string>* out) {
  // With 20 steps and 12 shown, `from` is 8 and steps 8 to 19 are copied; with 12 or fewer all
  // are.
  const size_t from = steps.size() > kStepsShown ? steps.size() - kStepsShown : 0;
  out->assign(steps.begin() + static_cast<long>(from), steps.end());
}

// What makes two findings the same: their text without numbers (object names, pixel values).
std::string FindingKind(const std::string& text) {
  // Each run of digits becomes a single '#', and the text from " at pixel" on is dropped. "texture
  // 12 leaked" and "texture 7 leaked" both become "texture # leaked" and count as one kind, while
  // "1.25" becomes "#.#".
  std::string kind;
  for (char c : text.substr(0, text.find(" at pixel"))) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit)
      kind += c;
    else if (kind.empty() || kind.back() != '#')
      kind += '#';
  }
  return kind;
}

// Adds a finding, or counts it on the one of its kind already there (the more severe kept).
void AddFinding(std::vector<Finding>* findings, Finding f) {
  // Severity is not part of the kind: the same text seen once as robustness and once as fail ends
  // up as one finding, a fail.
  const std::string kind = FindingKind(f.what);
  for (Finding& e : *findings) {
    if (FindingKind(e.what) != kind) continue;
    e.groups.insert(f.groups.begin(), f.groups.end());
    // Added up before `f` can be moved into `e`, which would overwrite the old count. An entry
    // seen 2 times that meets one seen once ends at 3, whichever of the two is kept.
    const int times = e.times + f.times;
    if (f.severity < e.severity) {
      // By now this set holds the groups of both findings. It is copied out because the assignment
      // below replaces the whole entry with the newer one, steps and logs included.
      std::set<int> groups = e.groups;
      e = std::move(f);
      e.groups = groups;
    }
    e.times = times;
    return;
  }
  findings->push_back(std::move(f));
}

// Counts repeats of a line instead of storing them. Once kLogKept distinct lines are held, new
// ones are dropped, but the lines already held go on counting.
void AddLogLine(GroupResult* g, const std::string& line) {
  for (auto& e : g->pluginLog) {
    if (e.first == line) {
      ++e.second;
      return;
    }
  }
  if (g->pluginLog.size() < kLogKept) g->pluginLog.emplace_back(line, 1);
}

// Reads a group's journal into its result; contract and output findings go to `contract`.
// `first` is false on the repeats after the first run: facts come from the first run only.
void ReadLines(const ChildRun& run, double timeout, const std::string& logPath, bool first,
               GroupResult* group, GroupResult* contract, Identity* identity) {
  // The steps, calls and timing are local to one journal, so nothing from an earlier repeat can
  // show up as context for a finding of this one.
  std::vector<std::string> steps, callLog;
  std::string openCall, lastCall, slowestCall;
  double slowestMs = 0.0;
  bool done = false;
  bool stepSinceCall = false;  // a host step the journal saw no call of (INSTANTIATE_GL)
  std::vector<std::string> facts;
  // Captures by reference and so takes the context as it stands at the moment of the call. The
  // journal has to be walked in order, with each finding built when its line is reached.
  // `steps.back()` is valid here because stepSinceCall is set only after a step was pushed.
  auto finding = [&](Severity severity, const std::string& what) {
    Finding f;
    f.severity = severity;
    f.what = what;
    f.lastCall = stepSinceCall ? steps.back() : lastCall;
    f.groups.insert(group->number);
    f.pluginLog = callLog;
    LastSteps(steps, &f.steps);
    return f;
  };
  for (const JournalLine& line : run.lines) {
    switch (line.tag) {
      // A step is what the host is about to do. Until a 'B' line follows, it stands in for the
      // last call, so that a failure in a step without a call of its own still has a name.
      case 'S':
        steps.push_back(line.text);
        stepSinceCall = true;
        break;
      case 'B':
        // The call with its arguments, when the step that made it names them.
        openCall =
            !steps.empty() && steps.back().rfind(line.text, 0) == 0 ? steps.back() : line.text;
        // `lastCall` outlives the 'E' line, unlike `openCall`: findings about a finished call name
        // it, while a crash or hang looks first at the call that was still open. The log lines
        // restart here, so that they belong to one call.
        lastCall = openCall;
        callLog.clear();
        stepSinceCall = false;
        break;
      case 'E': {
        // "PROCESS_OPENGL 12.345": the slowest call shows how near the time-out the plug-in came.
        const double ms =
            std::atof(line.text.c_str() + std::min(line.text.size(), line.text.find(' ') + 1));
        // Without a space in the line, find() gives npos, adding 1 wraps to 0 and the number is
        // read from the start of the text. On a tie the earlier call stays the slowest.
        if (ms > slowestMs) {
          slowestMs = ms;
          slowestCall = openCall;
        }
        openCall.clear();
        break;
      }
      case 'L':
        AddLogLine(group, line.text);
        // Caps what one finding carries at 40 lines, so that a plug-in that logs in a loop does
        // not swamp the report; the group's own log counts the further lines all the same.
        if (callLog.size() < 40) callLog.push_back(line.text);
        break;
      case 'F':
      case 'R':
      case 'X':
        // The tag alone sets the severity: 'F' fail, 'R' robustness, 'X' environment.
        AddFinding(&group->findings, finding(line.tag == 'F'   ? Severity::kFail
                                             : line.tag == 'R' ? Severity::kRobustness
                                                               : Severity::kEnvironment,
                                             line.text));
        break;
      case 'C':
      case 'O':
      case 'c':
      case 'o': {
        // The letter picks the check, 'C' for the host contract and 'O' for the output; lower case
        // marks the same check as robustness instead of fail.
        const bool c = line.tag == 'C' || line.tag == 'c';
        const bool robust = line.tag == 'c' || line.tag == 'o';
        Finding f = finding(robust ? Severity::kRobustness : Severity::kFail,
                            (c ? "host contract: " : "output: ") + line.text);
        // An output is checked after the frame's last call: the frame is what made it.
        for (auto s = steps.rbegin(); !c && s != steps.rend(); ++s) {
          // Walks back from the newest step to the latest PROCESS_OPENGL one; if there is none,
          // the last call set by finding() stays.
          if (s->rfind("PROCESS_OPENGL", 0) == 0) {
            f.lastCall = *s;
            break;
          }
        }
        // The finding lands in the contract group, but its `groups` names the group whose journal
        // it came from, which PrintFinding shows as "seen in group".
        AddFinding(&contract->findings, std::move(f));
        contract->sources.insert(group->number);
        break;
      }
      case 'W':
        if (std::find(group->warnings.begin(), group->warnings.end(), line.text) ==
            group->warnings.end()) {
          group->warnings.push_back(line.text);
        }
        break;
      case 'I':
        // Held back until the journal is read, because just the first run's facts are kept.
        facts.push_back(line.text);
        break;
      case 'D':
        done = true;
        break;
      case 'N': {
        // The line is name, id and type with tabs between. The first and the last tab are used, so
        // a further tab would stay inside the id; with fewer than two tabs the line is ignored.
        const size_t a = line.text.find('\t'), b = line.text.rfind('\t');
        if (a != std::string::npos && b > a) {
          *identity = {line.text.substr(0, a), line.text.substr(a + 1, b - a - 1),
                       line.text.substr(b + 1)};
        }
        break;
      }
      default:
        break;
    }
  }
  if (!slowestCall.empty()) {
    char ms[48];
    std::snprintf(ms, sizeof ms, "slowest call %.0f ms: ", slowestMs);
    // Goes to the front because Judge takes the last fact as a passed group's summary, and the
    // timing should not push that out.
    facts.insert(facts.begin(), ms + slowestCall);
  }
  if (first) group->facts.insert(group->facts.end(), facts.begin(), facts.end());
  group->sources.insert(group->number);  // warnings, or the failure below
  // Both conditions count. A process that exits without its 'D' line stopped before the group was
  // through, and one that crashes after it, while shutting down for instance, still gets a finding
  // below.
  if (run.end == ChildRun::End::kExited && done) return;
  Severity severity = Severity::kFail;
  // With no call open, a step made since the last call is the best guess at where the process
  // stopped.
  if (openCall.empty() && stepSinceCall) openCall = steps.back();
  std::string what;
  switch (run.end) {
    case ChildRun::End::kCrashed:
      what = "crashed: " + run.how + (openCall.empty() ? "" : " in " + openCall);
      break;
    case ChildRun::End::kHung: {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", timeout);
      what = "hung: " + (openCall.empty() ? std::string("the host's step") : openCall) +
             " gave no answer in " + seconds + " s";
      break;
    }
    case ChildRun::End::kNotStarted:
      // The plug-in never got to run, so this counts against the machine and not as a failed
      // group.
      severity = Severity::kEnvironment;
      what = "the group's process did not start: " + run.how;
      break;
    case ChildRun::End::kExited:
      what = "the group's process ended early (exit code " + std::to_string(run.exitCode) + ")";
      break;
  }
  Finding f = finding(severity, what);
  // Overrides what finding() chose: the call still open is the one the process stopped in, even if
  // a later step was noted.
  if (!openCall.empty()) f.lastCall = openCall;
  // Read now because RunValidate deletes the temporary files once all groups are done.
  f.log = LastLines(logPath, 10);
  AddFinding(&group->findings, std::move(f));
}

int Count(const GroupResult& g, Severity s) {
  int n = 0;
  for (const Finding& f : g.findings) n += f.severity == s ? 1 : 0;
  return n;
}

// Gives the group the verdict of its most severe finding, with the first finding of that severity
// as the summary. One fail and two robustness findings give "failed" and "... (and 2 more)", as
// the rest are counted whatever their severity. Warnings matter only when there are no findings.
void Judge(GroupResult* g) {
  const Severity order[] = {Severity::kFail, Severity::kEnvironment, Severity::kRobustness};
  const char* verdicts[] = {"failed", "environment", "robustness"};
  for (int k = 0; k < 3; ++k) {
    const int n = Count(*g, order[k]);
    if (n == 0) continue;
    g->verdict = verdicts[k];
    for (const Finding& f : g->findings) {
      if (f.severity == order[k]) {
        g->summary = f.what;
        break;
      }
    }
    if (g->findings.size() > 1) {
      g->summary += " (and " + std::to_string(g->findings.size() - 1) + " more)";
    }
    return;
  }
  // Holds only when "skipped" is the sole fact: a slowest-call entry or any other fact means that
  // something did run.
  if (g->facts.size() == 1 && g->facts[0] == "skipped" && g->warnings.empty()) {
    g->verdict = "skipped";
    g->summary = "every check of the group left out (--skip)";
  } else if (!g->warnings.empty()) {
    g->verdict = "warnings";
    g->summary = g->warnings.front();
  } else {
    g->verdict = "passed";
    g->summary = g->facts.empty() ? "" : g->facts.back();
  }
}

// One root cause seen in several groups (a crash in INITIALISE_V2 in every one) is reported
// once, under the first group that saw it, with the groups it came from; the others keep
// their verdict and say where it is reported.
void FoldAcrossGroups(std::vector<GroupResult>* groups) {
  // The results come in order of group number, so a finding stays with the lowest-numbered group
  // that has it, even if a random order ran another one first.
  for (size_t i = 0; i < groups->size(); ++i) {
    GroupResult& g = (*groups)[i];
    for (auto f = g.findings.begin(); f != g.findings.end();) {
      bool folded = false;
      for (size_t k = 0; k < i && !folded; ++k) {
        GroupResult& earlier = (*groups)[k];
        for (Finding& e : earlier.findings) {
          // Stricter than AddFinding: the severity has to match as well, so a robustness finding
          // never disappears into a fail of another group, nor the reverse.
          if (FindingKind(e.what) != FindingKind(f->what) || e.severity != f->severity) continue;
          e.groups.insert(f->groups.begin(), f->groups.end());
          e.times += f->times;
          // The "again" command of the earlier group then runs this group too, where the finding
          // was also seen.
          earlier.sources.insert(g.number);
          // The first fold decides; later ones may go to other groups without changing it.
          if (g.reportedUnder == 0) g.reportedUnder = earlier.number;
          folded = true;
          break;
        }
      }
      // erase() returns the element that follows, so the iterator moves on by one either way. Only
      // this group's list shrinks, never the earlier list being searched.
      f = folded ? g.findings.erase(f) : f + 1;
    }
  }
}

std::string GroupList(const std::set<int>& groups) {
  std::string out;
  for (int g : groups) out += (out.empty() ? "" : ", ") + std::to_string(g);
  return out;
}

// `indent` is that of the line the list starts on: the items go two spaces deeper, and the closing
// bracket lines up with it.
std::string JsonList(const std::vector<std::string>& items, const std::string& indent) {
  if (items.empty()) return "[]";
  std::string out = "[\n";
  for (size_t i = 0; i < items.size(); ++i) {
    out += indent + "  \"" + JsonEscape(items[i]) + "\"" + (i + 1 < items.size() ? ",\n" : "\n");
  }
  return out + indent + "]";
}

// A line that came three times reads "text (3 times)"; one that came once is left as it is.
std::vector<std::string> LogLines(const GroupResult& g) {
  std::vector<std::string> lines;
  for (const auto& e : g.pluginLog) {
    lines.push_back(e.second > 1 ? e.first + " (" + std::to_string(e.second) + " times)" : e.first);
  }
  return lines;
}

struct Totals {
  int failed = 0, environment = 0, robustness = 0;  // groups
  int robustnessFindings = 0;
  std::string environmentSentence;
};

// Groups are counted by verdict and robustness findings one by one. After folding, a crash shared
// by three groups still counts as three failed groups, whereas a shared robustness finding counts
// once.
Totals Tally(const std::vector<GroupResult>& groups) {
  Totals t;
  for (const GroupResult& g : groups) {
    t.failed += g.verdict == "failed" ? 1 : 0;
    t.environment += g.verdict == "environment" ? 1 : 0;
    t.robustness += g.verdict == "robustness" ? 1 : 0;
    t.robustnessFindings += Count(g, Severity::kRobustness);
    for (const Finding& f : g.findings) {
      if (f.severity == Severity::kEnvironment && t.environmentSentence.empty()) {
        t.environmentSentence = f.what;
      }
    }
  }
  return t;
}

std::string Json(const ValidateOptions& o, const Identity& id, const std::vector<int>& order,
                 const std::vector<GroupResult>& groups, int code) {
  // Worked out again from the options, so that the level and the checks described are those of the
  // plan the groups ran with.
  const ValidatePlan plan = PlanForLevel(o.level, o.skip);
  std::string out = "{\n";
  out += "  \"tool\": \"" + JsonEscape(VersionText()) + "\",\n";
  out += "  \"plugin\": \"" + JsonEscape(o.plugin) + "\",\n";
  out += "  \"name\": \"" + JsonEscape(id.name) + "\",\n";
  out += "  \"id\": \"" + JsonEscape(id.id) + "\",\n";
  out += "  \"type\": \"" + JsonEscape(id.type) + "\",\n";
  out += "  \"level\": " + std::to_string(plan.level) + ",\n";
  out += "  \"seed\": " + std::to_string(o.seed) + ",\n";
  out += "  \"repeat\": " + std::to_string(o.repeat) + ",\n";
  std::string orderText;
  for (size_t i = 0; i < order.size(); ++i) {
    orderText += (i == 0 ? "" : ", ") + std::to_string(order[i]);
  }
  out += "  \"order\": [" + orderText + "],\n";
  out += "  \"skipped\": " + JsonList(o.skip, "  ") + ",\n";
  out += std::string("  \"in_process\": ") + (o.inProcess ? "true" : "false") + ",\n";
  out += std::string("  \"strict_robustness\": ") + (o.strictRobustness ? "true" : "false") + ",\n";
  char t[32];
  std::snprintf(t, sizeof t, "%g", o.callTimeout);
  out += std::string("  \"call_timeout_seconds\": ") + t + ",\n";
  out += "  \"passed\": " + std::string(code == 0 ? "true" : "false") + ",\n";
  out += "  \"exit_code\": " + std::to_string(code) + ",\n";
  int counts[3] = {0, 0, 0};
  for (const GroupResult& g : groups) {
    // Relies on the enum's values 0, 1 and 2 matching the order fail, environment, robustness in
    // which the counters are written below.
    for (const Finding& f : g.findings) ++counts[static_cast<int>(f.severity)];
  }
  out += "  \"findings\": {\"fail\": " + std::to_string(counts[0]) +
         ", \"environment\": " + std::to_string(counts[1]) +
         ", \"robustness\": " + std::to_string(counts[2]) + "},\n";
  out += "  \"groups\": [\n";
  for (size_t i = 0; i < groups.size(); ++i) {
    const GroupResult& g = groups[i];
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", g.seconds);
    out += "    {\n";
    out += "      \"number\": " + std::to_string(g.number) + ",\n";
    out += "      \"name\": \"" + JsonEscape(ValidateGroupName(g.number)) + "\",\n";
    // Not escaped, unlike the texts around it: the verdicts are fixed words set in this code.
    out += "      \"verdict\": \"" + g.verdict + "\",\n";
    out += "      \"summary\": \"" + JsonEscape(g.summary) + "\",\n";
    out += "      \"reported_under\": " + std::to_string(g.reportedUnder) + ",\n";
    out += "      \"ran\": \"" + JsonEscape(DescribePlan(plan, g.number)) + "\",\n";
    out += std::string("      \"seconds\": ") + seconds + ",\n";
    out += "      \"facts\": " + JsonList(g.facts, "      ") + ",\n";
    out += "      \"warnings\": " + JsonList(g.warnings, "      ") + ",\n";
    out += "      \"plugin_log\": " + JsonList(LogLines(g), "      ") + ",\n";
    out += "      \"failures\": [";
    for (size_t k = 0; k < g.findings.size(); ++k) {
      const Finding& x = g.findings[k];
      std::string groupsText;
      for (int n : x.groups) groupsText += (groupsText.empty() ? "" : ", ") + std::to_string(n);
      out += std::string(k == 0 ? "\n" : ",\n") + "        {\n";
      out += "          \"class\": \"" + std::string(SeverityName(x.severity)) + "\",\n";
      out += "          \"what\": \"" + JsonEscape(x.what) + "\",\n";
      out += "          \"groups\": [" + groupsText + "],\n";
      out += "          \"times\": " + std::to_string(x.times) + ",\n";
      out += "          \"last_call\": \"" + JsonEscape(x.lastCall) + "\",\n";
      out += "          \"steps\": " + JsonList(x.steps, "          ") + ",\n";
      out += "          \"plugin_log\": " + JsonList(x.pluginLog, "          ") + ",\n";
      out += "          \"log\": " + JsonList(x.log, "          ") + "\n";
      out += "        }";
    }
    out += g.findings.empty() ? "]\n" : "\n      ]\n";
    out += std::string("    }") + (i + 1 < groups.size() ? ",\n" : "\n");
  }
  out += "  ]\n}\n";
  return out;
}

std::string Quote(const std::string& s) {
  return s.find_first_of(" \"'") == std::string::npos ? s : "\"" + s + "\"";
}

void PrintFinding(const Finding& f, int group) {
  const char* label = f.severity == Severity::kFail          ? "FAIL"
                      : f.severity == Severity::kEnvironment ? "ENVIRONMENT"
                                                             : "ROBUSTNESS";
  std::printf("  %s %s\n", label, f.what.c_str());
  // Skipped when the finding was seen just in the group it is printed under. A contract finding
  // from group 3 does print "seen in group 3", as the heading names another group.
  if (f.groups.size() > 1 || (!f.groups.empty() && *f.groups.begin() != group)) {
    std::printf("    seen in group%s %s", f.groups.size() > 1 ? "s" : "",
                GroupList(f.groups).c_str());
    // Shown only when some group saw it more than once: three groups and 3 times prints no count,
    // three groups and 5 times prints "(5 times)".
    if (f.times > static_cast<int>(f.groups.size())) std::printf(" (%d times)", f.times);
    std::printf("\n");
  } else if (f.times > 1) {
    std::printf("    seen %d times\n", f.times);
  }
  // The machine is the cause here, so the plug-in's calls and logs would explain nothing.
  if (f.severity == Severity::kEnvironment) return;
  if (!f.lastCall.empty()) std::printf("    last call: %s\n", f.lastCall.c_str());
  if (!f.pluginLog.empty()) {
    std::printf("    the plug-in's log during that call:\n");
    for (const std::string& s : f.pluginLog) std::printf("      %s\n", s.c_str());
  }
  if (!f.steps.empty()) {
    std::printf("    the calls before it, oldest first:\n");
    for (const std::string& s : f.steps) std::printf("      %s\n", s.c_str());
  }
  if (!f.log.empty()) {
    std::printf("    the last lines the group's process printed:\n");
    for (const std::string& s : f.log) std::printf("      %s\n", s.c_str());
  }
}

// The options that make a run again as it was, after the groups.
std::string AgainOptions(const ValidateOptions& o, int level) {
  std::string out = " --level " + std::to_string(level) + " --seed " + std::to_string(o.seed);
  char t[32];
  std::snprintf(t, sizeof t, " --call-timeout %g", o.callTimeout);
  out += t;
  for (const std::string& s : o.skip) out += " --skip " + s;
  if (o.strictRobustness) out += " --strict-robustness";
  if (o.inProcess) out += " --in-process";
  return out;
}

void PrintReport(const ValidateOptions& o, const std::vector<GroupResult>& groups) {
  const ValidatePlan plan = PlanForLevel(o.level, o.skip);
  for (const GroupResult& g : groups) {
    // One line a group: a long summary is cut, its finding is shown whole below.
    constexpr size_t kSummaryShown = 100;
    std::string summary = g.summary;
    // A summary of 140 characters becomes its first 97 and "...", which makes 100. The "reported
    // under" note is put in front afterwards, so it is never cut.
    if (summary.size() > kSummaryShown) summary = summary.substr(0, kSummaryShown - 3) + "...";
    if (g.reportedUnder != 0 && g.findings.empty()) {
      summary = "(reported under group " + std::to_string(g.reportedUnder) + ") " + summary;
    }
    std::printf("  %d %-21s %-11s %s\n", g.number, ValidateGroupName(g.number), g.verdict.c_str(),
                summary.c_str());
  }
  bool any = false;
  for (const GroupResult& g : groups) {
    if (g.findings.empty() && g.warnings.empty() && g.pluginLog.empty()) continue;
    if (!any) std::printf("\n");
    any = true;
    std::printf("group %d, %s (ran: %s)\n", g.number, ValidateGroupName(g.number),
                DescribePlan(plan, g.number).c_str());
    for (const Finding& f : g.findings) PrintFinding(f, g.number);
    for (const std::string& w : g.warnings) std::printf("  warning: %s\n", w.c_str());
    if (!g.pluginLog.empty()) {
      const std::vector<std::string> lines = LogLines(g);
      std::printf("  the plug-in's log (%zu distinct lines%s):\n", lines.size(),
                  lines.size() > kLogPrinted ? ", the first shown; all in the JSON report" : "");
      for (size_t i = 0; i < lines.size() && i < kLogPrinted; ++i) {
        std::printf("    %s\n", lines[i].c_str());
      }
    }
    bool environmentOnly = true;
    for (const Finding& f : g.findings) {
      environmentOnly = environmentOnly && f.severity == Severity::kEnvironment;
    }
    // With findings, the command appears unless all of them are about the environment, where
    // running again on the same machine says no more about the plug-in. Without findings it takes
    // a warning; a group listed for its log alone gets none.
    if (!g.findings.empty() ? !environmentOnly : !g.warnings.empty()) {
      // Findings from other groups come back when those groups run again with it.
      std::string again;
      for (int source : g.sources) again += " --group " + std::to_string(source);
      std::printf("  again: zulhost validate %s%s%s\n", Quote(o.plugin).c_str(), again.c_str(),
                  AgainOptions(o, plan.level).c_str());
    }
  }
}

void PrintList() {
  std::printf("%-24s %-5s %-5s %s\n", "check", "group", "level", "what it runs");
  for (const ValidateCheck& c : ValidateChecks()) {
    std::printf("%-24s %-5d %-5d %s\n", c.name, c.group, c.level, c.what);
  }
  std::printf(
      "\n--skip NAME leaves a check out (NAME before the dot: all of that group's checks); "
      "a check runs at its level and above.\n");
}

// The child's side of a group. Its exit code does not carry the verdict: findings reach the parent
// through the journal, and 0 says only that the group ran to its end. The journal is opened before
// the plug-in is touched, so that whatever happens later has somewhere to be recorded.
int RunChildGroup(const ValidateOptions& o) {
  Journal journal;
  if (!journal.Open(o.journal)) {
    std::fprintf(stderr, "zulhost: cannot write %s\n", o.journal.c_str());
    return 1;
  }
  EndProcessOnCrash();
  RunValidateGroup(o.childGroup, PlanForLevel(o.level, o.skip), o.plugin, o.seed, &journal);
  return 0;
}

// A group in this process: its journal written and read back as a child's would be.
ChildRun RunInProcess(const ValidateOptions& o, int group, const std::string& journalPath) {
  ChildRun run;
  // No time-out applies here, as the group runs on this very thread: a plug-in that hangs or
  // crashes takes the validator with it.
  const auto start = std::chrono::steady_clock::now();
  {
    // Lives in a scope of its own so that it is destroyed before the file is read back below.
    Journal journal;
    if (!journal.Open(journalPath)) {
      run.how = "cannot write " + journalPath;
      return run;
    }
    RunValidateGroup(group, PlanForLevel(o.level, o.skip), o.plugin, o.seed, &journal);
  }
  size_t offset = 0;
  ReadJournal(journalPath, &offset, &run.lines);
  // Having got this far, the run counts as an ordinary exit, and ReadLines then decides by the 'D'
  // line whether the group was completed.
  run.end = ChildRun::End::kExited;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

std::vector<std::string> ChildArguments(const ValidateOptions& o, const std::string& self,
                                        int group, const std::string& journal) {
  // Passes on what RunChildGroup uses. The call time-out stays with the parent, which enforces it
  // through RunChild, and --strict-robustness only affects the parent's exit code. An option that
  // changes how a group runs has to be added here, or the child falls back to its default.
  std::vector<std::string> args = {self,
                                   "validate",
                                   o.plugin,
                                   "--level",
                                   std::to_string(o.level),
                                   "--seed",
                                   std::to_string(o.seed),
                                   "--child-group",
                                   std::to_string(group),
                                   "--journal",
                                   journal};
  for (const std::string& s : o.skip) {
    args.push_back("--skip");
    args.push_back(s);
  }
  return args;
}

}  // namespace

std::string JsonEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the < 0x20 test and be
    // escaped one by one; as unsigned they go through unchanged, which keeps UTF-8 text whole.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// Tries the library by running group 1 at level 1 in a child process and returns a sentence when
// that process crashed, hung or ended early. An empty string means no objection, which includes
// the cases where no child could be started. Findings in the journal are not looked at, so this
// says whether the plug-in can be loaded and called, not whether it passes.
std::string ProbeLibraryInChild(const std::string& plugin, double timeoutSeconds) {
  const std::string folder = MakeTempFolder();
  const std::string self = SelfExecutable();
  if (folder.empty() || self.empty()) return "";  // no way to isolate it: the caller goes on
  const std::string journal = folder + "/probe.journal", log = folder + "/probe.log";
  ValidateOptions o;
  o.plugin = plugin;
  o.level = 1;
  const ChildRun run = RunChild(ChildArguments(o, self, 1, journal), journal, log, timeoutSeconds);
  RemoveTempFiles(folder, {journal, log});
  std::string openCall;
  bool done = false;
  for (const JournalLine& line : run.lines) {
    if (line.tag == 'B') openCall = line.text;
    // Cleared at the end of each call, so what remains after the loop is the call that never
    // returned.
    if (line.tag == 'E') openCall.clear();
    if (line.tag == 'D') done = true;
  }
  const std::string where = openCall.empty() ? "while the library loaded" : "in " + openCall;
  switch (run.end) {
    case ChildRun::End::kCrashed:
      return "the plug-in crashed (" + (run.name.empty() ? run.how : run.name) + ") " + where;
    case ChildRun::End::kHung: {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", timeoutSeconds);
      return "the plug-in hung " + where + " (no answer in " + seconds + " s)";
    }
    case ChildRun::End::kExited:
      // An exit without the 'D' line means that the process was ended before the group finished,
      // by an exit() inside the plug-in for example.
      if (done) return "";
      return "the plug-in ended the process (exit code " + std::to_string(run.exitCode) + ") " +
             where;
    case ChildRun::End::kNotStarted:
      return "";
  }
  return "";
}

int RunValidate(const ValidateOptions& o) {
  if (o.list) {
    PrintList();
    return 0;
  }
  // A child process turns off here, before the report path is checked or anything is printed.
  if (o.childGroup != 0) return RunChildGroup(o);
  std::string reportError;
  // Checked before any group runs, so that a mistyped path does not cost a whole validation.
  if (!o.report.empty() &&
      !CheckOutputPath("--report", o.report, OutputUse::kReport, &reportError)) {
    std::fprintf(stderr, "zulhost: %s\n", reportError.c_str());
    return 1;
  }

  // The plug-in is never loaded in this process (unless --in-process): whatever it does, the
  // validator goes on.
  Identity id;
  const ValidatePlan plan = PlanForLevel(o.level, o.skip);
  std::printf("zulhost validate: %s, level %d, seed %llu, call time-out %g s%s%s\n",
              o.plugin.c_str(), plan.level, static_cast<unsigned long long>(o.seed), o.callTimeout,
              o.inProcess ? ", in process" : "",
              o.repeat > 1 ? (", " + std::to_string(o.repeat) + " runs").c_str() : "");
  // Progress goes to stderr while the groups run; without the flush, a redirected stdout could
  // show this heading only much later.
  std::fflush(stdout);

  const std::string folder = MakeTempFolder();
  const std::string self = SelfExecutable();
  std::vector<std::string> files;
  std::map<int, GroupResult> byNumber;
  std::vector<int> groups = o.groups;
  if (groups.empty()) {
    for (int g = 1; g <= kValidateGroups; ++g) groups.push_back(g);
  }
  // The contract group collects from every group run, its own included.
  const bool withContract = std::find(groups.begin(), groups.end(), kContractGroup) != groups.end();
  // References into a std::map stay valid while entries are added, so this one can be held across
  // the runs. When the contract group itself runs, `r` below is this same object. The entry exists
  // even if the group was not asked for, and is dropped further down if it stayed without
  // findings.
  GroupResult& contract = byNumber[kContractGroup];
  contract.number = kContractGroup;
  std::string renderer;
  // One generator serves all the runs: each repeat gets a new order, and the same seed brings back
  // the same sequence of orders.
  std::mt19937_64 shuffle(o.seed);
  std::vector<int> firstOrder;
  for (int run = 0; run < std::max(1, o.repeat); ++run) {
    std::vector<int> order = groups;
    if (o.randomOrder) std::shuffle(order.begin(), order.end(), shuffle);
    if (run == 0) firstOrder = order;
    if (o.randomOrder || o.repeat > 1) {
      std::string text;
      for (int g : order) text += " " + std::to_string(g);
      std::fprintf(stderr, "zulhost validate: run %d of %d, groups in the order%s\n", run + 1,
                   std::max(1, o.repeat), text.c_str());
    }
    for (int g : order) {
      GroupResult& r = byNumber[g];
      r.number = g;
      // Named by group and run, "group3-run2" for instance, so a repeat never reads the journal of
      // the run before it.
      const std::string base =
          folder + "/group" + std::to_string(g) + "-run" + std::to_string(run + 1);
      const std::string journal = base + ".journal", log = base + ".log";
      files.push_back(journal);
      ChildRun child;
      if (folder.empty() || self.empty()) {
        child.how = "no temporary folder or no path of zulhost itself";
      } else if (o.inProcess) {
        child = RunInProcess(o, g, journal);
      } else {
        files.push_back(log);
        child = RunChild(ChildArguments(o, self, g, journal), journal, log, o.callTimeout);
      }
      // Summed over the repeats, so the reported time is the group's total.
      r.seconds += child.seconds;
      ReadLines(child, o.callTimeout, log, run == 0, &r, &contract, &id);
      for (auto it = r.facts.begin(); it != r.facts.end();) {
        if (it->rfind("renderer: ", 0) == 0) {
          // 10 is the length of "renderer: ". The fact is taken out of the group and printed once
          // for the whole run, which also keeps it from becoming a passed group's summary.
          renderer = it->substr(10);
          it = r.facts.erase(it);
        } else {
          ++it;
        }
      }
      std::fprintf(stderr, "zulhost validate: group %d (%s) done in %.1f s\n", g,
                   ValidateGroupName(g), child.seconds);
    }
  }
  RemoveTempFiles(folder, files);
  std::vector<GroupResult> results;
  for (auto& entry : byNumber) {
    if (entry.first == kContractGroup && !withContract && contract.findings.empty()) continue;
    // Moves the results out in order of group number, which FoldAcrossGroups depends on.
    // `contract` points into this map, so from here on its contents are to be found in `results`.
    results.push_back(std::move(entry.second));
  }
  // Each check of the contract group shows a budget of kinds of its own; the rest are counted.
  for (GroupResult& g : results) {
    if (g.number != kContractGroup) continue;
    std::map<std::string, size_t> shown;
    size_t hidden = 0;
    std::vector<Finding> kept;
    for (Finding& f : g.findings) {
      // The text before the first colon names the check, so "host contract" and "output" each have
      // their own budget, and a flood of one does not hide the other.
      const std::string check = f.what.substr(0, f.what.find(':'));
      // The old count is compared, so 0 to 19 are kept and the 21st kind is the first one hidden.
      // With 23 kinds of output finding, 20 are shown and 3 counted.
      if (shown[check]++ < kContractShown) {
        kept.push_back(std::move(f));
      } else {
        ++hidden;
      }
    }
    g.findings = std::move(kept);
    if (hidden > 0) {
      // Does not soften the verdict: something was kept whenever something is hidden, and findings
      // outrank warnings in Judge.
      g.warnings.push_back(std::to_string(hidden) +
                           " more kinds of contract or output findings not shown");
    }
  }
  // Has to come before the folding, which can leave a group without findings; judged afterwards,
  // such a group would pass although it saw the same crash as an earlier one.
  for (GroupResult& g : results) Judge(&g);
  FoldAcrossGroups(&results);
  const Totals totals = Tally(results);
  int code = 0;
  // A failure outranks an environment problem: with one group failed and another unable to run,
  // the code is 1. Robustness findings count only under --strict-robustness.
  if (totals.failed > 0 || (o.strictRobustness && totals.robustnessFindings > 0)) {
    code = 1;
  } else if (totals.environment > 0) {
    code = kExitEnvironment;
  }
  if (!id.name.empty()) {
    std::printf("plug-in: %s (%s), %s\n", id.name.c_str(), id.id.c_str(), id.type.c_str());
  }
  if (!renderer.empty()) std::printf("renderer: %s\n", renderer.c_str());
  if (o.randomOrder) {
    std::string text;
    for (int g : firstOrder) text += " " + std::to_string(g);
    std::printf("order:%s (--random-order --seed %llu)\n", text.c_str(),
                static_cast<unsigned long long>(o.seed));
  }
  PrintReport(o, results);
  std::string robustness;
  if (totals.robustnessFindings > 0) {
    robustness = "; " + std::to_string(totals.robustnessFindings) +
                 " robustness finding(s), after values or host behaviour outside the FFGL rules" +
                 (o.strictRobustness ? " (failing: --strict-robustness)"
                                     : " (not failing without --strict-robustness)");
  }
  // Only --strict-robustness can lead here, and the sentence says so, since "0 groups failed"
  // under FAILED would otherwise look like a contradiction.
  if (code == 1 && totals.failed == 0) {
    std::printf("\nFAILED: 0 of %zu groups failed, and --strict-robustness fails the %d robustness "
                "finding(s)\n",
                results.size(), totals.robustnessFindings);
  } else if (code == 1) {
    std::printf("\nFAILED: %d of %zu groups failed%s\n", totals.failed, results.size(),
                robustness.c_str());
  } else if (code == kExitEnvironment) {
    std::printf("\nNOT RUN: %d of %zu groups could not run on this machine: %s\n",
                totals.environment, results.size(), totals.environmentSentence.c_str());
  } else {
    std::printf("\nPASSED: 0 of %zu groups failed%s\n", results.size(), robustness.c_str());
  }
  if (!o.report.empty()) {
    std::FILE* f = OpenFile(o.report, "wb");
    // Built before the write is tried, so the exit code inside is that of the validation.
    const std::string json = Json(o, id, firstOrder, results, code);
    if (f == nullptr || std::fwrite(json.data(), 1, json.size(), f) != json.size()) {
      std::fprintf(stderr, "zulhost: cannot write %s\n", o.report.c_str());
      // A report that could not be written makes the run fail even when every group passed, so a
      // script waiting for the file notices.
      code = 1;
    }
    if (f != nullptr) std::fclose(f);
  }
  return code;
}

}  // namespace zulhost
