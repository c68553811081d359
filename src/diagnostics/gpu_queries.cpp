/*
 * Forwards each query operation to a single GL call and keeps no state, so callers must track
 * their ids and pair BeginElapsed with EndElapsed.
 */
#include "diagnostics/gpu_queries.h"

#include "platform/gl.h"

namespace zul::diag {
void GlQueryBackend::Create(int count, uint32_t* ids) { glGenQueries(count, ids); }
void GlQueryBackend::Delete(int count, const uint32_t* ids) { glDeleteQueries(count, ids); }
// Also false for a name from Create until its first BeginElapsed or Timestamp, which is when GL
// makes the object.
bool GlQueryBackend::IsQuery(uint32_t id) { return glIsQuery(id) == GL_TRUE; }
void GlQueryBackend::Timestamp(uint32_t id) { glQueryCounter(id, GL_TIMESTAMP); }
void GlQueryBackend::BeginElapsed(uint32_t id) { glBeginQuery(GL_TIME_ELAPSED, id); }
void GlQueryBackend::EndElapsed() { glEndQuery(GL_TIME_ELAPSED); }

bool GlQueryBackend::Available(uint32_t id) {
  // Stays 0 if GL rejects the id, which then reads as not available.
  GLint available = 0;
  glGetQueryObjectiv(id, GL_QUERY_RESULT_AVAILABLE, &available);
  return available != 0;
}

uint64_t GlQueryBackend::Result(uint32_t id) {
  GLuint64 value = 0;
  // 32 bits of nanoseconds would overflow after about 4.3 seconds.
  glGetQueryObjectui64v(id, GL_QUERY_RESULT, &value);
  return value;
}

GpuQueries& GlQueries() {
  static GlQueryBackend backend;
  return backend;
}

}  // namespace zul::diag
