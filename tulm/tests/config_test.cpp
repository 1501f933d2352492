/*
 * Checks that TULM text loads into a configuration and that registries are found by name. Relative
 * cache paths are joined to the base directory if one is given, and a later line for the same key
 * replaces an earlier one.
 */
#include "tulm/src/config/config.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

TEST(Config, Loads) {
  // The second acme line wins, doubled quotes inside a quoted key become single ones, and
  // /other::dir has no effect.
  const auto config = load_tulm_config(
      ".!tulm\n(/registries)\nacme=../reg\ndefault=/srv/libs\n\"my \"\"own\"\" reg\"=mine\nacme=./reg\n()\n"
      "/cache::dir=cache\n/other::dir=x\n",
      "/p");
  ASSERT_TRUE(config) << config.error().display();
  EXPECT_EQ(config->base_dir, "/p");
  EXPECT_EQ(config->cache_dir, "/p/cache");
  EXPECT_EQ(config->registries,
            (std::map<std::string, std::string, std::less<>>{
                {"acme", "./reg"}, {"default", "/srv/libs"}, {"my \"own\" reg", "mine"}}));
  EXPECT_EQ(registry_url_for(*config, "acme"), "./reg");
  // An unknown name falls back to "default", and to nothing if that is missing too.
  EXPECT_EQ(registry_url_for(*config, "zeta"), "/srv/libs");
  EXPECT_EQ(registry_url_for(TulmConfig{}, "zeta"), std::nullopt);

  struct Case {
    std::string_view text;
    std::optional<std::string> base;
    std::optional<std::string> cache;
  };
  // An empty directory counts as unset.
  const Case cases[] = {
      {".!tulm\n/cache::dir=/abs\n", "/p", "/abs"},
      {".!tulm\n/cache::dir=\n", "/p", std::nullopt},
      {".!tulm\n/cache::dir=rel\n", std::nullopt, "rel"},
      {".!tulm\n/cache::dir=a\n/cache::dir=b\n", "/p", "/p/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(load_tulm_config(c.text, c.base)->cache_dir, c.cache) << c.text;
  // References across lines resolve before the configuration is read.
  const auto referring = load_tulm_config(".!tulm\n/base::at=/srv\n/registries::acme=$/base::at.d\n", std::nullopt);
  ASSERT_TRUE(referring) << referring.error().display();
  EXPECT_EQ(referring->registries.at("acme"), "/srv.d");
  EXPECT_EQ(load_tulm_config(".!tulm\n!int\n", "/p").error().display(), "MetadataWithoutTargetError");
  EXPECT_EQ(load_tulm_config("no final line feed", "/p").error().display(), "MISSING_FINAL_EOL_ERROR");
}

}  // namespace
}  // namespace nilvo
