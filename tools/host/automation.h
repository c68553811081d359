// Parameters that change during a render: a value set at a moment of host time
// ("--param-at 2.5:Rings=8"), a ramp that moves a value linearly between two moments
// ("2..4:Mix=0..1", or "2..4:Mix=1" from wherever it stands at 2 s), and the output size
// changing ("3:@size=320x180", which a host answers with RESIZE). The same lines, one a line,
// make an automation file; '#' starts a comment. Parsing needs no GL and no plug-in; playing
// sends the changes to an instance before each frame.
#pragma once

#include <string>
#include <vector>

#include "tools/host/instance.h"
#include "tools/host/options.h"

namespace zulhost {

// The name that changes the output size instead of a parameter.
constexpr const char* kSizeName = "@size";

struct ParamChange {
  double start = 0.0;  // seconds of host time
  double end = 0.0;    // above start for a ramp
  std::string name;
  std::string from;   // a ramp's first value; empty: the value the parameter has at `start`
  std::string to;     // the value set, or the ramp's last value
  std::string where;  // where it was written, for messages: "--param-at" or "file.txt:3"
  bool ramp() const { return end > start; }
};

// One change, "T:Name=value" or "T1..T2:Name=[A..]B". False with the reason in *error.
bool ParseParamChange(const std::string& text, ParamChange* change, std::string* error);
// Every line of an automation file's text; an error names the line: "moves.txt:3: ...".
bool ParseAutomation(const std::string& text, const std::string& fileName,
                     std::vector<ParamChange>* changes, std::string* error);
// Reads and parses an automation file.
bool LoadAutomation(const std::string& path, std::vector<ParamChange>* changes, std::string* error);

// The value of a ramp from `from` to `to` between `start` and `end` at `t` (held outside).
float RampValue(float from, float to, double start, double end, double t);

// Plays changes into one instance, frame by frame, in time order (changes at the same moment
// in the order written).
class AutomationPlayer {
 public:
  explicit AutomationPlayer(std::vector<ParamChange> changes);

  // Resolves every name and value against the instance's parameter table before the first
  // frame, so that a mistake stops the render before it starts. Ramps need a ranged parameter.
  bool Check(Instance* instance, std::string* error);
  // Sends what is due at host time `t`: every change whose moment has come and every ramp
  // under way (its last value once at or after its end). A size change due is left in *size
  // (unchanged when none). Lines for the log (what was set) are appended to *log.
  bool Apply(Instance* instance, double t, Size* size, std::vector<std::string>* log,
             std::string* error);
  bool empty() const { return changes_.empty(); }

 private:
  struct Entry {
    ParamChange change;
    int index = -1;  // the parameter, -1 for a size change
    bool started = false, done = false;
    float from = 0.0f, to = 0.0f;  // a ramp's ends, once started
  };
  std::vector<Entry> changes_;
};

}  // namespace zulhost
