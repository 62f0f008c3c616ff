/*
 * Builds navmeshes from small box layouts, then walks crowd agents over them and compares the
 * outcome with numbers worked out from the same boxes. The mesh tests look at paths, snapping,
 * error text, the in-memory cache and the input hash. The crowd tests follow one order: build a
 * mesh, create a crowd on it, add agents, set destinations, then call Update in fixed steps,
 * because agents plan and move only there. Where a crowd's remaining distance or end point needs a
 * reference, FindPath on the same mesh supplies it. The mesh cache and its build counter belong to
 * the whole process, so the test that uses them clears the one and compares differences of the
 * other.
 */
#include "engine/navmesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "engine/nav_crowd.h"
#include "tests/support/nav_boxes.h"

namespace sy {
namespace {

using stackyard_test::Block;
using stackyard_test::Floor;

// Frame limits below are written as seconds times 60 and so depend on this step: 20 * 60 frames is
// 20 simulated seconds.
constexpr float kDt = 1.0f / 60.0f;

// Is p inside the box's footprint shrunk by `inset` (negative grows it)?
bool InFootprint(const NavBox& b, glm::vec3 p, float inset) {
  // Turns the offset from the centre into the box's own axes. At yaw 90 an offset of (0, 0, -1)
  // gives lx = 1 and lz = 0, so the box's local +x points along world -z.
  const float yaw = glm::radians(b.yawDeg);
  const glm::vec3 d = p - b.center;
  const float lx = d.x * std::cos(yaw) - d.z * std::sin(yaw);
  const float lz = d.x * std::sin(yaw) + d.z * std::cos(yaw);
  // For a box 4 wide, an inset of 0.2 accepts |lx| up to 1.8 and an inset of -0.2 up to 2.2. The
  // grown shape keeps square corners, so a point 0.15 beyond both edges still counts as inside
  // although it is 0.21 from the corner.
  return std::abs(lx) <= b.size.x * 0.5f - inset && std::abs(lz) <= b.size.z * 0.5f - inset;
}

// Ground truth from the input boxes, independent of Recast: standing on a walkable top with
// `clearance` to its edges, and at least `clearance` away from every obstacle.
bool OnWalkableGround(const NavBuildInput& in, glm::vec3 p, float clearance) {
  bool onTop = false;
  for (const NavBox& b : in.walkable) {
    const float top = b.center.y + b.size.y * 0.5f;
    // The clearance has to hold within one single box, as floor continued by a neighbour is not
    // credited; boxes that only touch would therefore fail along their seam. The 0.3 in height
    // absorbs the rounding of mesh heights.
    if (std::abs(p.y - top) < 0.3f && InFootprint(b, p, clearance)) onTop = true;
  }
  if (!onTop) return false;
  for (const NavBox& b : in.obstacles) {
    // Height is ignored here, so an obstacle blocks its footprint at every level.
    if (InFootprint(b, p, -clearance)) return false;
  }
  return true;
}

// Every corner and every point along the segments between them.
void ExpectPathOnGround(const NavBuildInput& in, const std::vector<glm::vec3>& path) {
  // A fatal assertion leaves only this helper; the test that called it carries on with its next
  // line.
  ASSERT_GE(path.size(), 2u);
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    // Keeps samples at most 0.1 apart, and the added 1 avoids dividing by zero when two corners
    // coincide. A segment of 0.25 gets 1 + 2 = 3 steps, about 0.083 each.
    const int steps = 1 + static_cast<int>(glm::distance(path[i], path[i + 1]) / 0.1f);
    for (int s = 0; s <= steps; ++s) {
      const glm::vec3 p = glm::mix(path[i], path[i + 1], static_cast<float>(s) / steps);
      ASSERT_TRUE(OnWalkableGround(in, p, 0.2f)) << "segment " << i << " leaves the ground at ("
                                                 << p.x << ", " << p.y << ", " << p.z << ")";
    }
  }
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed build
// the result is null, so a test that dereferences it has to assert on it first.
std::shared_ptr<const NavMesh> BuildOrFail(const NavBuildInput& in) {
  std::string error;
  std::shared_ptr<const NavMesh> mesh = NavMesh::Build(in, &error);
  EXPECT_TRUE(mesh) << error;
  return mesh;
}

// Several tests pass a freshly built mesh straight in and keep no pointer of their own, so the
// crowd has to keep the mesh alive.
std::unique_ptr<NavCrowd> CrowdOn(std::shared_ptr<const NavMesh> mesh, int maxAgents = 32) {
  std::string error;
  NavCrowdSettings settings;
  settings.maxAgents = maxAgents;
  std::unique_ptr<NavCrowd> crowd = NavCrowd::Create(std::move(mesh), settings, &error);
  EXPECT_TRUE(crowd) << error;
  return crowd;
}

// Two 3-wide arms: along +x from the origin, then along +z at the far end.
NavBuildInput LCorridor() {
  // The floors overlap in the square x 7 to 10, z 0 to 3, which joins the arms. The inner corner
  // that paths bend around is at (7, 3).
  NavBuildInput in;
  in.walkable = {Floor(0, 0, 10, 3), Floor(7, 0, 10, 14)};
  return in;
}

// Ground heights come out quantised to cellHeight, so compare positions across the ground.
float FlatDistance(glm::vec3 a, glm::vec3 b) {
  return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z));
}

// The cast truncates, and 1.0f / kDt comes out just below 60, so one second runs 59 updates.
// Limits in the tests need room for a step less.
void RunFor(NavCrowd* crowd, float seconds) {
  for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) crowd->Update(kDt);
}

TEST(NavMesh, LCorridorPathTurnsTheCornerOnWalkableGround) {
  const NavBuildInput in = LCorridor();
  const auto mesh = BuildOrFail(in);
  ASSERT_TRUE(mesh);
  std::vector<glm::vec3> path;
  ASSERT_TRUE(mesh->FindPath({1, 0, 1.5f}, {8.5f, 0, 12.5f}, &path));
  EXPECT_GE(path.size(), 3u) << "a straight line would cut through the wall";
  ExpectPathOnGround(in, path);
  EXPECT_NEAR(glm::distance(path.front(), glm::vec3(1, 0, 1.5f)), 0.0f, 0.1f);
  EXPECT_NEAR(glm::distance(path.back(), glm::vec3(8.5f, 0, 12.5f)), 0.0f, 0.1f);
  // Around the corner is about 6.9 + 10.3; the straight line would be 13.3.
  EXPECT_GT(NavMesh::PathLength(path), 16.0f);
  // The expected 17.2 or so sits between the limits: the lower one catches a cut corner, this one
  // a path that swings wide or doubles back.
  EXPECT_LT(NavMesh::PathLength(path), 18.5f);
}

TEST(NavMesh, PathGoesAroundObstacle) {
  struct Case {
    const char* name;
    float height;  // a low block is still an obstacle, not a step
  };
  for (const Case& c : {Case{"tall", 2.0f}, Case{"low", 0.2f}}) {
    SCOPED_TRACE(c.name);
    NavBuildInput in;
    in.walkable = {Floor(-10, -10, 10, 10)};
    // Turned by 30 degrees, the block's corners lie off the axes, so a mix-up in the yaw direction
    // or a footprint treated as unturned shows up in the ground check.
    in.obstacles = {Block(0, 0, 4, 4, c.height, 30.0f)};
    const auto mesh = BuildOrFail(in);
    ASSERT_TRUE(mesh);
    std::vector<glm::vec3> path;
    ASSERT_TRUE(mesh->FindPath({-8, 0, 0}, {8, 0, 0}, &path));
    EXPECT_GE(path.size(), 3u);
    ExpectPathOnGround(in, path);
    // The straight line is 16 long. The turned block reaches about 2.73 to the side, so even a
    // path touching that corner measures about 16.9; 16.3 leaves some slack below that.
    EXPECT_GT(NavMesh::PathLength(path), 16.3f);
  }
}

TEST(NavMesh, FindNearestSnapsFarPointsOntoTheMesh) {
  // Filled by position, so adding or moving a member of NavBuildInput shifts what these values
  // mean.
  const auto mesh = BuildOrFail({{Floor(0, 0, 10, 10)}, {}, {}, 0.25f, 0.2f});
  ASSERT_TRUE(mesh);
  glm::vec3 out;
  // The point is 30 beyond the floor's edge and 5 above it, so a small fixed search box would find
  // nothing. The nearest mesh point is straight across, which is why z stays at 5.
  ASSERT_TRUE(mesh->FindNearest({40, 5, 5}, &out));
  EXPECT_NEAR(out.z, 5.0f, 0.3f);
  EXPECT_GT(out.x, 9.0f);
  EXPECT_LT(out.x, 9.6f);  // eroded by the agent radius
  EXPECT_NEAR(out.y, 0.0f, 0.25f);
}

TEST(NavMesh, BuildErrorsAreMessages) {
  struct Case {
    const char* expect;
    std::function<void(NavBuildInput&)> edit;
  };
  // Each edit breaks one thing in an otherwise valid 10 x 10 floor, so the message can be tied to
  // it. The last two inputs have well-formed boxes and fail for their extent: one is huge, and the
  // other is a strip 0.8 wide that loses at least 0.4 on either side to the agent radius.
  const Case cases[] = {
      {"no walkable", [](NavBuildInput& in) { in.walkable.clear(); }},
      {"walkable[0].size", [](NavBuildInput& in) { in.walkable[0].size.x = -1; }},
      {"obstacles[0].center",
       [](NavBuildInput& in) {
         in.obstacles = {Block(0, 0, 1, 1, 1)};
         // NaN compares false with everything, so a plain "below minimum or above maximum" check
         // would let it through.
         in.obstacles[0].center.x = std::numeric_limits<float>::quiet_NaN();
       }},
      {"cellSize", [](NavBuildInput& in) { in.cellSize = 0; }},
      {"agent.height", [](NavBuildInput& in) { in.agent.height = 0.3f; }},
      {"too large", [](NavBuildInput& in) { in.walkable[0] = Floor(0, 0, 5000, 5000); }},
      {"no walkable area", [](NavBuildInput& in) { in.walkable[0] = Floor(0, 0, 0.8f, 10); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect);
    NavBuildInput in;
    in.walkable = {Floor(0, 0, 10, 10)};
    c.edit(in);
    std::string error;
    EXPECT_EQ(NavMesh::Build(in, &error), nullptr);
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    // Without this the text left by Build would satisfy the check on BuildCached's own message.
    error.clear();
    EXPECT_EQ(NavMesh::BuildCached(in, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }
}

TEST(NavMesh, CacheBuildsEachInputOnce) {
  // Earlier tests may have left meshes in the cache; starting empty makes the first request below
  // a real build.
  NavMesh::ClearCache();
  NavBuildInput in;
  in.walkable = {Floor(0, 0, 20, 20)};
  in.obstacles = {Block(10, 10, 2, 2, 2)};
  const uint64_t before = NavMesh::BuildCount();
  std::string error;
  const auto first = NavMesh::BuildCached(in, &error);
  // An equal copy with its own vectors must hit the cache: the lookup goes by content, and the
  // same mesh object comes back.
  const auto again = NavMesh::BuildCached(NavBuildInput(in), &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first, again);
  EXPECT_EQ(NavMesh::BuildCount(), before + 1);

  in.obstacles[0].center.x = 5;
  const auto moved = NavMesh::BuildCached(in, &error);
  ASSERT_TRUE(moved) << error;
  // The first mesh is still held, so a different address really means another mesh and not reused
  // memory.
  EXPECT_NE(moved, first);
  EXPECT_EQ(NavMesh::BuildCount(), before + 2);
}

TEST(NavMesh, HashCoversEveryField) {
  NavBuildInput base;
  base.walkable = {Floor(0, 0, 20, 20)};
  base.obstacles = {Block(5, 5, 1, 1, 2)};
  // The copy's vectors live at other addresses, so this fails if the hash takes in anything but
  // their contents.
  EXPECT_EQ(base.Hash(), NavBuildInput(base).Hash());
  // A field is covered only if some edit here touches it, so a new member of NavBuildInput needs
  // its own entry.
  const std::function<void(NavBuildInput&)> edits[] = {
      [](NavBuildInput& in) { in.walkable[0].yawDeg = 1; },
      [](NavBuildInput& in) { in.obstacles[0].size.y = 3; },
      [](NavBuildInput& in) { in.obstacles.push_back(Block(1, 1, 1, 1, 1)); },
      // The same boxes on the other list describe a different world.
      [](NavBuildInput& in) { std::swap(in.walkable, in.obstacles); },
      [](NavBuildInput& in) { in.agent.radius = 0.4f; },
      [](NavBuildInput& in) { in.agent.maxSlopeDeg = 30; },
      [](NavBuildInput& in) { in.cellHeight = 0.1f; },
  };
  for (size_t i = 0; i < std::size(edits); ++i) {
    // Each edit starts from a fresh copy; if they piled up, an earlier change would hide a field
    // the hash leaves out.
    NavBuildInput changed = base;
    edits[i](changed);
    EXPECT_NE(changed.Hash(), base.Hash()) << "edit " << i;
  }
}

TEST(NavCrowd, AgentWalksTheLCorridorAndArrives) {
  const NavBuildInput in = LCorridor();
  const auto mesh = BuildOrFail(in);
  ASSERT_TRUE(mesh);
  auto crowd = CrowdOn(mesh);
  NavAgentParams params;
  params.stoppingDistance = 0.3f;
  const int id = crowd->AddAgent({1, 0, 1.5f}, params);
  ASSERT_GE(id, 0);
  const glm::vec3 goal(8.5f, 0, 12.5f);
  ASSERT_TRUE(crowd->SetDestination(id, goal));
  // Setting a destination only asks for a path. The plan is made during later updates, so the
  // agent is pending straight away.
  EXPECT_TRUE(crowd->PathPending(id));

  std::vector<glm::vec3> path;
  ASSERT_TRUE(mesh->FindPath(crowd->Position(id), goal, &path));
  const float pathLength = NavMesh::PathLength(path);

  // The count runs on into the walking loop, so the 20 second limit there includes the frames
  // spent waiting for the path.
  int frames = 0;
  while (crowd->PathPending(id) && frames < 10) crowd->Update(kDt), ++frames;
  ASSERT_FALSE(crowd->PathPending(id));
  // At most ten frames have passed, so the agent has hardly moved and its remaining distance
  // should still match the path planned from its start.
  EXPECT_NEAR(crowd->RemainingDistance(id), pathLength, 0.3f);

  float lastRemaining = crowd->RemainingDistance(id);
  // Facing is sampled on the straight part of each arm, well away from the turn near (7, 3). One
  // frame within 15 degrees is enough; yaw 90 faces +x and yaw 0 faces +z.
  bool sawFirstLegFacing = false, sawSecondLegFacing = false;
  for (; frames < 20 * 60 && !crowd->HasArrived(id); ++frames) {
    crowd->Update(kDt);
    const glm::vec3 p = crowd->Position(id);
    ASSERT_TRUE(OnWalkableGround(in, p, 0.1f))
        << "frame " << frames << " at " << p.x << ", " << p.z;
    const float yaw = crowd->FacingYawDeg(id);
    if (p.x > 3 && p.x < 5) sawFirstLegFacing |= std::abs(yaw - 90.0f) < 15.0f;
    if (p.z > 6 && p.z < 9) sawSecondLegFacing |= std::abs(yaw) < 15.0f;
    // Checked once per simulated second. The waiting loop has already used up some frames, so the
    // first check falls at frame 60 and not after a single step. Arrival is tested again because
    // Update may just have ended the walk, when the last drop can be less than 1.
    if (frames % 60 == 0 && !crowd->HasArrived(id)) {
      const float remaining = crowd->RemainingDistance(id);
      EXPECT_LT(remaining, lastRemaining - 1.0f) << "frame " << frames;
      lastRemaining = remaining;
    }
  }
  ASSERT_TRUE(crowd->HasArrived(id));
  EXPECT_TRUE(sawFirstLegFacing);
  EXPECT_TRUE(sawSecondLegFacing);
  EXPECT_LE(glm::distance(crowd->Position(id), crowd->Destination(id)), 0.3f + 0.05f);
  EXPECT_EQ(crowd->Velocity(id), glm::vec3(0.0f));
  // Exactly zero even though the agent may stand up to its stopping distance of 0.3 short of the
  // goal: arrival ends the measurement.
  EXPECT_EQ(crowd->RemainingDistance(id), 0.0f);
  const glm::vec3 settled = crowd->Position(id);
  RunFor(crowd.get(), 1.0f);
  // Compared exactly, since an arrived agent must not creep at all.
  EXPECT_EQ(crowd->Position(id), settled);
}

TEST(NavCrowd, UnreachableDestinationLeadsToNearestReachablePoint) {
  struct Case {
    const char* name;
    std::vector<NavBox> floors;
    glm::vec3 goal;
  };
  const Case cases[] = {
      {"off the mesh", {Floor(0, 0, 10, 10)}, {20, 0, 5}},
      {"on another island", {Floor(0, 0, 10, 10), Floor(14, 0, 20, 10)}, {17, 0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavBuildInput in;
    in.walkable = c.floors;
    const auto mesh = BuildOrFail(in);
    ASSERT_TRUE(mesh);
    std::vector<glm::vec3> path;
    ASSERT_TRUE(mesh->FindPath({2, 0, 5}, c.goal, &path));
    // In both cases the answer is the edge of the starting floor, which ends at x = 10 and is
    // eroded by the agent radius. The second floor starts at 14, across a gap no path can bridge.
    EXPECT_GT(path.back().x, 9.0f);
    EXPECT_LT(path.back().x, 9.6f);
    EXPECT_NEAR(path.back().z, 5.0f, 0.3f);

    auto crowd = CrowdOn(mesh);
    NavAgentParams params;
    params.stoppingDistance = 0.2f;
    const int id = crowd->AddAgent({2, 0, 5}, params);
    // Accepted even though the goal cannot be reached; the agent gets the nearest reachable point
    // instead of an error.
    ASSERT_TRUE(crowd->SetDestination(id, c.goal));
    RunFor(crowd.get(), 6.0f);
    EXPECT_TRUE(crowd->HasArrived(id));
    // Measured against the end of FindPath's route, so the crowd and the mesh query have to settle
    // on the same substitute point.
    EXPECT_LE(glm::distance(crowd->Position(id), path.back()), 0.2f + 0.05f);
  }
}

TEST(NavCrowd, StopResumeAndWarp) {
  NavBuildInput in;
  in.walkable = {Floor(-10, -10, 10, 10)};
  auto crowd = CrowdOn(BuildOrFail(in));
  NavAgentParams params;
  params.stoppingDistance = 0.2f;
  const int id = crowd->AddAgent({-8, 0, 0}, params);
  ASSERT_TRUE(crowd->SetDestination(id, {8, 0, 0}));
  RunFor(crowd.get(), 1.0f);
  EXPECT_GT(glm::length(crowd->Velocity(id)), 1.0f);

  // Stop: halts at once and stays put, the destination is kept.
  ASSERT_TRUE(crowd->Stop(id));
  crowd->Update(kDt);
  EXPECT_EQ(crowd->Velocity(id), glm::vec3(0.0f));
  const glm::vec3 held = crowd->Position(id);
  RunFor(crowd.get(), 1.0f);
  EXPECT_EQ(crowd->Position(id), held);
  EXPECT_TRUE(crowd->IsStopped(id));
  EXPECT_TRUE(crowd->HasDestination(id));
  // The floor is open, so the way left equals the straight-line distance.
  EXPECT_NEAR(crowd->RemainingDistance(id), glm::distance(held, crowd->Destination(id)), 0.05f);

  // No new destination is given: Resume has to pick up the one that Stop kept.
  ASSERT_TRUE(crowd->Resume(id));
  RunFor(crowd.get(), 6.0f);
  EXPECT_TRUE(crowd->HasArrived(id));
  EXPECT_NEAR(crowd->Position(id).x, 8.0f, 0.25f);

  // Warp while idle: lands on the snapped point and stays there.
  ASSERT_TRUE(crowd->Warp(id, {0, 0.5f, 5}));
  EXPECT_LT(FlatDistance(crowd->Position(id), {0, 0, 5}), 0.05f);
  // The finished goal at (8, 0, 0) must not draw the agent back after the warp.
  RunFor(crowd.get(), 1.0f);
  EXPECT_LT(FlatDistance(crowd->Position(id), {0, 0, 5}), 0.05f);

  // Warp mid-walk: replans from the new place and still gets there.
  ASSERT_TRUE(crowd->SetDestination(id, {8, 0, -8}));
  RunFor(crowd.get(), 0.5f);
  ASSERT_TRUE(crowd->Warp(id, {-8, 0, 8}));
  EXPECT_LT(FlatDistance(crowd->Position(id), {-8, 0, 8}), 0.05f);
  // Read before any update, so the warp itself has to clear the walking speed.
  EXPECT_EQ(crowd->Velocity(id), glm::vec3(0.0f));
  // The way from corner to corner is about 22.6, so arriving in 8 seconds takes an average speed
  // of roughly 2.8.
  RunFor(crowd.get(), 8.0f);
  EXPECT_TRUE(crowd->HasArrived(id));
  EXPECT_LE(FlatDistance(crowd->Position(id), {8, 0, -8}), 0.25f);

  // Warp far off the mesh snaps to its edge.
  ASSERT_TRUE(crowd->Warp(id, {50, 0, 0}));
  EXPECT_GT(crowd->Position(id).x, 9.0f);
  EXPECT_LT(crowd->Position(id).x, 9.6f);
}

TEST(NavCrowd, IdsAndParamsAreChecked) {
  NavBuildInput in;
  in.walkable = {Floor(-10, -10, 10, 10)};
  const auto mesh = BuildOrFail(in);
  std::string error;
  EXPECT_EQ(NavCrowd::Create(nullptr, {}, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(NavCrowd::Create(mesh, {0, 1.0f}, &error), nullptr);
  EXPECT_NE(error.find("maxAgents"), std::string::npos) << error;

  auto crowd = CrowdOn(mesh, 2);
  NavAgentParams bad;
  bad.radius = 2.0f;  // wider than the crowd allows
  EXPECT_EQ(crowd->AddAgent({0, 0, 0}, bad, &error), -1);
  EXPECT_NE(error.find("radius"), std::string::npos) << error;
  // Restores the valid radius, so the infinite speed is the only thing left to complain about.
  bad = {};
  bad.speed = std::numeric_limits<float>::infinity();
  EXPECT_EQ(crowd->AddAgent({0, 0, 0}, bad, &error), -1);
  EXPECT_NE(error.find("speed"), std::string::npos) << error;

  const int a = crowd->AddAgent({0, 0, 0}, {});
  const int b = crowd->AddAgent({2, 0, 0}, {});
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // The crowd was created for two agents, and a and b fill it.
  EXPECT_EQ(crowd->AddAgent({4, 0, 0}, {}, &error), -1);
  EXPECT_NE(error.find("full"), std::string::npos) << error;

  ASSERT_TRUE(crowd->RemoveAgent(a));
  const int c = crowd->AddAgent({4, 0, 0}, {});
  ASSERT_GE(c, 0);
  // The freed slot is the only one available, so an id must carry more than a slot number to tell
  // the two agents apart.
  EXPECT_NE(c, a) << "a reused slot must not revive the old id";
  // Covers a removed agent, the value AddAgent returns on failure, and a number far out of range.
  for (int stale : {a, -1, 12345}) {
    EXPECT_FALSE(crowd->IsValid(stale));
    EXPECT_FALSE(crowd->SetDestination(stale, {1, 0, 1}));
    EXPECT_FALSE(crowd->Warp(stale, {1, 0, 1}));
    EXPECT_FALSE(crowd->RemoveAgent(stale));
  }
  EXPECT_EQ(crowd->AgentCount(), 2);
  // The new agent took over the slot of a, so a Warp with the old id that got through would have
  // moved it to (1, 0, 1).
  EXPECT_NEAR(crowd->Position(c).x, 4.0f, 0.01f);
}

// Agents crossing over to the opposite side so that they have to avoid each other.
void RunCrossing(NavCrowd* crowd, std::vector<int>* ids, int frames) {
  // Eight agents stand on a ring of radius 7, each heading for the point opposite, so all their
  // lines cross at the centre. Agent 2 goes from (0, 0, 7) to (0, 0, -7) at speed 3.2; the
  // differing speeds keep the meeting from being perfectly symmetric.
  for (int i = 0; i < 8; ++i) {
    const float angle = glm::radians(45.0f * static_cast<float>(i));
    const glm::vec3 at(7.0f * std::cos(angle), 0, 7.0f * std::sin(angle));
    NavAgentParams params;
    params.speed = 3.0f + 0.1f * static_cast<float>(i);
    ids->push_back(crowd->AddAgent(at, params));
    crowd->SetDestination(ids->back(), -at);
  }
  for (int f = 0; f < frames; ++f) crowd->Update(kDt);
}

TEST(NavCrowd, IdenticalCrowdsStayBitwiseIdentical) {
  NavBuildInput in;
  in.walkable = {Floor(-10, -10, 10, 10)};
  in.obstacles = {Block(0, 0, 1.5f, 1.5f, 2)};
  const auto mesh = BuildOrFail(in);
  // Both crowds share one mesh and run one after the other, so anything the first run left behind
  // in the mesh would show in the second.
  auto first = CrowdOn(mesh);
  auto second = CrowdOn(mesh);
  std::vector<int> idsA, idsB;
  RunCrossing(first.get(), &idsA, 300);
  RunCrossing(second.get(), &idsB, 300);
  ASSERT_EQ(idsA, idsB);
  bool anyMoved = false;
  for (size_t i = 0; i < idsA.size(); ++i) {
    const glm::vec3 a = first->Position(idsA[i]), b = second->Position(idsB[i]);
    // Compares bytes because == would accept 0 and -0 as equal.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "agent " << i;
    // An agent that has already crossed is back at radius 7 and does not count here, so one agent
    // still off the ring after the 300 steps is enough.
    anyMoved |= std::abs(glm::length(a) - 7.0f) > 1.0f;  // left the starting ring
  }
  EXPECT_TRUE(anyMoved);
}

TEST(NavCrowd, GatheringAtOnePointSettles) {
  NavBuildInput in;
  in.walkable = {Floor(-10, -10, 10, 10)};
  auto crowd = CrowdOn(BuildOrFail(in));
  NavAgentParams params;
  params.stoppingDistance = 0.3f;
  std::vector<int> ids;
  for (int i = 0; i < 8; ++i) {
    // The 10 degrees and the goal away from the centre give the agents unequal distances, so they
    // do not all reach the point together.
    const float angle = glm::radians(45.0f * static_cast<float>(i) + 10.0f);
    ids.push_back(crowd->AddAgent({6.0f * std::cos(angle), 0, 6.0f * std::sin(angle)}, params));
    ASSERT_TRUE(crowd->SetDestination(ids.back(), {1, 0, 1}));
  }
  RunFor(crowd.get(), 10.0f);
  std::vector<glm::vec3> settled;
  for (int id : ids) {
    // Two agents within 0.3 of the goal are at most 0.6 apart, yet the spacing below demands more
    // than 0.8. So agents held off by the others must count as arrived too.
    EXPECT_TRUE(crowd->HasArrived(id)) << "agent " << id;
    EXPECT_LT(glm::length(crowd->Velocity(id)), 1e-3f) << "agent " << id;
    settled.push_back(crowd->Position(id));
  }
  // Two more seconds show whether the packed group keeps jostling after it has arrived.
  RunFor(crowd.get(), 2.0f);
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_LT(glm::distance(crowd->Position(ids[i]), settled[i]), 0.01f) << "agent " << i;
    for (size_t j = i + 1; j < ids.size(); ++j) {
      EXPECT_GT(glm::distance(settled[i], settled[j]), 0.8f) << "agents " << i << ", " << j;
    }
  }
}

// Standing agents are fixed: a walker whose straight line runs through one goes around it
// without shoving it, and reaches its goal.
TEST(NavCrowd, WalkerGoesAroundAStandingAgentWithoutMovingIt) {
  NavBuildInput in;
  in.walkable = {Floor(-10, -4, 10, 4)};
  auto crowd = CrowdOn(BuildOrFail(in));
  NavAgentParams params;
  params.stoppingDistance = 0.2f;
  const int standing = crowd->AddAgent({0, 0, 0}, params);
  // Starting 0.1 to the side avoids an exact tie between passing left and right. The direct line
  // still runs 0.05 from the standing agent's centre.
  const int walker = crowd->AddAgent({-6, 0, 0.1f}, params);
  const glm::vec3 held = crowd->Position(standing);
  ASSERT_TRUE(crowd->SetDestination(walker, {6, 0, 0}));
  float closest = 100.0f;
  for (int f = 0; f < 8 * 60 && !crowd->HasArrived(walker); ++f) {
    crowd->Update(kDt);
    closest = std::min(closest, FlatDistance(crowd->Position(walker), held));
  }
  EXPECT_TRUE(crowd->HasArrived(walker));
  EXPECT_EQ(crowd->Position(standing), held);
  EXPECT_GT(closest, 0.9f) << "the walker cut through the standing agent";
}

// A stopped agent keeps answering for where it stands; a new destination given while stopped
// is what the remaining distance measures.
TEST(NavCrowd, RemainingDistanceFollowsANewDestinationWhileStopped) {
  NavBuildInput in;
  in.walkable = {Floor(-10, -10, 10, 10)};
  auto crowd = CrowdOn(BuildOrFail(in));
  const int id = crowd->AddAgent({0, 0, 0}, {});
  ASSERT_TRUE(crowd->Stop(id));
  ASSERT_TRUE(crowd->SetDestination(id, {5, 0, 0}));
  // No update has run yet, so the distance has to be right before a path has been planned.
  EXPECT_NEAR(crowd->RemainingDistance(id), 5.0f, 0.1f);
  RunFor(crowd.get(), 0.5f);
  ASSERT_TRUE(crowd->SetDestination(id, {0, 0, 8}));
  EXPECT_NEAR(crowd->RemainingDistance(id), 8.0f, 0.1f);
  ASSERT_TRUE(crowd->Resume(id));
  RunFor(crowd.get(), 1.0f);
  // Of the 8 to go, more than 2 must be covered in the first second after Resume.
  EXPECT_LT(crowd->RemainingDistance(id), 6.0f);
}

// Walkers find their neighbours through a grid that keeps standing agents in their cells: an
// agent warped, removed or added (in a freed slot) between steps must be where the grid says.
TEST(NavCrowd, WalkersSeeStandingAgentsWhereverTheyWerePlaced) {
  NavBuildInput in;
  in.walkable = {Floor(-10, -10, 10, 10)};
  const auto mesh = BuildOrFail(in);
  struct Case {
    const char* name;
    // Runs after the walker was added and before it gets its destination.
    std::function<int(NavCrowd&)> place;  // returns the standing agent in the walker's way, or -1
  };
  NavAgentParams params;
  params.stoppingDistance = 0.2f;
  const std::vector<Case> cases = {
      {"warped into the way",
       [&](NavCrowd& c) {
         const int id = c.AddAgent({0, 0, 8}, params);
         // This step lets the grid record the agent at its first place; only then can the warp
         // leave an outdated cell behind.
         c.Update(kDt);
         c.Warp(id, {0, 0, 0});
         return id;
       }},
      {"warped out of the way",
       [&](NavCrowd& c) {
         const int id = c.AddAgent({0, 0, 0}, params);
         c.Update(kDt);
         c.Warp(id, {0, 0, 8});
         return -1;
       }},
      {"removed from the way",
       [&](NavCrowd& c) {
         const int id = c.AddAgent({0, 0, 0}, params);
         c.Update(kDt);
         c.RemoveAgent(id);
         return -1;
       }},
      {"added in the way in a freed slot",
       [&](NavCrowd& c) {
         const int far = c.AddAgent({0, 0, 8}, params);
         c.Update(kDt);
         // Frees the slot after the grid has seen its agent at (0, 0, 8); the next agent reuses it
         // at the origin.
         c.RemoveAgent(far);
         return c.AddAgent({0, 0, 0}, params);
       }},
      {"added, removed and added again in the way before a step",
       [&](NavCrowd& c) {
         // No step runs between the calls, so the grid meets both additions and the removal at
         // once.
         c.RemoveAgent(c.AddAgent({0, 0, 8}, params));
         return c.AddAgent({0, 0, 0}, params);
       }},
  };
  for (const Case& tc : cases) {
    auto crowd = CrowdOn(mesh);
    const int walker = crowd->AddAgent({-6, 0, 0.1f}, params);
    const int standing = tc.place(*crowd);
    ASSERT_TRUE(crowd->SetDestination(walker, {6, 0, 0.1f}));
    float closest = 100.0f, sideways = 0.0f;
    for (int f = 0; f < 8 * 60 && !crowd->HasArrived(walker); ++f) {
      crowd->Update(kDt);
      const glm::vec3 at = crowd->Position(walker);
      // Start and goal share z = 0.1, so an undisturbed walk stays on that line and any deviation
      // is steering.
      sideways = std::max(sideways, std::abs(at.z - 0.1f));
      if (standing >= 0) closest = std::min(closest, FlatDistance(at, crowd->Position(standing)));
    }
    EXPECT_TRUE(crowd->HasArrived(walker)) << tc.name;
    if (standing >= 0) {
      EXPECT_GT(closest, 0.9f) << tc.name << ": the walker cut through the standing agent";
    } else {
      EXPECT_LT(sideways, 0.05f) << tc.name << ": the walker steered around an agent not there";
    }
  }
}

// On a walk with more corners than the crowd steers by, the path left is read every step: it
// must follow the walker (and a new destination given mid-walk) as a fresh plan from where it
// stands does.
TEST(NavCrowd, RemainingDistanceFollowsAWalkWithManyCorners) {
  NavBuildInput in;
  in.walkable = {Floor(-12, -12, 12, 12)};
  // Walls across the floor, open at alternate ends: the way winds back and forth.
  for (int w = 0; w < 5; ++w) {
    // Each wall is 20 long on a floor 24 wide. Wall 0 at z = -8 spans x from -12 to 8 and leaves a
    // gap of 4 on the right; wall 1 at z = -4 spans -8 to 12 and leaves it on the left.
    const float z = -8.0f + 4.0f * static_cast<float>(w);
    in.obstacles.push_back(Block(w % 2 == 0 ? -2.0f : 2.0f, z, 20.0f, 0.6f, 2.0f));
  }
  const auto mesh = BuildOrFail(in);
  auto crowd = CrowdOn(mesh);
  const int id = crowd->AddAgent({-10, 0, -11}, {});
  ASSERT_TRUE(crowd->SetDestination(id, {10, 0, 11}));
  std::vector<glm::vec3> corners;
  int checked = 0;
  for (int f = 0; f < 40 * 60 && !crowd->HasArrived(id); ++f) {
    // After six seconds the goal moves to the other side beyond the last wall, whose gap is on the
    // right, so the rest of the route changes length while the agent is under way.
    if (f == 6 * 60) {
      ASSERT_TRUE(crowd->SetDestination(id, {-10, 0, 11}));
    }
    crowd->Update(kDt);
    // While the new plan is pending there is no finished path to compare with a fresh one.
    if (crowd->PathPending(id)) continue;
    ASSERT_TRUE(mesh->FindPath(crowd->Position(id), crowd->Destination(id), &corners));
    const float fresh = NavMesh::PathLength(corners);
    // The crowd adjusts its path as it goes and may round corners a little differently, so the
    // allowance grows with length: a way of 40 may be off by 2.3.
    ASSERT_NEAR(crowd->RemainingDistance(id), fresh, 0.05f * fresh + 0.3f) << "frame " << f;
    // Counts the frames whose fresh path has more than six points, to prove that the long case
    // really came up.
    checked += corners.size() > 6 ? 1 : 0;
  }
  EXPECT_TRUE(crowd->HasArrived(id));
  EXPECT_GT(checked, 60) << "the walk never had more corners ahead than the crowd steers by";
}

// Agents waiting for a path are stepped by Detour's crowd and everyone else by ours, in the same
// update: a walker far from an agent that asks for a path every other step walks exactly as it
// does alone.
TEST(NavCrowd, WalkerIsUnaffectedByAFarAgentWaitingForPaths) {
  NavBuildInput in;
  in.walkable = {Floor(-10, -10, 10, 10)};
  const auto mesh = BuildOrFail(in);
  auto walk = [&](bool otherAsks) {
    auto crowd = CrowdOn(mesh);
    const int walker = crowd->AddAgent({-8, 0, -8}, {});
    const int other = crowd->AddAgent({8, 0, 8}, {});
    EXPECT_TRUE(crowd->SetDestination(walker, {8, 0, -6}));
    std::vector<glm::vec3> track;
    for (int f = 0; f < 10 * 60 && !crowd->HasArrived(walker); ++f) {
      // The goal switches between z = 7 and z = 8, so each request differs from the last and calls
      // for a new path. The agent stays far from the walker, which ends near z = -6.
      if (otherAsks && f % 2 == 0) crowd->SetDestination(other, {8, 0, f % 4 == 0 ? 7.0f : 8.0f});
      crowd->Update(kDt);
      track.push_back(crowd->Position(walker));
    }
    EXPECT_TRUE(crowd->HasArrived(walker));
    return track;
  };
  const std::vector<glm::vec3> alone = walk(false), beside = walk(true);
  // Equal lengths mean the walker arrived on the same frame in both runs, and they keep the index
  // below in range.
  ASSERT_EQ(alone.size(), beside.size());
  for (size_t f = 0; f < alone.size(); ++f) ASSERT_EQ(alone[f], beside[f]) << "frame " << f;
}

// Walkers only skip velocity sampling when walking on clears everyone: two walkers meeting
// head-on steer apart well before they touch, rather than bumping and sliding past.
TEST(NavCrowd, HeadOnWalkersSteerApartBeforeTheyMeet) {
  NavBuildInput in;
  in.walkable = {Floor(-10, -3, 10, 3)};
  auto crowd = CrowdOn(BuildOrFail(in));
  NavAgentParams params;
  params.stoppingDistance = 0.2f;
  const int a = crowd->AddAgent({-6, 0, 0}, params);
  const int b = crowd->AddAgent({6, 0, 0.05f}, params);
  ASSERT_TRUE(crowd->SetDestination(a, {6, 0, 0}));
  ASSERT_TRUE(crowd->SetDestination(b, {-6, 0, 0}));
  // Negative means not measured yet. If the two never came within 1.5 of each other, the value
  // stays at -1 and the final check fails.
  float sideways = -1.0f;  // how far apart across the floor when 1.5 m apart along it
  for (int f = 0; f < 10 * 60 && !(crowd->HasArrived(a) && crowd->HasArrived(b)); ++f) {
    crowd->Update(kDt);
    const glm::vec3 pa = crowd->Position(a), pb = crowd->Position(b);
    // Taken once, on the first frame below 1.5. Without any steering the two would be only about
    // 0.05 apart sideways here.
    if (sideways < 0 && std::abs(pa.x - pb.x) < 1.5f) sideways = std::abs(pa.z - pb.z);
  }
  EXPECT_TRUE(crowd->HasArrived(a));
  EXPECT_TRUE(crowd->HasArrived(b));
  EXPECT_GT(sideways, 0.4f) << "the walkers only parted on contact";
}

// Two small groups swapping the ends of a corridor at the site's 30 Hz crowd step, over corridor
// widths, group sizes and offsets: every walker passes the other group head-on, and all get
// through without pressing into each other. Walkers that kept a stale avoidance choice got
// stuck; walkers that did not avoid pushed 12 cm into each other.
TEST(NavCrowd, GroupsSwappingTheEndsOfACorridorPassWithoutPressingIntoEachOther) {
  // The remainders and the integer division spread the variants: layout 7 gives half = 3.0, three
  // walkers per side and shift = 0.3. Each shift is run with all three widths.
  for (int layout = 0; layout < 12; ++layout) {
    const float half = 2.5f + 0.5f * static_cast<float>(layout % 3);
    const int perSide = 2 + layout % 2;
    const float shift = 0.15f * static_cast<float>(layout / 3);
    NavBuildInput in;
    in.walkable = {Floor(-10, -half, 10, half)};
    auto crowd = CrowdOn(BuildOrFail(in));
    NavAgentParams params;
    params.stoppingDistance = 0.3f;
    std::vector<int> ids;
    for (int i = 0; i < 2 * perSide; ++i) {
      const float side = i < perSide ? -1.0f : 1.0f;
      // Centres each row and moves the groups in opposite directions. With three per side and
      // shift 0.3 the left group stands at -1.2, -0.3 and 0.6, the right one at -0.6, 0.3 and 1.2.
      const float z =
          0.9f * (static_cast<float>(i % perSide) - 0.5f * static_cast<float>(perSide - 1)) +
          side * shift;
      ids.push_back(crowd->AddAgent({side * 7.0f, 0, z}, params));
      ASSERT_TRUE(crowd->SetDestination(ids.back(), {-side * 7.0f, 0, z}));
    }
    float deepest = 0.0f;
    bool all = false;
    for (int f = 0; f < 15 * 30 && !all; ++f) {
      crowd->Update(1.0f / 30.0f);
      // Assumed true on every step until some walker has not arrived, so the loop ends on the
      // first step that finds all of them at their goals.
      all = true;
      for (size_t a = 0; a < ids.size(); ++a) {
        all = all && crowd->HasArrived(ids[a]);
        for (size_t b = a + 1; b < ids.size(); ++b) {
          const float gap = FlatDistance(crowd->Position(ids[a]), crowd->Position(ids[b]));
          // Overlap of the two bodies: the sum of their radii minus the distance between centres.
          // It is negative while they are apart, so deepest stays at 0 unless a pair presses
          // together.
          deepest = std::max(deepest, 2.0f * params.radius - gap);
        }
      }
    }
    EXPECT_TRUE(all) << "layout " << layout << ": not every walker got through";
    EXPECT_LT(deepest, 0.06f) << "layout " << layout << ": walkers pressed into each other";
  }
}

}  // namespace
}  // namespace sy
