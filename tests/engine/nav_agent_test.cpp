// Navigation agents as scene components: markers build the mesh, agents walk it.
#include <gtest/gtest.h>

#include <functional>

#include "engine/nav_agent.h"

namespace sy {
namespace {

Node* Box(World& w, const char* name, Vec3 pos, Vec3 size, bool walkable) {
  Node* n = w.CreateNode(name);
  n->SetPosition(pos);
  if (walkable) {
    n->AddComponent<NavSurface>()->size = size;
  } else {
    n->AddComponent<NavObstacle>()->size = size;
  }
  return n;
}

// An L: a corridor along +x, then one along +z.
void BuildL(World& w) {
  Box(w, "Leg1", {5, -0.05f, 0}, {12, 0.1f, 3}, true);
  Box(w, "Leg2", {10, -0.05f, 6}, {3, 0.1f, 12}, true);
}

TEST(NavAgent, WalksAnLShapedCorridorAndArrivesWithinStoppingDistance) {
  World w;
  BuildL(w);
  Node* walker = w.CreateNode("Walker");
  walker->SetPosition({0, 0, 0});
  auto* agent = walker->AddComponent<NavMeshAgent>();
  agent->stoppingDistance = 1.75f;
  agent->speed = 4;
  w.Tick(1.f / 60);
  ASSERT_TRUE(agent->isOnNavMesh()) << w.FindSystem<NavigationSystem>()->lastError();
  const Vec3 goal{10, 0, 11};
  agent->SetDestination(goal);
  w.Tick(1.f / 60);
  EXPECT_FALSE(agent->pathPending());
  float last = agent->remainingDistance();
  EXPECT_GT(last, 14.f);  // around the corner, longer than the straight line (~14.9) minus slack
  for (int s = 0; s < 8; ++s) {
    for (int i = 0; i < 60; ++i) w.Tick(1.f / 60);
    const float now = agent->remainingDistance();
    if (now == 0) break;
    EXPECT_LT(now, last);
    last = now;
  }
  const Vec3 p = walker->position();
  EXPECT_LE(glm::length(Vec3(p.x - goal.x, 0, p.z - goal.z)), 1.75f + 0.3f);
  EXPECT_LT(glm::length(agent->velocity()), 0.05f);
}

TEST(NavAgent, OffMeshDestinationGoesToTheNearestReachablePoint) {
  World w;
  Box(w, "Floor", {0, -0.05f, 0}, {10, 0.1f, 10}, true);
  Node* walker = w.CreateNode("Walker");
  auto* agent = walker->AddComponent<NavMeshAgent>();
  w.Tick(1.f / 60);
  agent->SetDestination({30, 0, 0});
  for (int i = 0; i < 300; ++i) w.Tick(1.f / 60);
  EXPECT_GT(walker->position().x, 3.5f);
  EXPECT_LT(walker->position().x, 5.f);
}

TEST(NavAgent, DisabledAgentLeavesTheNodeToCodeAndSnapsBackWhenEnabled) {
  World w;
  Box(w, "Floor", {0, -0.05f, 0}, {10, 0.1f, 10}, true);
  Node* walker = w.CreateNode("Walker");
  auto* agent = walker->AddComponent<NavMeshAgent>();
  w.Tick(1.f / 60);
  agent->SetEnabled(false);
  walker->SetPosition({2, 3, 2});  // lifted by code, e.g. a hop
  for (int i = 0; i < 10; ++i) w.Tick(1.f / 60);
  EXPECT_FLOAT_EQ(walker->position().y, 3);
  agent->SetEnabled(true);
  w.Tick(1.f / 60);
  EXPECT_NEAR(walker->position().y, 0, 0.3f);
  EXPECT_NEAR(walker->position().x, 2, 0.1f);
}

TEST(NavAgent, SpeedChangesApplyToTheLiveAgent) {
  World w;
  Box(w, "Floor", {0, -0.05f, 0}, {40, 0.1f, 4}, true);
  Node* walker = w.CreateNode("Walker");
  walker->SetPosition({-15, 0, 0});
  auto* agent = walker->AddComponent<NavMeshAgent>();
  agent->acceleration = 1000;
  w.Tick(1.f / 60);
  agent->SetDestination({15, 0, 0});
  agent->speed = 2;
  for (int i = 0; i < 60; ++i) w.Tick(1.f / 60);
  const float slow = walker->position().x;
  agent->speed = 6;
  for (int i = 0; i < 60; ++i) w.Tick(1.f / 60);
  EXPECT_NEAR(slow - (-15), 2, 0.3f);
  EXPECT_NEAR(walker->position().x - slow, 6, 0.5f);
}

// Every field reaches the crowd, a standing agent's too (its radius and height are what walkers
// steer around), on the next frame that steps the crowd.
TEST(NavAgent, EachParamFieldReachesTheCrowd) {
  struct Field {
    float NavMeshAgent::*field;
    float NavAgentParams::*param;
    float value;
  };
  const Field fields[] = {
      {&NavMeshAgent::speed, &NavAgentParams::speed, 5.5f},
      {&NavMeshAgent::angularSpeed, &NavAgentParams::angularSpeed, 90.0f},
      {&NavMeshAgent::acceleration, &NavAgentParams::acceleration, 3.0f},
      {&NavMeshAgent::stoppingDistance, &NavAgentParams::stoppingDistance, 0.75f},
      {&NavMeshAgent::radius, &NavAgentParams::radius, 0.3f},
      {&NavMeshAgent::height, &NavAgentParams::height, 1.5f},
  };
  World w;
  Box(w, "Floor", {0, -0.05f, 0}, {10, 0.1f, 10}, true);
  auto* agent = w.CreateNode("Standing")->AddComponent<NavMeshAgent>();
  for (int i = 0; i < 4; ++i) w.Tick(1.f / 60);
  NavCrowd* crowd = w.FindSystem<NavigationSystem>()->crowd();
  ASSERT_TRUE(crowd && agent->isOnNavMesh());
  for (const Field& f : fields) {
    agent->*f.field = f.value;
    for (int i = 0; i < 2; ++i) w.Tick(1.f / 60);  // a crowd step is 1/30 s
    for (const Field& g : fields)
      EXPECT_EQ(crowd->Params(agent->crowdId())->*g.param, agent->*g.field)
          << "after setting field " << (&f - fields);
  }
}

// Agents keep arriving after the mesh is built: the crowd grows to take them, and the ones
// already walking walk on.
TEST(NavAgent, TheCrowdGrowsForLateAgents) {
  World w;
  Box(w, "Floor", {0, -0.05f, 0}, {80, 0.1f, 80}, true);
  std::vector<NavMeshAgent*> agents;
  const auto add = [&](int i) {
    Node* n = w.CreateNode("Agent");
    n->SetPosition({-30.f + 1.5f * static_cast<float>(i % 40), 0, -30.f + 3.f * (i / 40)});
    agents.push_back(n->AddComponent<NavMeshAgent>());
  };
  add(0);
  w.Tick(1.f / 60);  // the mesh and a small crowd
  agents[0]->SetDestination({-30, 0, 30});
  for (int i = 1; i < 150; ++i) add(i);
  w.Tick(1.f / 60);
  for (NavMeshAgent* a : agents) ASSERT_TRUE(a->isOnNavMesh());
  for (int i = 0; i < 120; ++i) w.Tick(1.f / 60);
  EXPECT_GT(agents[0]->node().position().z, -30 + 4.f);
  EXPECT_GT(w.FindSystem<NavigationSystem>()->crowd()->MaxAgents(), 150);
}

// The crowd steps at its own rate; at any frame rate (and with the crowd stepping every frame)
// a walker's node still advances every frame, evenly, at the agent's speed.
TEST(NavAgent, NodesGlideEveryFrameAtAnyFrameRate) {
  struct Case {
    float fps;
    float crowdStep;
  };
  const Case cases[] = {{60, 1 / 30.f}, {144, 1 / 30.f}, {20, 1 / 30.f}, {60, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, crowd step " << c.crowdStep);
    World w;
    w.System<NavigationSystem>().SetCrowdStep(c.crowdStep);
    Box(w, "Floor", {0, -0.05f, 0}, {60, 0.1f, 4}, true);
    Node* walker = w.CreateNode("Walker");
    walker->SetPosition({-25, 0, 0});
    auto* agent = walker->AddComponent<NavMeshAgent>();
    agent->speed = 3;
    agent->acceleration = 1000;
    const float dt = 1 / c.fps;
    w.Tick(dt);
    agent->SetDestination({25, 0, 0});
    for (int i = 0; i < static_cast<int>(c.fps); ++i) w.Tick(dt);  // up to speed
    const float start = walker->position().x;
    float last = start;
    for (int i = 0; i < static_cast<int>(c.fps); ++i) {
      w.Tick(dt);
      const float step = walker->position().x - last;
      ASSERT_NEAR(step, 3 * dt, 3 * dt * 0.3f) << "frame " << i;
      last = walker->position().x;
    }
    EXPECT_NEAR(last - start, 3, 0.15f);
  }
}

// Frames that do not divide the crowd step blend a standing agent between two equal states; the
// node must still be left alone (a rewrite wakes everything that tracks it).
TEST(NavAgent, StandingAgentIsNotRewrittenAtAnyFrameDelta) {
  for (const float dt : {1.f / 60, 0.016f, 0.0167f, 1.f / 144}) {
    World w;
    Box(w, "Floor", {0, -0.05f, 0}, {10, 0.1f, 10}, true);
    Node* stander = w.CreateNode("Stander");
    stander->AddComponent<NavMeshAgent>();
    for (int i = 0; i < 5; ++i) w.Tick(dt);
    const uint32_t stamp = stander->placementStamp();
    const Vec3 at = stander->position();
    for (int i = 0; i < 200; ++i) w.Tick(dt);
    EXPECT_EQ(stander->placementStamp(), stamp) << "dt " << dt;
    EXPECT_EQ(stander->position(), at) << "dt " << dt;
  }
}

// A walker on a straight line keeps its facing unwritten, but a turn by code in between is
// overwritten again on the next frame it walks.
TEST(NavAgent, WalkerFacingFollowsItsVelocityEvenAfterCodeTurnedIt) {
  World w;
  Box(w, "Floor", {0, -0.05f, 0}, {30, 0.1f, 4}, true);
  Node* walker = w.CreateNode("Walker");
  walker->SetPosition({-12, 0, 0});
  auto* agent = walker->AddComponent<NavMeshAgent>();
  agent->angularSpeed = 0;  // faces its velocity at once
  w.Tick(1.f / 60);
  agent->SetDestination({12, 0, 0});
  for (int i = 0; i < 60; ++i) w.Tick(1.f / 60);
  EXPECT_NEAR(walker->eulerAngles().y, 90, 2);
  walker->SetEulerAngles({0, -90, 0});
  for (int i = 0; i < 3; ++i) w.Tick(1.f / 60);
  EXPECT_NEAR(walker->eulerAngles().y, 90, 2);
}

// A standing agent drops out of the per-frame work until something wakes it: every way of
// sending or moving it must bring it back, from where its node is.
TEST(NavAgent, AStandingAgentWakesForEveryWayOfSendingOrMovingIt) {
  const Vec3 goal{8, 0, 0};
  struct Case {
    const char* name;
    bool stoppedFirst;  // told to stop (with a destination) before it settles
    std::function<void(World&, Node&, NavMeshAgent&)> wake;
    Vec3 from;  // where the walk must start
  };
  // Turned in place by code first (no move, looked at once), then moved: the move still counts.
  auto turnThen = [](World& w, Node& n, const std::function<void()>& move) {
    n.SetEulerAngles({0, 45, 0});
    for (int i = 0; i < 3; ++i) w.Tick(1.f / 60);
    move();
  };
  const Case cases[] = {
      {"sent", false, [&](World&, Node&, NavMeshAgent& a) { a.SetDestination(goal); }, {0, 0, 0}},
      {"moved by code, then sent",
       false,
       [&](World&, Node& n, NavMeshAgent&) {
         n.SetPosition({-4, 0, 3});
       },
       {-4, 0, 3}},
      {"turned, then moved by code",
       false,
       [&](World& w, Node& n, NavMeshAgent&) {
         turnThen(w, n, [&] { n.SetPosition({-4, 0, 3}); });
       },
       {-4, 0, 3}},
      {"turned, then its parent moved",
       false,
       [&](World& w, Node& n, NavMeshAgent&) {
         turnThen(w, n, [&] { n.parent()->SetPosition({3, 0, -2}); });
       },
       {3, 0, -2}},
      {"warped, then sent",
       false,
       [&](World&, Node&, NavMeshAgent& a) {
         a.Warp({-4, 0, -3});
       },
       {-4, 0, -3}},
      {"resumed", true, [&](World&, Node&, NavMeshAgent& a) { a.SetIsStopped(false); }, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    World w;
    Box(w, "Floor", {0, -0.05f, 0}, {20, 0.1f, 10}, true);
    Node* n = w.CreateNode("Agent");
    n->SetParent(w.CreateNode("Holder"));
    auto* agent = n->AddComponent<NavMeshAgent>();
    w.Tick(1.f / 60);
    if (c.stoppedFirst) {
      agent->SetIsStopped(true);
      agent->SetDestination(goal);
    }
    for (int i = 0; i < 30; ++i) w.Tick(1.f / 60);
    // Heights come from the mesh, a little above the floor.
    auto off = [&](Vec3 p) {
      return glm::length(Vec3(n->position().x - p.x, 0, n->position().z - p.z));
    };
    ASSERT_LT(off({0, 0, 0}), 0.01f) << c.name;
    const float ground = n->position().y;
    c.wake(w, *n, *agent);
    w.Tick(1.f / 60);
    EXPECT_LT(off(c.from), 0.2f) << c.name;
    EXPECT_NEAR(n->position().y, ground, 0.01f) << c.name;  // placed by the crowd again
    if (!c.stoppedFirst) agent->SetDestination(goal);
    w.Tick(1.f / 60);
    EXPECT_LT(off(c.from), 0.2f) << c.name << ": the walk must start where the node stood";
    for (int i = 0; i < 300; ++i) w.Tick(1.f / 60);
    EXPECT_LT(off(goal), 0.3f) << c.name;
  }
}

// status() keeps its reading between crowd steps: it must still match the single readings right
// after every call that changes them, with no step in between.
TEST(NavAgent, StatusMatchesTheSingleReadingsAfterEveryChange) {
  World w;
  Box(w, "Floor", {0, -0.05f, 0}, {20, 0.1f, 10}, true);
  Node* n = w.CreateNode("Agent");
  auto* agent = n->AddComponent<NavMeshAgent>();
  w.Tick(1.f / 60);
  auto check = [&](const char* after) {
    const NavAgentStatus st = agent->status();
    EXPECT_EQ(st.pathPending, agent->pathPending()) << after;
    EXPECT_EQ(st.remainingDistance, agent->remainingDistance()) << after;
    EXPECT_EQ(st.velocity, agent->velocity()) << after;
  };
  check("placed");
  agent->SetDestination({8, 0, 0});
  check("sent");
  for (int i = 0; i < 40; ++i) w.Tick(1.f / 60);
  check("walking");
  ASSERT_GT(glm::length(agent->status().velocity), 0.5f);
  agent->SetIsStopped(true);
  check("stopped");
  agent->SetDestination({-8, 0, 2});
  check("sent while stopped");
  agent->SetIsStopped(false);
  check("resumed");
  w.Tick(1.f / 60);
  check("stepped");
  agent->Warp({3, 0, -3});
  check("warped");
  agent->speed = 1;
  w.Tick(1.f / 60);
  check("new speed");
}

}  // namespace
}  // namespace sy
