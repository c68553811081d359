/*
 * Checks how the documents folder is resolved and how files are looked up and appended to. The
 * parser test works on text alone with a fixed home, and the order test passes a map in place of
 * the process environment, so the machine's own settings do not affect the results. The tests that
 * touch the disk use a temporary folder named after the process id, clear it first and remove it
 * at the end.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(UserDirs, DocumentsEntry) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The last four rows expect an empty result for different reasons: no live entry, a relative
  // path, a name that merely begins with $HOME, and no text.
  const Case cases[] = {
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       "/home/ana/Dokumente"},
      {"XDG_DOCUMENTS_DIR=\"/data/docs/\"\n", "/data/docs"},
      {"  XDG_DOCUMENTS_DIR=\"$HOME/My Files\"\r\n", "/home/ana/My Files"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "/home/ana/b"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/home/ana"},
      {"#XDG_DOCUMENTS_DIR=\"$HOME/x\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", ""},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseUserDirsDocuments(c.text, "/home/ana"), c.expected) << c.text;
  }
}

// The resolution order: the variable, then the user-dirs file (honouring XDG_CONFIG_HOME),
// then ~/Documents.
TEST(UserDirs, XdgDocumentsFolderOrder) {
  const fs::path root = fs::temp_directory_path() / ("zul_paths_test_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "home" / ".config");
  fs::create_directories(root / "cfg");
  const std::string home = (root / "home").string();
  {
    // Each temporary stream closes at the end of its statement, so the contents are on disk before
    // the lookups. The two files name different folders, which shows which one was read.
    std::ofstream(root / "home" / ".config" / "user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"$HOME/Docs-from-home-config\"\n";
    std::ofstream(root / "cfg" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/from/xdg/config\"\n";
  }

  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  // In the fourth row the config folder has no file, and the answer is the default rather than the
  // entry in .config. The fifth shows that an empty variable counts as unset and that a trailing
  // slash on HOME is not doubled.
  const Case cases[] = {
      {{{"HOME", home}, {"XDG_DOCUMENTS_DIR", "/explicit/docs/"}}, "/explicit/docs"},
      {{{"HOME", home}}, home + "/Docs-from-home-config"},
      {{{"HOME", home}, {"XDG_CONFIG_HOME", (root / "cfg").string()}}, "/from/xdg/config"},
      {{{"HOME", home}, {"XDG_CONFIG_HOME", (root / "nothing").string()}}, home + "/Documents"},
      {{{"HOME", home + "/"}, {"XDG_DOCUMENTS_DIR", ""}}, home + "/Docs-from-home-config"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    const EnvLookup env = [&c](const char* name) -> const char* {
      auto it = c.env.find(name);
      // The pointer refers to a string in the case's own map, which outlives the call.
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(XdgDocumentsFolder(env), c.expected) << c.expected;
  }
  fs::remove_all(root);
}

TEST(Paths, ExistsAndAppend) {
  const fs::path dir = fs::temp_directory_path() / ("zul_paths_append_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  const std::string file = (dir / "log.txt").string();

  EXPECT_TRUE(PathExists((dir / "sub").string()));  // folders count
  EXPECT_FALSE(PathExists(file));
  EXPECT_FALSE(PathExists(""));
  // Each round opens the file afresh, so a mode that truncated would leave only the second line.
  for (const char* text : {"one\n", "two\n"}) {
    std::FILE* f = OpenAppend(file);
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
  }
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\ntwo\n");
  // No folder is ever made on the way.
  EXPECT_EQ(OpenAppend((dir / "missing" / "log.txt").string()), nullptr);
  EXPECT_FALSE(PathExists((dir / "missing").string()));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace platform
