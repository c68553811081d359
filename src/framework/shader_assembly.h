// Turns one effect fragment source into complete program texts: the main variant (the effect
// wrapped by the framework's main) and, on request, the pre and state variants. Plain text
// work, no GL; the kit puts its header and the parameter uniforms ahead of each text when it
// compiles them.
#pragma once

#include <string>
#include <vector>

namespace zul {

// Fixed pieces of the assembled texts.
extern const char kWrapperGlobals[];
extern const char kPreHeader[];
extern const char kStateHeader[];
extern const char kPreEntry[];
extern const char kStateEntry[];

struct AssemblySwitches {
  bool genericInertia = false;  // FX_GENERIC_INERTIA: the wrapper lags the whole picture
  bool make3D = false;          // FX_MAKE_3D: Studio_3D relighting after the effect
  bool motionReveal = false;    // FX_MOTION_REVEAL: the framework's motion-only reveal
  bool pre = false;             // build the pre variant
  bool state = false;           // build the state variant
  // Main variants only (the texts the frame draws while a step is switched off; the main text
  // the kit compiles leaves both as they are):
  int inertiaPath = -1;  // FX_INERTIA_PATH: -1 unset, 0 no lag, 1 the nine taps, 2 the field
  bool studioFlat = false;  // FX_STUDIO_FLAT: studio 3D without its mask-field taps
  std::vector<std::string> zeroParams;  // parameters folded in as the constant 0.0
};

struct AssembledSources {
  std::string main;
  std::string pre;    // empty unless AssemblySwitches::pre
  std::string state;  // empty unless AssemblySwitches::state
};

// True when the effect source handles the body's lag itself nowhere: it mentions neither
// "bodyVel" nor "inertia" (case-sensitive, comments included).
bool UsesGenericInertia(const std::string& effectSource);

// Routes calls of smoothstep, normalize, sqrt, pow, atan, log2 and log to their guarded fx*
// versions. A name is rewritten only as a whole word (not after a letter, digit, '_' or '.')
// followed on the same line by optional spaces or tabs and "(".
std::string SafeMathSubstitute(const std::string& text);

// The four #define lines of the wrapper switches, without a line break after the last.
std::string DefinesBlock(const AssemblySwitches& sw);

// The lines a main variant adds after the defines block (each starting with a line break):
// "#define FX_INERTIA_PATH n" when set, and "#define Name 0.0" per folded parameter, so that
// the compiler drops whatever a zero value switches off.
std::string VariantDefines(const AssemblySwitches& sw);

// A framework pass text with one more line right after its first ("#version ...") line, for
// building two variants of one pass from one file ("#define FX_RG_COPIES 1").
std::string WithLineAfterVersion(const std::string& text, const std::string& line);

AssembledSources AssembleEffect(const std::string& effectSource, const AssemblySwitches& sw);

}  // namespace zul
