// The palette file: parsing, errors that name the field, and the shipped theme.
#include <gtest/gtest.h>

#include "render/theme.h"

namespace sy::render {
namespace {

// Two hex digits make one channel, divided by 255: 80 is 128, so green comes out near 0.502. Six
// digits leave alpha at 1.
TEST(Theme, ParsesHexColours) {
  const auto c = ParseHexColor("#FF8000");
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(c->r, 1);
  EXPECT_NEAR(c->g, 128 / 255.f, 1e-6);
  EXPECT_FLOAT_EQ(c->b, 0);
  EXPECT_FLOAT_EQ(c->a, 1);
  // The leading # is optional, and a fourth pair of digits is the alpha, again 128 / 255.
  EXPECT_NEAR(ParseHexColor("00000080")->a, 128 / 255.f, 1e-6);
  for (const char* bad : {"", "#", "#12345", "#1234567", "#GG0000", "red"})
    EXPECT_FALSE(ParseHexColor(bad)) << bad;
}

TEST(Theme, ErrorsNameTheFileAndTheField) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The first two expected texts quote the bad value as JSON, so a string keeps its quotes and a
  // number has none. The last input is cut off mid-object, and the JSON library's own message must
  // follow the file name.
  const Case cases[] = {
      {R"({"colors": {"sky": "#CDE7"}})", "theme.json: colors.sky: \"#CDE7\""},
      {R"({"colors": {"sky": 12}})", "colors.sky: 12"},
      {R"({"colours": {}})", "\"colors\" object"},
      {R"({"colors": {"sky": )", "theme.json: [json.exception.parse_error"},
  };
  for (const Case& c : cases) {
    const auto r = Theme::Parse(c.text, "theme.json");
    EXPECT_FALSE(r) << c.text;
    // A substring match, so wording around the expected part may change freely.
    EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
  }
  const auto missing = Theme::LoadFile("/nonexistent/theme.json");
  EXPECT_NE(missing.error.find("/nonexistent/theme.json"), std::string::npos);
}

TEST(Theme, ShippedThemeHasEveryRole) {
  const auto r = Theme::LoadFile(std::string(STACKYARD_SOURCE_DIR) + "/assets/theme.json");
  // Stops the test here on a failed load, before r.theme is dereferenced below.
  ASSERT_TRUE(r) << r.error;
  for (const char* role :
       {"ground", "path",          "road",       "laneMark",   "water",  "itemRaw", "goods1",
        "goods2", "goods3",        "money",      "coin",       "player", "worker",  "carrier",
        "skin",   "unlockOutline", "unlockFill", "unlockBack", "hazard", "wall",    "sky"})
    EXPECT_TRUE(r.theme->Has(role)) << role;
  EXPECT_NEAR(r.theme->Get("sky").b, 0xF0 / 255.f, 1e-6);
  // A missing role is loud, not black.
  EXPECT_EQ(r.theme->Get("no such role"), (Color{1, 0, 1, 1}));
}

}  // namespace
}  // namespace sy::render
