// The GL query operations the diagnostics use, behind an interface so that their bookkeeping
// (the timestamp ring of the performance log, the back-to-back pass queries) is tested
// without GL.
#pragma once

#include <cstdint>

namespace zul::diag {

class GpuQueries {
 public:
  virtual ~GpuQueries() = default;
  // Creates (names) count query objects into ids.
  virtual void Create(int count, uint32_t* ids) = 0;
  virtual void Delete(int count, const uint32_t* ids) = 0;
  // True when id names a query object of the current context.
  virtual bool IsQuery(uint32_t id) = 0;
  // Records the GPU time at which all earlier commands have completed (GL_TIMESTAMP).
  virtual void Timestamp(uint32_t id) = 0;
  // A time-elapsed query; only one may run at a time.
  virtual void BeginElapsed(uint32_t id) = 0;
  virtual void EndElapsed() = 0;
  // True when the result can be read without waiting.
  virtual bool Available(uint32_t id) = 0;
  // The 64-bit result in nanoseconds; waits for the GPU when it is not available yet.
  virtual uint64_t Result(uint32_t id) = 0;
};

// The real queries, in the GL context current at each call.
// The real queries of the current GL context. Tests derive from it to watch one operation.
class GlQueryBackend : public GpuQueries {
 public:
  void Create(int count, uint32_t* ids) override;
  void Delete(int count, const uint32_t* ids) override;
  bool IsQuery(uint32_t id) override;
  void Timestamp(uint32_t id) override;
  void BeginElapsed(uint32_t id) override;
  void EndElapsed() override;
  bool Available(uint32_t id) override;
  uint64_t Result(uint32_t id) override;
};

GpuQueries& GlQueries();

}  // namespace zul::diag
