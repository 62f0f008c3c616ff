// SiteFeed refuses a scene it cannot feed, naming what is missing.
#include "sim/site_feed.h"

#include <gtest/gtest.h>

#include "engine/world.h"
#include "items/item_get_and_put.h"

namespace game {
namespace {

TEST(SiteFeed, AttachNamesWhatTheSceneLacks) {
  struct Case {
    bool itemStation, staffStation;
    std::string error;
  };
  const Case cases[] = {
      {false, true, "the scene has no item station"},
      {true, false, "the scene has no staff station"},
      {true, true, "no template named \"Item\""},  // a bare world has no templates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    sy::World w;
    if (c.itemStation) w.CreateNode("Items")->AddComponent<ItemGetAndPut>();
    if (c.staffStation) w.CreateNode("Staff")->AddComponent<ItemGetAndPut>()->isAI = true;
    w.CreateNode("Money")->AddComponent<ItemGetAndPut>()->isMoney = true;  // never fed
    SiteFeed feed;
    const std::string error = feed.Attach(w);
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    feed.AfterFrame(w);  // a refused feed still runs harmlessly
    EXPECT_EQ(feed.delivered(), 0);
  }
}

}  // namespace
}  // namespace game
