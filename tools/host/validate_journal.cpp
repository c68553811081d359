/*
 * Turns plug-in calls and findings into one-line records, and parses such records back. BeforeCall
 * and AfterCall bracket one call: the first writes B and starts the clock, the second writes E
 * with the time, then the plug-in's log lines, then the checker's new findings. Text goes through
 * Write, which keeps a record to a single line, and ReadJournal relies on that when it splits at
 * newlines. The reader's caller holds the byte offset, so repeated reads go on where the last one
 * stopped.
 */
#include "tools/host/validate_journal.h"

#include <chrono>
#include <cstdio>

#include "tools/host/files.h"

namespace zulhost {
namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void RestoreHostState(const HostState& host) {
  static const GLenum targets[] = {GL_TEXTURE_1D,
                                   GL_TEXTURE_2D,
                                   GL_TEXTURE_3D,
                                   GL_TEXTURE_CUBE_MAP,
                                   GL_TEXTURE_RECTANGLE,
                                   GL_TEXTURE_1D_ARRAY,
                                   GL_TEXTURE_2D_ARRAY,
                                   GL_TEXTURE_CUBE_MAP_ARRAY,
                                   GL_TEXTURE_2D_MULTISAMPLE,
                                   GL_TEXTURE_2D_MULTISAMPLE_ARRAY,
                                   GL_TEXTURE_BUFFER};
  static const GLenum buffers[] = {GL_ARRAY_BUFFER,         GL_PIXEL_PACK_BUFFER,
                                   GL_PIXEL_UNPACK_BUFFER,  GL_UNIFORM_BUFFER,
                                   GL_DRAW_INDIRECT_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER};
  glUseProgram(0);
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  for (GLint unit = 0; unit < units; ++unit) {
    // A texture binding belongs to a unit and a target together, so both loops are needed to clear
    // them.
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    for (GLenum target : targets) glBindTexture(target, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  for (GLenum target : buffers) glBindBuffer(target, 0);
  // The element array binding is part of the bound vertex array, so this comes after vertex array
  // 0 is bound; earlier it would change the plug-in's own vertex array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // The two arrays are matched by index: a new capability goes at the same place in both, and the
  // loop's count of 6 goes up with them.
  const bool on[] = {host.blend,       host.cullFace, host.depthTest,
                     host.scissorTest, host.logicOp,  host.programPointSize};
  const GLenum caps[] = {GL_BLEND,        GL_CULL_FACE,      GL_DEPTH_TEST,
                         GL_SCISSOR_TEST, GL_COLOR_LOGIC_OP, GL_PROGRAM_POINT_SIZE};
  for (int i = 0; i < 6; ++i) on[i] ? glEnable(caps[i]) : glDisable(caps[i]);
  glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer);
  glViewport(host.viewport[0], host.viewport[1], host.viewport[2], host.viewport[3]);
  DrainGlErrors();
}

Journal::~Journal() {
  if (file_ != nullptr) std::fclose(file_);
}

bool Journal::Open(const std::string& path) {
  file_ = OpenFile(path, "wb");
  return file_ != nullptr;
}

void Journal::Write(char tag, const std::string& text) {
  if (file_ == nullptr) return;
  std::string line(1, tag);
  line += ' ';
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

// Moves `*seen` past whole lines only. With "one\ntw" and `*seen` 0, "one" is written and `*seen`
// becomes 4; "tw" waits until its newline is there.
void Journal::TakeContractLines(const std::string& failures, size_t* seen) {
  size_t start = *seen;
  while (start < failures.size()) {
    size_t end = failures.find('\n', start);
    if (end == std::string::npos) break;
    Contract(failures.substr(start, end - start));
    start = end + 1;
  }
  *seen = start;
}

void Journal::TakePluginLogLines() {
  for (const std::string& line : TakePluginLog()) Write('L', line);
}

void Journal::BeforeCall(uint32_t code) {
  TakePluginLogLines();  // what came before the call is not the call's
  if (checker_ != nullptr) {
    if (expected_ != nullptr) checker_->SetExpected(expected_->expected());
    checker_->BeforeCall(code);
  }
  // Written before the call, so a call that crashes or hangs leaves its B line without an E. The
  // clock starts after the write, which keeps the checker and file work out of the measured time.
  Write('B', CodeName(code));
  callStartNs_ = NowNs();
}

void Journal::AfterCall(uint32_t code) {
  // Read before anything else for the same reason. 1234567 ns is written as " 1.235".
  lastCallMs_ = static_cast<double>(NowNs() - callStartNs_) / 1e6;
  char ms[32];
  std::snprintf(ms, sizeof ms, " %.3f", lastCallMs_);
  Write('E', CodeName(code) + ms);
  TakePluginLogLines();
  if (checker_ != nullptr) {
    checker_->AfterCall(code);
    // Has to come before TakeContractLines, which moves checkerSeen_ forward and would hide that
    // the failures have grown.
    if (checker_->failures().size() > checkerSeen_) RestoreHostState(checker_->expected());
    TakeContractLines(checker_->failures(), &checkerSeen_);
  }
}

bool ReadJournal(const std::string& path, size_t* offset, std::vector<JournalLine>* lines) {
  std::FILE* f = OpenFile(path, "rb");
  if (f == nullptr) return false;
  std::string text;
  // If the seek fails the text stays empty: no lines are added, the offset stays and the result is
  // still true.
  if (std::fseek(f, static_cast<long>(*offset), SEEK_SET) == 0) {
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  }
  std::fclose(f);
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a line still being written
    JournalLine line;
    line.tag = text[start];
    // Skips the tag and the space: "S ab" ends at 4 and gives 2 characters from index 2. For "D "
    // the text stays empty.
    if (end > start + 2) line.text = text.substr(start + 2, end - start - 2);
    lines->push_back(std::move(line));
    start = end + 1;
  }
  *offset += start;
  return true;
}

}  // namespace zulhost
