// The parts of zulhost's command line that CLI11 does not see: a chain of plug-ins
// (`render A.so --param X=1 --then B.so --param Y=2 ...`), whose per-plug-in settings must stay
// with the plug-in they follow, and the "did you mean" hint for a mistyped command or option.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tools/host/options.h"

namespace zulhost {

// Splits `args` (a command's arguments) at each `--then PLUGIN`. What comes before the first
// --then goes to *rest unchanged. After a --then, the options named in `stepOptions` (of
// "--param", "--param-at", "--automation"; as "--opt value" or "--opt=value") go to that step,
// and everything else to *rest in order, as the command's own. False with `error` for a --then
// without a plug-in path, or a step option without its value or with a malformed one.
bool SplitChain(const std::vector<std::string>& args, const std::set<std::string>& stepOptions,
                std::vector<std::string>* rest, std::vector<ChainStep>* steps, std::string* error);

// The words nearest to `word` that a slip of the keyboard explains ("render" for "rendr"),
// joined with "or"; empty when none is near enough.
std::string SuggestWord(const std::string& word, const std::vector<std::string>& words);

}  // namespace zulhost
