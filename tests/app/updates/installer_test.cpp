// The pieces of an installation that need no running client: the install form by file
// ending, the staging name, the offered artefact's reader, and a final rename that fails
// coming back as an error with the running program left alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "marnox/app/updates/installer.hpp"
#include "marnox/app/updates/self_replace.hpp"

namespace marnox::app::updates {
namespace {

namespace fs = std::filesystem;

TEST(InstallForm, ByFileEnding) {
  struct Case {
    const char* path;
    InstallForm form;
  } cases[] = {
      {"/d/marnox_1.16.0_amd64.deb", InstallForm::Deb},
      {"/d/m.DEB", InstallForm::Deb},
      {"/d/m.x86_64.rpm", InstallForm::Rpm},
      {"/d/m.tar.gz", InstallForm::Tarball},
      {"/d/m.TAR.GZ", InstallForm::Tarball},
      {"/d/Marnox.AppImage", InstallForm::AppImage},
      {"/d/MARNOX.APPIMAGE", InstallForm::AppImage},
      {"/d/m.tgz", InstallForm::Unsupported},
      {"/d/m.gz", InstallForm::Unsupported},
      {"/d/deb", InstallForm::Unsupported},
  };
  for (const auto& c : cases) EXPECT_EQ(install_form(c.path), c.form) << c.path;
}

TEST(InstallForm, StagingNameReplacesTheLastExtension) {
  struct Case {
    const char* path;
    const char* staged;
  } cases[] = {
      {"/a/Marnox.AppImage", "/a/Marnox.new"},
      {"/a/Marnox", "/a/Marnox.new"},
      {"/a/marnox-1.2.AppImage", "/a/marnox-1.2.new"},
      {"/a/.hidden", "/a/.hidden.new"},
  };
  for (const auto& c : cases) EXPECT_EQ(staging_path(c.path), fs::path(c.staged)) << c.path;
}

// A rename that fails ends the program with status 1 and the text on standard error: it
// does not come back to a caller that would answer as if the update could go on.
TEST(SelfReplace, AFailedRenameEndsTheProcessWithItsTextAndLeavesTheStagedFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test's child runs this test again from its start: it takes the parent's folder.
  const char* given = std::getenv("MARNOX_SELFREPLACE_DIR");
  const fs::path dir =
      given ? fs::path(given) : fs::temp_directory_path() / ("marnox-selfreplace-" + std::to_string(::getpid()));
  if (!given) {
    fs::create_directories(dir / "target" / "inside");
    std::ofstream(dir / "staged") << "new";
    ::setenv("MARNOX_SELFREPLACE_DIR", dir.c_str(), 1);
  }
  const std::string text = "self_replace: rename " + (dir / "staged").string() + " -> " + (dir / "target").string() +
                           " failed: Is a directory \\(os error 21\\)\n";
  EXPECT_EXIT(replace_and_restart(dir / "target", dir / "staged"), testing::ExitedWithCode(1), text);
  EXPECT_TRUE(fs::exists(dir / "staged"));
  EXPECT_TRUE(fs::is_directory(dir / "target" / "inside"));
  ::unsetenv("MARNOX_SELFREPLACE_DIR");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace marnox::app::updates
