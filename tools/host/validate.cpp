#include "tools/host/validate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "tools/host/early_checks.h"
#include "tools/host/files.h"
#include "tools/host/options.h"
#include "tools/host/validate_groups.h"
#include "tools/host/validate_journal.h"
#include "tools/host/validate_process.h"

namespace zulhost {
namespace {

// The steps shown before a failure: enough to follow what led to it.
constexpr size_t kStepsShown = 12;
// Distinct contract and output findings shown; more are counted in the summary only.
constexpr size_t kContractShown = 20;

struct Finding {
  std::string what;
  std::string lastCall;            // the call in progress or made last
  std::vector<std::string> steps;  // the host actions before it, oldest first
  std::vector<std::string> log;    // a crash or hang: the last lines the process printed
};

// The plug-in as group 1 found it.
struct Identity {
  std::string name, id, type;
};

// The last `count` lines of a text file, without line ends.
std::vector<std::string> LastLines(const std::string& path, size_t count) {
  std::vector<std::string> lines;
  std::FILE* f = OpenFile(path, "rb");
  if (f == nullptr) return lines;
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text.append(buffer, n);
    if (text.size() > 65536) text.erase(0, text.size() - 65536);
  }
  std::fclose(f);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<long>(count));
  return lines;
}

struct GroupResult {
  int number = 0;
  std::string verdict = "passed";  // passed, failed, warnings
  std::string summary;
  std::vector<Finding> failures;
  std::vector<std::string> warnings;
  std::vector<std::string> facts;
  std::set<int> sources;  // the groups its findings were seen in
  double seconds = 0.0;
};

std::string LastSteps(const std::vector<std::string>& steps, std::vector<std::string>* out) {
  const size_t from = steps.size() > kStepsShown ? steps.size() - kStepsShown : 0;
  out->assign(steps.begin() + static_cast<long>(from), steps.end());
  return steps.empty() ? std::string() : steps.back();
}

// What makes two findings the same: their text without numbers (object names, pixel values).
std::string FindingKind(const std::string& text) {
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

// Reads a group's journal into its result; contract and output findings go to `contract`.
void ReadLines(const ChildRun& run, double timeout, const std::string& logPath, GroupResult* group,
               GroupResult* contract, std::map<std::string, int>* contractSeen,
               Identity* identity) {
  std::vector<std::string> steps;
  std::string openCall, lastCall, slowestCall;
  double slowestMs = 0.0;
  bool done = false;
  for (const JournalLine& line : run.lines) {
    switch (line.tag) {
      case 'S':
        steps.push_back(line.text);
        break;
      case 'B':
        // The call with its arguments, when the step that made it names them.
        openCall =
            !steps.empty() && steps.back().rfind(line.text, 0) == 0 ? steps.back() : line.text;
        lastCall = openCall;
        break;
      case 'E': {
        // "PROCESS_OPENGL 12.345": the slowest call shows how near the time-out the plug-in came.
        const double ms =
            std::atof(line.text.c_str() + std::min(line.text.size(), line.text.find(' ') + 1));
        if (ms > slowestMs) {
          slowestMs = ms;
          slowestCall = openCall;
        }
        openCall.clear();
        break;
      }
      case 'F': {
        group->sources.insert(group->number);
        Finding f;
        f.what = line.text;
        f.lastCall = lastCall;
        LastSteps(steps, &f.steps);
        group->failures.push_back(std::move(f));
        break;
      }
      case 'C':
      case 'O': {
        const std::string what = (line.tag == 'C' ? "host contract: " : "output: ") + line.text;
        // Each kind of finding once, with the group it was first seen in and what led to it.
        int& count = (*contractSeen)[FindingKind(what)];
        if (count++ == 0 && contract->failures.size() < kContractShown) {
          contract->sources.insert(group->number);
          Finding f;
          f.what = what + " (in group " + std::to_string(group->number) + ", " +
                   ValidateGroupName(group->number) + ")";
          f.lastCall = lastCall;
          LastSteps(steps, &f.steps);
          contract->failures.push_back(std::move(f));
        }
        break;
      }
      case 'W':
        group->warnings.push_back(line.text);
        break;
      case 'I':
        group->facts.push_back(line.text);
        break;
      case 'D':
        done = true;
        break;
      case 'N': {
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
    group->facts.insert(group->facts.begin(), ms + slowestCall);
  }
  group->sources.insert(group->number);  // warnings, or the failure below
  if (run.end == ChildRun::End::kExited && done) return;
  Finding f;
  const std::string call = !openCall.empty() ? openCall : lastCall;
  switch (run.end) {
    case ChildRun::End::kCrashed:
      f.what = "crashed: " + run.how + (openCall.empty() ? "" : " in " + openCall);
      break;
    case ChildRun::End::kHung:
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", timeout);
      f.what = "hung: " + (openCall.empty() ? std::string("the host's step") : openCall) +
               " gave no answer in " + seconds + " s";
      break;
    case ChildRun::End::kNotStarted:
      f.what = "the group's process did not start: " + run.how;
      break;
    case ChildRun::End::kExited:
      f.what = "the group's process ended early (exit code " + std::to_string(run.exitCode) + ")";
      break;
  }
  f.lastCall = call;
  LastSteps(steps, &f.steps);
  f.log = LastLines(logPath, 10);
  group->failures.push_back(std::move(f));
}

void Judge(GroupResult* g) {
  if (!g->failures.empty()) {
    g->verdict = "failed";
    g->summary = g->failures.front().what;
    if (g->failures.size() > 1) {
      g->summary += " (and " + std::to_string(g->failures.size() - 1) + " more)";
    }
  } else if (!g->warnings.empty()) {
    g->verdict = "warnings";
    g->summary = g->warnings.front();
  } else {
    g->verdict = "passed";
    g->summary = g->facts.empty() ? "" : g->facts.back();
  }
}

std::string JsonList(const std::vector<std::string>& items, const std::string& indent) {
  if (items.empty()) return "[]";
  std::string out = "[\n";
  for (size_t i = 0; i < items.size(); ++i) {
    out += indent + "  \"" + JsonEscape(items[i]) + "\"" + (i + 1 < items.size() ? ",\n" : "\n");
  }
  return out + indent + "]";
}

std::string Json(const ValidateOptions& o, const Identity& id, double timeout,
                 const std::vector<GroupResult>& groups, int code) {
  const ValidatePlan plan = PlanForLevel(o.level);
  std::string out = "{\n";
  out += "  \"tool\": \"" + JsonEscape(VersionText()) + "\",\n";
  out += "  \"plugin\": \"" + JsonEscape(o.plugin) + "\",\n";
  out += "  \"name\": \"" + JsonEscape(id.name) + "\",\n";
  out += "  \"id\": \"" + JsonEscape(id.id) + "\",\n";
  out += "  \"type\": \"" + JsonEscape(id.type) + "\",\n";
  out += "  \"level\": " + std::to_string(plan.level) + ",\n";
  out += "  \"seed\": " + std::to_string(o.seed) + ",\n";
  char t[32];
  std::snprintf(t, sizeof t, "%g", timeout);
  out += std::string("  \"call_timeout_seconds\": ") + t + ",\n";
  out += "  \"passed\": " + std::string(code == 0 ? "true" : "false") + ",\n";
  out += "  \"exit_code\": " + std::to_string(code) + ",\n";
  out += "  \"groups\": [\n";
  for (size_t i = 0; i < groups.size(); ++i) {
    const GroupResult& g = groups[i];
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", g.seconds);
    out += "    {\n";
    out += "      \"number\": " + std::to_string(g.number) + ",\n";
    out += "      \"name\": \"" + JsonEscape(ValidateGroupName(g.number)) + "\",\n";
    out += "      \"verdict\": \"" + g.verdict + "\",\n";
    out += "      \"summary\": \"" + JsonEscape(g.summary) + "\",\n";
    out += "      \"ran\": \"" + JsonEscape(DescribePlan(plan, g.number)) + "\",\n";
    out += std::string("      \"seconds\": ") + seconds + ",\n";
    out += "      \"facts\": " + JsonList(g.facts, "      ") + ",\n";
    out += "      \"warnings\": " + JsonList(g.warnings, "      ") + ",\n";
    out += "      \"failures\": [";
    for (size_t f = 0; f < g.failures.size(); ++f) {
      const Finding& x = g.failures[f];
      out += std::string(f == 0 ? "\n" : ",\n") + "        {\n";
      out += "          \"what\": \"" + JsonEscape(x.what) + "\",\n";
      out += "          \"last_call\": \"" + JsonEscape(x.lastCall) + "\",\n";
      out += "          \"steps\": " + JsonList(x.steps, "          ") + ",\n";
      out += "          \"log\": " + JsonList(x.log, "          ") + "\n";
      out += "        }";
    }
    out += g.failures.empty() ? "]\n" : "\n      ]\n";
    out += std::string("    }") + (i + 1 < groups.size() ? ",\n" : "\n");
  }
  out += "  ]\n}\n";
  return out;
}

std::string Quote(const std::string& s) {
  return s.find_first_of(" \"'") == std::string::npos ? s : "\"" + s + "\"";
}

void PrintReport(const ValidateOptions& o, const std::vector<GroupResult>& groups, double timeout) {
  const ValidatePlan plan = PlanForLevel(o.level);
  for (const GroupResult& g : groups) {
    std::printf("  %d %-21s %-8s %s\n", g.number, ValidateGroupName(g.number), g.verdict.c_str(),
                g.summary.c_str());
  }
  bool any = false;
  for (const GroupResult& g : groups) {
    if (g.failures.empty() && g.warnings.empty()) continue;
    if (!any) std::printf("\n");
    any = true;
    std::printf("group %d, %s (ran: %s)\n", g.number, ValidateGroupName(g.number),
                DescribePlan(plan, g.number).c_str());
    for (const Finding& f : g.failures) {
      std::printf("  FAIL %s\n", f.what.c_str());
      if (!f.lastCall.empty()) std::printf("    last call: %s\n", f.lastCall.c_str());
      if (!f.steps.empty()) {
        std::printf("    the calls before it, oldest first:\n");
        for (const std::string& s : f.steps) std::printf("      %s\n", s.c_str());
      }
      if (!f.log.empty()) {
        std::printf("    the last lines the group's process printed:\n");
        for (const std::string& s : f.log) std::printf("      %s\n", s.c_str());
      }
    }
    for (const std::string& w : g.warnings) std::printf("  warning: %s\n", w.c_str());
    // Contract findings come from the groups they were seen in: those run again with it.
    std::string again;
    for (int source : g.sources) again += " --group " + std::to_string(source);
    std::printf("  again: zulhost validate %s%s --level %d --seed %llu --call-timeout %g\n",
                Quote(o.plugin).c_str(), again.c_str(), plan.level,
                static_cast<unsigned long long>(o.seed), timeout);
  }
}

int RunChildGroup(const ValidateOptions& o) {
  Journal journal;
  if (!journal.Open(o.journal)) {
    std::fprintf(stderr, "zulhost: cannot write %s\n", o.journal.c_str());
    return 1;
  }
  EndProcessOnCrash();
  RunValidateGroup(o.childGroup, PlanForLevel(o.level), o.plugin, o.seed, &journal);
  return 0;
}

}  // namespace

std::string JsonEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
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

int RunValidate(const ValidateOptions& o) {
  if (o.childGroup != 0) return RunChildGroup(o);
  std::string reportError;
  if (!o.report.empty() &&
      !CheckOutputPath("--report", o.report, OutputUse::kReport, &reportError)) {
    std::fprintf(stderr, "zulhost: %s\n", reportError.c_str());
    return 1;
  }

  // The plug-in is never loaded in this process: whatever it does, the validator goes on.
  Identity id;
  const ValidatePlan plan = PlanForLevel(o.level);
  std::printf("zulhost validate: %s, level %d, seed %llu, call time-out %g s\n", o.plugin.c_str(),
              plan.level, static_cast<unsigned long long>(o.seed), o.callTimeout);
  std::fflush(stdout);

  const std::string folder = MakeTempFolder();
  const std::string self = SelfExecutable();
  std::vector<std::string> files;
  std::vector<GroupResult> results;
  GroupResult contract;
  contract.number = kContractGroup;
  std::map<std::string, int> contractSeen;
  std::vector<int> groups = o.groups;
  if (groups.empty()) {
    for (int g = 1; g <= kValidateGroups; ++g) groups.push_back(g);
  }
  // The contract group collects from every group run, its own included.
  const bool withContract = std::find(groups.begin(), groups.end(), kContractGroup) != groups.end();
  std::string renderer;
  for (int g : groups) {
    GroupResult r;
    r.number = g;
    const std::string journal = folder + "/group" + std::to_string(g) + ".journal";
    const std::string log = folder + "/group" + std::to_string(g) + ".log";
    files.push_back(journal);
    files.push_back(log);
    std::vector<std::string> args = {self,
                                     "validate",
                                     o.plugin,
                                     "--level",
                                     std::to_string(plan.level),
                                     "--seed",
                                     std::to_string(o.seed),
                                     "--child-group",
                                     std::to_string(g),
                                     "--journal",
                                     journal};
    ChildRun run;
    if (folder.empty() || self.empty()) {
      run.how = "no temporary folder or no path of zulhost itself";
    } else {
      run = RunChild(args, journal, log, o.callTimeout);
    }
    r.seconds = run.seconds;
    GroupResult* into = g == kContractGroup ? &contract : &r;
    ReadLines(run, o.callTimeout, log, into, &contract, &contractSeen, &id);
    for (auto it = into->facts.begin(); it != into->facts.end();) {
      if (it->rfind("renderer: ", 0) == 0) {
        renderer = it->substr(10);
        it = into->facts.erase(it);
      } else {
        ++it;
      }
    }
    if (g == kContractGroup) {
      contract.seconds = run.seconds;
    } else {
      results.push_back(std::move(r));
    }
    std::fprintf(stderr, "zulhost validate: group %d (%s) done in %.1f s\n", g,
                 ValidateGroupName(g), run.seconds);
  }
  RemoveTempFiles(folder, files);
  if (withContract || !contract.failures.empty()) {
    results.push_back(std::move(contract));
    std::sort(results.begin(), results.end(),
              [](const GroupResult& a, const GroupResult& b) { return a.number < b.number; });
  }
  const size_t distinct = contractSeen.size();
  for (GroupResult& g : results) {
    if (g.number == kContractGroup && distinct > g.failures.size()) {
      g.warnings.push_back(std::to_string(distinct - g.failures.size()) +
                           " more kinds of contract or output findings not shown");
    }
  }
  int code = 0;
  for (GroupResult& g : results) {
    Judge(&g);
    if (g.verdict == "failed") code = 1;
  }
  if (!id.name.empty()) {
    std::printf("plug-in: %s (%s), %s\n", id.name.c_str(), id.id.c_str(), id.type.c_str());
  }
  if (!renderer.empty()) std::printf("renderer: %s\n", renderer.c_str());
  PrintReport(o, results, o.callTimeout);
  int failed = 0;
  for (const GroupResult& g : results) failed += g.verdict == "failed" ? 1 : 0;
  std::printf("\n%s: %d of %zu groups failed\n", code == 0 ? "PASSED" : "FAILED", failed,
              results.size());
  if (!o.report.empty()) {
    std::FILE* f = OpenFile(o.report, "wb");
    const std::string json = Json(o, id, o.callTimeout, results, code);
    if (f == nullptr || std::fwrite(json.data(), 1, json.size(), f) != json.size()) {
      std::fprintf(stderr, "zulhost: cannot write %s\n", o.report.c_str());
      code = 1;
    }
    if (f != nullptr) std::fclose(f);
  }
  return code;
}

}  // namespace zulhost
