// The space a storage folder of the client takes.
#include <gtest/gtest.h>

#include "../app_test_util.hpp"
#include "marnox/app/storage.hpp"

namespace fs = std::filesystem;
namespace test = marnox::app::test;
using marnox::app::storage::directory_size;

namespace directory_size_test {
namespace {

TEST(DirectorySize, CountsRegularFilesOnly) {
  test::TempDir root, big;
  test::write_file(root.path / "a", std::string(10, 'x'));
  test::write_file(root.path / "sub" / "deeper" / "b", std::string(5, 'y'));
  test::write_file(big.path / "huge", std::string(1000, 'z'));
  fs::create_directory_symlink(big.path, root.path / "link-to-big");
  fs::create_symlink(big.path / "huge", root.path / "link-to-file");
  EXPECT_EQ(directory_size(root.path), 15u);
  EXPECT_EQ(directory_size(root.path / "missing"), 0u);
  EXPECT_EQ(directory_size(root.path / "a"), 0u) << "a file is not a directory to walk";
}

}  // namespace
}  // namespace directory_size_test
