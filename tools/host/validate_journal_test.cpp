#include "tools/host/validate_journal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/host/validate.h"

namespace zulhost {
namespace {

void Append(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// The validator reads a group's journal while the group's process writes it, and after that
// process died mid-line: a line counts only once it is complete.
TEST(ValidateJournal, ReadsCompleteLinesOnlyAndGoesOnWhereItStopped) {
  const std::string path = testing::TempDir() + "validate_journal_test.journal";
  std::remove(path.c_str());
  {
    Journal journal;
    ASSERT_TRUE(journal.Open(path));
    journal.Step("SET_PARAMETER 2 (Rings) = nan");
  }
  Append(path, "B PROCESS_OP");
  size_t offset = 0;
  std::vector<JournalLine> lines;
  ASSERT_TRUE(ReadJournal(path, &offset, &lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tag, 'S');
  EXPECT_EQ(lines[0].text, "SET_PARAMETER 2 (Rings) = nan");

  Append(path, "ENGL\nD \n");
  ASSERT_TRUE(ReadJournal(path, &offset, &lines));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].tag, 'B');
  EXPECT_EQ(lines[1].text, "PROCESS_OPENGL");
  EXPECT_EQ(lines[2].tag, 'D');
  std::remove(path.c_str());
}

// A line's text cannot break the journal's lines, and the report's JSON stays JSON.
TEST(ValidateJournal, TextWithLineBreaksAndQuotesStaysOneLineAndValidJson) {
  const std::string path = testing::TempDir() + "validate_journal_breaks.journal";
  {
    Journal journal;
    ASSERT_TRUE(journal.Open(path));
    journal.Fail("display text \"a\nb\"");
  }
  size_t offset = 0;
  std::vector<JournalLine> lines;
  ASSERT_TRUE(ReadJournal(path, &offset, &lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "display text \"a b\"");
  EXPECT_EQ(JsonEscape("a\"b\\c\td"), "a\\\"b\\\\c\\u0009d");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace zulhost
