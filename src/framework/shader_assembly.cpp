/*
 * Builds complete shader texts by string edits alone. The effect's main is renamed, the prelude
 * goes ahead of it and the wrapper or an entry function after it, and the guarded-math rewrite
 * runs over that whole body. Defines, globals and the guarded functions are put in front only
 * afterwards, so calls inside them stay as written.
 */
#include "framework/shader_assembly.h"

#include <cstring>
#include <string>

#include "zul_glsl.h"

namespace zul {

// The leading line break is needed: the defines before it end without one, and the first
// declaration would otherwise join the last #define.
const char kWrapperGlobals[] =
    "\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\nuniform sampler2D inertiaField;\n"
    "uniform float fxInertiaPre;\n";
const char kPreHeader[] =
    "#define FX_PRE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n";
const char kStateHeader[] =
    "#define FX_STATE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n";
const char kPreEntry[] =
    "\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), vec4( 65000.0 ) ); }\n";
// Unlike the pre entry, which lets values down to -65000 through, this one cuts negative results
// to 0.
const char kStateEntry[] =
    "\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 ) ); }\n";

namespace {

// Matched exactly: an effect that spaces it differently keeps its own main, which then clashes
// with the entry's.
constexpr char kEffectMain[] = "void main()";

bool IsWordOrMember(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

// One rewrite of the substitution, in a single left-to-right pass.
std::string RewriteCalls(const std::string& text, const char* name, const char* replacement) {
  const size_t n = std::strlen(name);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  size_t copied = 0;
  size_t p = text.find(name);
  while (p != std::string::npos) {
    // Only the left side is tested here; the "(" test below guards the right. In "log2(x)" the
    // name "log" is followed by "2", so it is left alone.
    if (p == 0 || !IsWordOrMember(text[p - 1])) {
      size_t k = p + n;
      while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
      if (k < text.size() && text[k] == '(') {
        out.append(text, copied, p - copied);
        out.append(replacement);
        // Only the name is skipped, so blanks before the bracket survive: "sqrt (x)" becomes
        // "fxSqrt (x)".
        copied = p + n;
        p = text.find(name, copied);
        continue;
      }
    }
    p = text.find(name, p + 1);
  }
  out.append(text, copied, std::string::npos);
  return out;
}

std::string ReplaceFirst(std::string text, const char* from, const char* to) {
  const size_t p = text.find(from);
  if (p != std::string::npos) text.replace(p, std::strlen(from), to);
  return text;
}

// Replaces plain substrings, inside longer identifiers too. The searched text must not be empty,
// or copied would stop advancing and the loop would not end.
std::string ReplaceAll(const std::string& text, const char* from, const char* to) {
  const size_t n = std::strlen(from);
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, copied)) {
    out.append(text, copied, p - copied);
    out.append(to);
    copied = p + n;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

// The effect's main stays as an uncalled function, and i_uv is not renamed here, unlike in the
// main variant.
std::string SideVariant(const std::string& effectSource, const char* header, const char* entry) {
  std::string body = glsl::prelude_glsl;
  body += ReplaceFirst(effectSource, kEffectMain, "void fxUnusedMainZul()");
  body += entry;
  std::string text = header;
  text += glsl::safe_math_glsl;
  text += SafeMathSubstitute(body);
  return text;
}

}  // namespace

bool UsesGenericInertia(const std::string& effectSource) {
  return effectSource.find("bodyVel") == std::string::npos &&
         effectSource.find("inertia") == std::string::npos;
}

std::string SafeMathSubstitute(const std::string& text) {
  static const char* const kRewrites[][2] = {
      {"smoothstep", "fxSmoothstep"}, {"normalize", "fxNormalize"}, {"sqrt", "fxSqrt"},
      {"pow", "fxPow"},               {"atan", "fxAtan"},           {"log2", "fxLog2"},
      {"log", "fxLog"},
  };
  std::string out = text;
  // No pass matches inside an earlier result, because the search is case-sensitive: "fxLog2"
  // contains no "log".
  for (const auto& r : kRewrites) out = RewriteCalls(out, r[0], r[1]);
  return out;
}

std::string DefinesBlock(const AssemblySwitches& sw) {
  auto bit = [](bool on) { return on ? "1" : "0"; };
  std::string text = "#define FX_GENERIC_INERTIA ";
  text += bit(sw.genericInertia);
  text += "\n#define FX_MAKE_3D ";
  text += bit(sw.make3D);
  text += "\n#define FX_MOTION_REVEAL ";
  text += bit(sw.motionReveal);
  // Brand screens are not part of this system: the switch is always off.
  text += "\n#define FX_BRAND 0";
  return text;
}

std::string VariantDefines(const AssemblySwitches& sw) {
  std::string text;
  if (sw.inertiaPath >= 0) text += "\n#define FX_INERTIA_PATH " + std::to_string(sw.inertiaPath);
  if (sw.studioFlat) text += "\n#define FX_STUDIO_FLAT 1";
  // These lines must follow the uniform declarations the kit puts ahead, or the macro would
  // replace the declared name itself with 0.0.
  for (const std::string& name : sw.zeroParams) text += "\n#define " + name + " 0.0";
  return text;
}

AssembledSources AssembleEffect(const std::string& effectSource, const AssemblySwitches& sw) {
  AssembledSources out;

  // The wrapper is appended after the edits: its own i_uv reads stay the kit's coordinate.
  std::string body = glsl::prelude_glsl;
  body += ReplaceAll(ReplaceFirst(effectSource, kEffectMain, "void fxMainZul()"), "i_uv", "fxUV");
  body += glsl::wrapper_main_glsl;

  out.main = DefinesBlock(sw);
  out.main += VariantDefines(sw);
  out.main += kWrapperGlobals;
  out.main += glsl::safe_math_glsl;
  out.main += SafeMathSubstitute(body);

  if (sw.pre) out.pre = SideVariant(effectSource, kPreHeader, kPreEntry);
  if (sw.state) out.state = SideVariant(effectSource, kStateHeader, kStateEntry);
  return out;
}

// GLSL wants #version ahead of other code, so the line cannot simply go first. Line "X" turns
// "A\nB" into "A\nX\nB"; a text without a line break gets one before it.
std::string WithLineAfterVersion(const std::string& text, const std::string& line) {
  const size_t end = text.find('\n');
  if (end == std::string::npos) return text + "\n" + line + "\n";
  return text.substr(0, end + 1) + line + "\n" + text.substr(end + 1);
}

}  // namespace zul
