// The record a validation group leaves behind as it runs, one line per event, flushed at once so
// that it survives the group's process crashing or being killed for a hang. The group's process
// writes it (Journal); the validator reads it back (ReadJournal) while the process runs and after.
//
// Lines: a tag, a space, the text.
//   S  a step: one host action with its arguments ("SET_PARAMETER 2 (Rings) = 15")
//   B  a plugMain call begins (its code name);  E  it returned, with its milliseconds
//   F  a failure of the group's own checks      W  a warning
//   C  a host contract failure                  O  an output failure (not finite, not
//                                                  premultiplied)
//   c, o  the same while the host breaks the FFGL rules (BreakingRules): robustness, not failure
//   R  a robustness finding of the group's own checks (what followed a value or a host
//      behaviour outside the FFGL rules)
//   X  an environment problem (no GL context, no display): the machine's, not the plug-in's
//   L  a line the plug-in sent to the host's log callback
//   I  a fact for the report ("API 2.1, effect")
//   N  the plug-in's name, ID and type, tab-separated
//   D  the group ran to its end
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/host/contract.h"
#include "tools/host/plugin_library.h"

namespace zulhost {

class Journal : public CallObserver {
 public:
  Journal() = default;
  ~Journal() override;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  bool Open(const std::string& path);

  void Step(const std::string& text) { Write('S', text); }
  void Fail(const std::string& text) { Write('F', text); }
  void Warn(const std::string& text) { Write('W', text); }
  void Info(const std::string& text) { Write('I', text); }
  void Identity(const std::string& name, const std::string& id, const std::string& type) {
    Write('N', name + '\t' + id + '\t' + type);
  }
  void Output(const std::string& text) { Write(breakingRules_ ? 'o' : 'O', text); }
  void Contract(const std::string& text) { Write(breakingRules_ ? 'c' : 'C', text); }
  void Robustness(const std::string& text) { Write('R', text); }
  void Environment(const std::string& text) { Write('X', text); }
  void Done() { Write('D', ""); }

  // While set, the host is doing what the FFGL rules do not allow (a value outside a
  // parameter's range or elements, NaN, a dirty host state, ...): the contract and output
  // findings it causes are graded robustness rather than failure.
  void BreakingRules(bool breaking) { breakingRules_ = breaking; }
  bool breakingRules() const { return breakingRules_; }
  // The lines the plug-in sent to the log callback since the last call, as L lines (AfterCall
  // takes them; a group calls this after work done outside plugMain calls it observed).
  void TakePluginLogLines();

  // With a checker, every call is checked against the host contract; its findings become C
  // lines. The checker's expected state comes from `expected` (the session's checker, which
  // the instances keep up to date) just before each call.
  void CheckWith(ContractChecker* checker, const ContractChecker* expected) {
    checker_ = checker;
    expected_ = expected;
  }
  // Contract failures another checker found (lines past `*seen`), as C lines.
  void TakeContractLines(const std::string& failures, size_t* seen);

  void BeforeCall(uint32_t code) override;
  void AfterCall(uint32_t code) override;

  // Milliseconds the last call took.
  double lastCallMs() const { return lastCallMs_; }

 private:
  void Write(char tag, const std::string& text);

  std::FILE* file_ = nullptr;
  ContractChecker* checker_ = nullptr;
  const ContractChecker* expected_ = nullptr;
  size_t checkerSeen_ = 0;
  int64_t callStartNs_ = 0;
  double lastCallMs_ = 0.0;
  bool breakingRules_ = false;
};

// Puts the context back into the state the host handed over, after a call that left it
// otherwise: the finding is reported once, and the calls after it are judged on their own.
void RestoreHostState(const HostState& host);

struct JournalLine {
  char tag = 0;
  std::string text;
};

// Reads the complete lines of a journal from byte `*offset` on, appends them to `lines` and
// moves `*offset` past them. False when the file cannot be read.
bool ReadJournal(const std::string& path, size_t* offset, std::vector<JournalLine>* lines);

}  // namespace zulhost
