#include "tools/host/validate_journal.h"

#include "tools/host/files.h"

#include <chrono>
#include <cstdio>

namespace zulhost {
namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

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

void Journal::BeforeCall(uint32_t code) {
  if (checker_ != nullptr) {
    if (expected_ != nullptr) checker_->SetExpected(expected_->expected());
    checker_->BeforeCall(code);
  }
  Write('B', CodeName(code));
  callStartNs_ = NowNs();
}

void Journal::AfterCall(uint32_t code) {
  lastCallMs_ = static_cast<double>(NowNs() - callStartNs_) / 1e6;
  char ms[32];
  std::snprintf(ms, sizeof ms, " %.3f", lastCallMs_);
  Write('E', CodeName(code) + ms);
  if (checker_ != nullptr) {
    checker_->AfterCall(code);
    TakeContractLines(checker_->failures(), &checkerSeen_);
  }
}

bool ReadJournal(const std::string& path, size_t* offset, std::vector<JournalLine>* lines) {
  std::FILE* f = OpenFile(path, "rb");
  if (f == nullptr) return false;
  std::string text;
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
    if (end > start + 2) line.text = text.substr(start + 2, end - start - 2);
    lines->push_back(std::move(line));
    start = end + 1;
  }
  *offset += start;
  return true;
}

}  // namespace zulhost
