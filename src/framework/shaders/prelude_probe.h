// GPU test support for the prelude and the safe-math library: evaluates rows of GLSL, written
// as an effect would write them, in a program assembled the way the framework assembles an
// effect (kit header and parameter uniforms, safe-math library, substituted prelude), and
// compares the results with CPU values. Only the GPU test target includes this header.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "framework/shader_assembly.h"
#include "kit/params.h"
#include "kit/plugin.h"
#include "kit/shader.h"
#include "support/gl_test.h"
#include "zul_glsl.h"

namespace zultest {

// The framework parameters that the prelude and the wrapper read, declared as the kit does.
inline kit::ParamList PreludeParams() {
  kit::ParamList params;
  params.AddOption("Motion_Mode", {"No Motion", "Motion"}, 0);
  params.AddRange("Motion", 1.0f, 0.0f, 1.0f);
  params.AddRange("Studio_3D", 0.0f, 0.0f, 1.0f);
  params.AddRange("Inertia", 1.0f, 0.0f, 2.0f);
  params.AddOption("Scope", {"Full Frame", "Person"}, 1);
  params.AddOption("Mask_Source", {"Alpha (ZulAlpha)", "Luma Key"}, 0);
  params.AddRange("Luma_Key", 0.12f, 0.0f, 1.0f);
  return params;
}

// One evaluated row: `glsl` is a block of statements that reads the row's inputs `a` and `b`
// and assigns `fragColor`.
struct ProbeRow {
  std::string name;
  std::string glsl;
  Vec4 a{};
  Vec4 b{};
  Vec4 want{};
  float tol = 1e-5f;  // absolute, plus the same amount relative to |want|
};

// A program that evaluates rows: row k is pixel (k, 0) of an N x 1 float target, and its inputs
// come from texelFetch of N x 1 float textures, so that the values reach the functions at run
// time and unrounded. Each distinct block of statements is one branch, chosen per pixel by the
// branch number in a third texture.
struct Probe {
  std::vector<std::string> statements;
  Program program;
};

inline std::string ProbeProgramText(const std::vector<std::string>& statements) {
  std::string body =
      "\nuniform sampler2D probeA;\nuniform sampler2D probeB;\nuniform sampler2D probeBranch;\n"
      "void main()\n{\n"
      "    ivec2 px = ivec2(gl_FragCoord.xy);\n"
      "    vec4 a = texelFetch(probeA, px, 0);\n"
      "    vec4 b = texelFetch(probeB, px, 0);\n"
      "    int branch = int(texelFetch(probeBranch, px, 0).r);\n"
      "    fragColor = vec4(-777.0);\n";
  for (size_t i = 0; i < statements.size(); ++i) {
    body += "    if (branch == " + std::to_string(i) + ") {\n        " + statements[i] + "\n    }\n";
  }
  body += "}\n";
  return kit::KitShaderHeader(PreludeParams()) + zul::glsl::safe_math_glsl +
         zul::SafeMathSubstitute(std::string(zul::glsl::prelude_glsl) + body);
}

// Linked with the effect vertex shader, as the kit links an effect.
inline Probe MakeProbe(std::vector<std::string> statements) {
  Probe probe;
  probe.program = Program(kit::kEffectVertexShader, ProbeProgramText(statements));
  probe.statements = std::move(statements);
  return probe;
}

// A probe for exactly the statements of these rows.
inline Probe MakeProbe(const std::vector<ProbeRow>& rows) {
  std::vector<std::string> statements;
  for (const ProbeRow& row : rows) {
    bool known = false;
    for (const std::string& s : statements) known = known || s == row.glsl;
    if (!known) statements.push_back(row.glsl);
  }
  return MakeProbe(std::move(statements));
}

// Runs the rows with extra textures and uniforms (which the program may have optimised away);
// `got` receives pixel k = the result of row k.
inline ::testing::AssertionResult RunRows(const Probe& probe, const std::vector<ProbeRow>& rows,
                                          std::vector<Binding> bindings,
                                          std::vector<Uniform> uniforms, Image* got) {
  if (!probe.program.Ok()) return ::testing::AssertionFailure() << probe.program.Log();
  const int n = static_cast<int>(rows.size());
  Image a(n, 1), b(n, 1), branch(n, 1);
  for (int k = 0; k < n; ++k) {
    size_t i = 0;
    while (i < probe.statements.size() && probe.statements[i] != rows[k].glsl) ++i;
    if (i == probe.statements.size()) {
      return ::testing::AssertionFailure() << "row " << rows[k].name << ": not in the probe";
    }
    a.Set(k, 0, rows[k].a);
    b.Set(k, 0, rows[k].b);
    branch.Set(k, 0, {static_cast<float>(i), 0, 0, 0});
  }
  const Texture ta(a, GL_RGBA32F), tb(b, GL_RGBA32F), tbranch(branch, GL_RGBA32F);
  const Target target(n, 1, GL_RGBA32F);
  bindings.insert(bindings.begin(),
                  {{"probeA", ta.Id()}, {"probeB", tb.Id()}, {"probeBranch", tbranch.Id()}});
  // Set first, so that a caller's own maxUV wins.
  uniforms.insert(uniforms.begin(), Uniform("maxUV", 1.0f, 1.0f));
  ::testing::AssertionResult ran =
      RunPass(probe.program, target, bindings, uniforms, Names::kMayBeMissing);
  if (!ran) return ran;
  *got = target.Read();
  return ::testing::AssertionSuccess();
}

// Runs the rows and checks each against its expected value.
inline void CheckRows(const Probe& probe, const std::vector<ProbeRow>& rows,
                      std::vector<Binding> bindings = {}, std::vector<Uniform> uniforms = {}) {
  Image got;
  ASSERT_TRUE(RunRows(probe, rows, std::move(bindings), std::move(uniforms), &got));
  for (size_t k = 0; k < rows.size(); ++k) {
    const ProbeRow& row = rows[k];
    for (int c = 0; c < 4; ++c) {
      const float g = Channel(got.At(static_cast<int>(k), 0), c);
      const float w = Channel(row.want, c);
      EXPECT_TRUE(std::fabs(g - w) <= row.tol * (1.0f + std::fabs(w)))
          << row.name << ": channel " << "rgba"[c] << " is " << g << ", expected " << w;
    }
  }
}

inline void CheckRows(const std::vector<ProbeRow>& rows, std::vector<Binding> bindings = {},
                      std::vector<Uniform> uniforms = {}) {
  CheckRows(MakeProbe(rows), rows, std::move(bindings), std::move(uniforms));
}

}  // namespace zultest
