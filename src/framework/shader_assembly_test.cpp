/*
 * Checks how effect shaders are put together as text, by comparing strings and without compiling a
 * shader. Most assembly tests fill an AssemblySwitches, pass it with a GLSL source to
 * AssembleEffect, and inspect the main, pre and state strings that come back. The smaller steps
 * (name substitution, defines, inertia detection) are also called directly, and the embedded
 * safe-math library and ripple source are read as plain text. Expected prefixes and suffixes come
 * from the same constants and functions the assembler exposes, so the tests pin order and
 * adjacency more than wording.
 */
#include "framework/shader_assembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "zul_glsl.h"

namespace zul {
namespace {

// Overlapping hits count, because the search resumes one character after each hit: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Rows whose two strings are equal assert that the text is left alone.
struct SubstCase {
  const char* in;
  const char* out;
};

// A space or tab may stand between name and bracket, a newline may not. A letter, digit,
// underscore or dot before the name blocks the match, so "mypow(" and "v.pow(" stay. A definition
// such as "float log(float x)" is renamed like a call, and names already carrying the prefix pass
// through unchanged.
TEST(SafeMathSubstitute, RewritesOnlyWholeNamesCalledOnTheSameLine) {
  const SubstCase cases[] = {
      {"pow(x, 2.0)", "fxPow(x, 2.0)"},
      {"y = pow( x, 2.0 );", "y = fxPow( x, 2.0 );"},
      {"smoothstep (a, b, x)", "fxSmoothstep (a, b, x)"},
      {"smoothstep\t(a, b, x)", "fxSmoothstep\t(a, b, x)"},
      {"smoothstep\n(a, b, x)", "smoothstep\n(a, b, x)"},
      {"inversesqrt(x)", "inversesqrt(x)"},
      {"mypow(x)", "mypow(x)"},
      {"_pow(x) + 2pow(x)", "_pow(x) + 2pow(x)"},
      {"v.pow(x)", "v.pow(x)"},
      {"float pow = 1.0; x = pow", "float pow = 1.0; x = pow"},
      {"pow x(", "pow x("},
      {"log2(x) + log(y)", "fxLog2(x) + fxLog(y)"},
      {"log2\n(x)", "log2\n(x)"},
      {"float log(float x) { return x; }", "float fxLog(float x) { return x; }"},
      {"sqrt(pow(a, b)) * normalize(v)", "fxSqrt(fxPow(a, b)) * fxNormalize(v)"},
      {"atan(y, x) + atan(t)", "fxAtan(y, x) + fxAtan(t)"},
      {"(smoothstep(0.,1.,x)*smoothstep(1.,2.,y))", "(fxSmoothstep(0.,1.,x)*fxSmoothstep(1.,2.,y))"},
      {"fxPow(x, y) + fxSmoothstep(a, b, c)", "fxPow(x, y) + fxSmoothstep(a, b, c)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeMathSubstitute(c.in), c.out) << "input: " << c.in;
}

TEST(SafeMathLibrary, HasExactlyTheGuardedOverloads) {
  const std::string lib = glsl::safe_math_glsl;
  ASSERT_FALSE(lib.empty());
  // The library is appended directly to the wrapper globals, so its leading newline keeps its
  // first line apart from whatever precedes it.
  EXPECT_EQ(lib[0], '\n');

  std::multiset<std::string> found;
  // A type must stand before the name, so calls inside function bodies are not collected as
  // overloads.
  const std::regex decl(R"(\b(float|vec[234])\s+(fx\w+)\s*\(([^)]*)\))");
  const std::regex param(R"(\s*(float|vec[234])\s+\w+\s*)");
  for (std::sregex_iterator it(lib.begin(), lib.end(), decl), end; it != end; ++it) {
    std::string sig = (*it)[1].str() + " " + (*it)[2].str() + "(";
    std::string params = (*it)[3].str();
    size_t start = 0;
    // The bound is inclusive so that the last parameter is read too. For "float a, float b" (16
    // characters) the comma is at 7, the next start is 8, the missing second comma becomes 16, and
    // start 17 ends the loop.
    while (start <= params.size()) {
      const size_t comma = std::min(params.find(',', start), params.size());
      std::smatch m;
      const std::string one = params.substr(start, comma - start);
      ASSERT_TRUE(std::regex_match(one, m, param)) << one;
      if (start > 0) sig += ",";
      sig += m[1].str();
      start = comma + 1;
    }
    found.insert(sig + ")");
  }
  // A multiset also exposes a signature defined twice. Changing the library's overloads means
  // changing this list with it.
  const std::multiset<std::string> expected = {
      "float fxPow(float,float)", "vec2 fxPow(vec2,vec2)", "vec3 fxPow(vec3,vec3)",
      "vec4 fxPow(vec4,vec4)", "float fxSqrt(float)", "vec2 fxSqrt(vec2)", "vec3 fxSqrt(vec3)",
      "vec4 fxSqrt(vec4)", "float fxLog(float)", "vec3 fxLog(vec3)", "float fxLog2(float)",
      "vec3 fxLog2(vec3)", "float fxAtan(float,float)", "float fxAtan(float)",
      "vec2 fxNormalize(vec2)", "vec3 fxNormalize(vec3)", "vec4 fxNormalize(vec4)",
      "float fxSmoothstep(float,float,float)", "vec2 fxSmoothstep(float,float,vec2)",
      "vec3 fxSmoothstep(float,float,vec3)", "vec4 fxSmoothstep(float,float,vec4)",
      "vec2 fxSmoothstep(vec2,vec2,vec2)", "vec3 fxSmoothstep(vec3,vec3,vec3)",
      "vec4 fxSmoothstep(vec4,vec4,vec4)",
  };
  EXPECT_EQ(found, expected);
}

// The detection is textual and case-sensitive: a mention in a comment counts, while the
// capitalised Inertia does not.
TEST(UsesGenericInertia, AnyMentionOfBodyVelOrInertiaTurnsItOff) {
  const struct {
    const char* source;
    bool generic;
  } cases[] = {
      {"void main() { fragColor = vec4(1.0); }", true},
      {"// follows the body's inertia\nvoid main() {}", false},
      {"void main() { vec2 v = bodyVel(uv); }", false},
      {"void main() { float k = Inertia; }", true},  // the parameter alone does not count
      {"void main() { vec2 d = inertiaP(uv); }", false},
  };
  for (const auto& c : cases) EXPECT_EQ(UsesGenericInertia(c.source), c.generic) << c.source;
}

TEST(RippleSource, LeavesTheLagToTheFramework) {
  const std::string ripple = glsl::ripple_frag;
  EXPECT_EQ(ripple.find("bodyVel"), std::string::npos);
  EXPECT_EQ(ripple.find("inertia"), std::string::npos);
  EXPECT_TRUE(UsesGenericInertia(ripple));
  // Just the first entry point of a source is renamed, so a second one would clash with the
  // wrapper's own main.
  EXPECT_EQ(Count(ripple, "void main()"), 1u);
}

// The switches left untouched appear as 0, and the block ends without a newline, so what follows
// it must bring its own.
TEST(DefinesBlock, RippleSwitches) {
  AssemblySwitches sw;
  sw.genericInertia = true;
  sw.make3D = true;
  EXPECT_EQ(DefinesBlock(sw),
            "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0\n"
            "#define FX_BRAND 0");
  const AssembledSources out = AssembleEffect(glsl::ripple_frag, sw);
  // Searching backwards from position 0 can match at the very start alone, which makes this a
  // prefix test.
  EXPECT_EQ(out.main.rfind("#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n", 0), 0u);
  EXPECT_TRUE(out.pre.empty());
  EXPECT_TRUE(out.state.empty());
}

TEST(AssembleEffect, MainVariantLayout) {
  AssemblySwitches sw;
  sw.motionReveal = true;
  const std::string source = "void main() { fragColor = srcPM(i_uv); }";
  const std::string main = AssembleEffect(source, sw).main;

  const std::string head = DefinesBlock(sw) + kWrapperGlobals + glsl::safe_math_glsl;
  ASSERT_EQ(main.compare(0, head.size(), head), 0) << "defines, globals, untouched safe math";
  // The head is cut off first because the library goes in unsubstituted; the search for raw
  // built-in calls below must not see it.
  const std::string rest = main.substr(head.size());
  // Prelude, then the effect, then the wrapper, all through the substitution.
  const size_t prelude = rest.find("ZulFX common");
  const size_t effect = rest.find("void fxMainZul() { fragColor = srcPM(fxUV); }");
  // This finds the wrapper because the effect's own main has been renamed by now.
  const size_t wrapper = rest.find("void main()");
  ASSERT_NE(prelude, std::string::npos);
  ASSERT_NE(effect, std::string::npos);
  ASSERT_NE(wrapper, std::string::npos);
  EXPECT_LT(prelude, effect);
  EXPECT_LT(effect, wrapper);
  // No call of a guarded built-in escapes, not even one with its "(" on the next line.
  const std::regex raw_call(R"((^|[^\w.])(smoothstep|normalize|sqrt|pow|atan|log2|log)\s*\()");
  EXPECT_FALSE(std::regex_search(rest, raw_call));
  // The wrapper keeps reading the kit's coordinate.
  EXPECT_NE(rest.find("i_uv / maxUV", wrapper), std::string::npos);
}

// The lines a main variant adds sit between the defines block and the wrapper globals; the
// main text the kit compiles (MainVariantLayout) has none.
TEST(AssembleEffect, VariantDefinesFollowTheDefinesBlock) {
  // An inertiaPath of -1 adds no line. Each name in zeroParams becomes a define of 0.0, in the
  // order given.
  struct Case {
    int inertiaPath;
    std::vector<std::string> zeroParams;
    const char* lines;
  } cases[] = {
      {-1, {}, ""},
      {0, {}, "\n#define FX_INERTIA_PATH 0"},
      {2, {"Volume_3D"}, "\n#define FX_INERTIA_PATH 2\n#define Volume_3D 0.0"},
      {-1, {"A", "B_2"}, "\n#define A 0.0\n#define B_2 0.0"},
  };
  for (const Case& c : cases) {
    AssemblySwitches sw;
    sw.genericInertia = true;
    sw.inertiaPath = c.inertiaPath;
    sw.zeroParams = c.zeroParams;
    EXPECT_EQ(VariantDefines(sw), c.lines);
    const std::string main = AssembleEffect("void main() { }", sw).main;
    EXPECT_EQ(main.rfind(DefinesBlock(sw) + c.lines + kWrapperGlobals, 0), 0u) << c.lines;
  }
}

// The rewrite replaces raw text, not whole identifiers: "pi_uv" contains "i_uv" and so becomes
// "pfxUV". Two uses in fxPre and two in main give the four that are counted. The pre and state
// variants keep the original spelling.
TEST(AssembleEffect, TexCoordRewriteOnlyInTheMainVariant) {
  AssemblySwitches sw;
  sw.pre = true;
  sw.state = true;
  const std::string source =
      "vec4 fxPre(vec2 p) { vec2 pi_uv = i_uv; return vec4(pi_uv, 0.0, 1.0); }\n"
      "vec4 fxState(vec2 p) { return vec4(p, 0.0, 1.0); }\n"
      "void main() { vec2 pi_uv = i_uv; fragColor = vec4(pi_uv, 0.0, 1.0); }\n";
  const AssembledSources out = AssembleEffect(source, sw);

  EXPECT_EQ(Count(out.main, "pfxUV"), 4u);
  EXPECT_EQ(out.main.find("pi_uv"), std::string::npos);
  for (const std::string* side : {&out.pre, &out.state}) {
    EXPECT_EQ(Count(*side, "pi_uv"), 4u);
    EXPECT_EQ(side->find("pfxUV"), std::string::npos);
    EXPECT_NE(side->find("void fxUnusedMainZul() { vec2 pi_uv = i_uv;"), std::string::npos);
  }
  EXPECT_EQ(out.pre.rfind(kPreHeader, 0), 0u);
  EXPECT_EQ(out.state.rfind(kStateHeader, 0), 0u);
  const std::string pre_entry = kPreEntry, state_entry = kStateEntry;
  // Nothing may follow the entry code, so the suffix is compared at the exact end of the text.
  EXPECT_EQ(out.pre.substr(out.pre.size() - pre_entry.size()), pre_entry);
  EXPECT_EQ(out.state.substr(out.state.size() - state_entry.size()), state_entry);
}

// The entry point is found by its exact spelling, so a second main, or one with a space between
// its brackets, stays as written.
TEST(AssembleEffect, OnlyTheFirstMainIsRenamed) {
  AssemblySwitches sw;
  sw.pre = true;
  const std::string source = "void main() { }\nvoid main() { }\n";
  const AssembledSources out = AssembleEffect(source, sw);
  EXPECT_NE(out.main.find("void fxMainZul() { }\nvoid main() { }\n"), std::string::npos);
  EXPECT_NE(out.pre.find("void fxUnusedMainZul() { }\nvoid main() { }\n"), std::string::npos);

  // Other spacing is not the entry point: nothing is renamed.
  const std::string odd = AssembleEffect("void main( ) { }", sw).main;
  EXPECT_EQ(Count(odd, "fxMainZul"), 1u);  // only the wrapper's call
  EXPECT_NE(odd.find("void main( ) { }"), std::string::npos);
}

}  // namespace
}  // namespace zul
