#include "diagnostics/gpu_queries.h"

#include "platform/gl.h"

namespace zul::diag {
namespace {

class GlQueryBackend final : public GpuQueries {
 public:
  void Create(int count, uint32_t* ids) override { glGenQueries(count, ids); }
  void Delete(int count, const uint32_t* ids) override { glDeleteQueries(count, ids); }
  bool IsQuery(uint32_t id) override { return glIsQuery(id) == GL_TRUE; }
  void Timestamp(uint32_t id) override { glQueryCounter(id, GL_TIMESTAMP); }
  void BeginElapsed(uint32_t id) override { glBeginQuery(GL_TIME_ELAPSED, id); }
  void EndElapsed() override { glEndQuery(GL_TIME_ELAPSED); }
  bool Available(uint32_t id) override {
    GLint available = 0;
    glGetQueryObjectiv(id, GL_QUERY_RESULT_AVAILABLE, &available);
    return available != 0;
  }
  uint64_t Result(uint32_t id) override {
    GLuint64 value = 0;
    glGetQueryObjectui64v(id, GL_QUERY_RESULT, &value);
    return value;
  }
};

}  // namespace

GpuQueries& GlQueries() {
  static GlQueryBackend backend;
  return backend;
}

}  // namespace zul::diag
