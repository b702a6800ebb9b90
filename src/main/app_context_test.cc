#include "main/app_context.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quarvel {
namespace {

// The version is written once, in CMakeLists.txt; the page's package must carry the same.
TEST(AppVersion, ThePagesPackageCarriesTheProgramsVersion) {
  const AssetTable no_assets{};
  auto context = build_app_context(no_assets);
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->config.version, to_string(context->package_info.version));

  std::ifstream file(std::string(QUARVEL_SOURCE_DIR) + "/ui/package.json");
  ASSERT_TRUE(file) << "ui/package.json";
  const Json package = Json::parse(file, nullptr, /*allow_exceptions=*/false);
  ASSERT_TRUE(package.is_object() && package.contains("version")) << "ui/package.json";
  EXPECT_EQ(package["version"], context->config.version)
      << "ui/package.json and CMakeLists.txt name different versions";
}

}  // namespace
}  // namespace quarvel
