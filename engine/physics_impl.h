#pragma once
// Inside the physics module: the Bullet objects behind colliders and bodies,
// and the state the physics world keeps between steps. Included only by the
// physics_*.cpp files, so game code never sees Bullet.
//
// Layout in Bullet:
//  - a solid collider without a body, and every trigger, is its own static
//    collision object that lives in the broadphase only: Bullet's per-step
//    loops over its object list (bounds, islands, kinematic state) see only
//    the bodies, and such an object's bounds are refreshed only when its node
//    moved;
//  - a Rigidbody with one solid collider uses that collider's shape, placed
//    at the collider's offset from the body's node; with several, they are
//    the children of the body's compound shape, and a contact point names the
//    child, so events still name the collider. (Bullet drops a compound
//    child's contacts as soon as the bounds merely touch, which makes a body
//    resting on a floor hop; the common single-collider body avoids that.)
// Collision groups decide which pairs exist at all (see MaskFor): trigger
// volumes without a body never pair with scenery or with each other, and
// scenery never pairs with scenery. Pairs with a trigger never reach Bullet:
// the trigger pass (physics_pairs.cpp) finds them in its own index, tests them
// with ConvexOverlap and records the overlaps for the step's events. Bullet's
// broadphase keeps every object for queries, and makes pairs only for dynamic
// bodies' contacts.
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/physics.h"
#include "engine/physics_static_grid.h"

namespace sy {

enum PhysicsGroup : int {
  kGroupStatic = 1 << 0,         // solid, no body above it: scenery
  kGroupTriggerStatic = 1 << 1,  // trigger without a body
  kGroupTriggerBody = 1 << 2,    // trigger with a body
  kGroupDynamic = 1 << 3,        // the solid colliders of a dynamic body
  kGroupKinematic = 1 << 4,      // the solid colliders of a kinematic body
};
int MaskFor(int group);

// What a Bullet object's user pointer holds.
enum PhysicsObjectKind : int { kKindCollider = 1, kKindBody = 2 };

// A collider's shape fields as last read: box dims = size; sphere dims.x =
// radius; capsule dims = (radius, height, -), axis = direction.
struct ShapeParams {
  Vec3 center{0};
  Vec3 dims{0};
  int axis = 1;
  friend bool operator==(const ShapeParams&, const ShapeParams&) = default;
};
inline ShapeParams ReadShapeParams(const Collider& c) {
  ShapeParams p;
  p.center = c.center;
  switch (c.shape()) {
    case ColliderShape::Box:
      p.dims = static_cast<const BoxCollider&>(c).size;
      break;
    case ColliderShape::Sphere:
      p.dims = {static_cast<const SphereCollider&>(c).radius.get(), 0, 0};
      break;
    case ColliderShape::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      p.dims = {cap.radius.get(), cap.height.get(), 0};
      p.axis = cap.direction;
      break;
    }
  }
  return p;
}

// Exact overlap of two convex collider shapes; touching is not overlapping
// (physics_overlap.cpp).
bool ConvexOverlap(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
                   const btTransform& tb);

// --- shapes (physics_shapes.cpp) ---
std::unique_ptr<btConvexInternalShape> MakeShape(ColliderShape kind, const ShapeParams& p);
// True when `now` cannot be applied to a shape made for `before`.
bool NeedsNewShape(ColliderShape kind, const ShapeParams& before, const ShapeParams& now);
// Sets the shape's dimensions and local scaling exactly from the fields and
// the node's scale (no drift however often the scale changes).
void ApplyShape(btConvexInternalShape& shape, ColliderShape kind, const ShapeParams& p, Vec3 scale);

inline btVector3 ToBt(Vec3 v) {
  return {v.x, v.y, v.z};
}
inline Vec3 ToVec(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
inline Quat ToQuat(const btQuaternion& q) {
  return {q.w(), q.x(), q.y(), q.z()};
}

struct BodyProxy;

// Bullet's objects, told apart by their user index (kKindCollider, kKindBody).
struct ColliderObject final : btCollisionObject {};
struct BodyObject final : btRigidBody {
  using btRigidBody::btRigidBody;
};
// The largest move of any face between two boxes.
inline double FaceMove(const btVector3& lo0, const btVector3& hi0, const btVector3& lo1,
                       const btVector3& hi1) {
  const btVector3 a = (lo1 - lo0).absolute(), b = (hi1 - hi0).absolute();
  return std::max({a.x(), a.y(), a.z(), b.x(), b.y(), b.z()});
}

// Exact bounds rounded to 5 cm: the spot a standalone object stands at, and its size; and
// whether it is on a body (a body arriving in a stack of scenery is not one of the stack).
struct SpotKey {
  std::array<int32_t, 7> v{};
  friend bool operator==(const SpotKey&, const SpotKey&) = default;
};
struct SpotHash {
  size_t operator()(const SpotKey& k) const {
    uint64_t h = 1469598103934665603ull;
    for (const int32_t x : k.v) h = (h ^ static_cast<uint32_t>(x)) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};
SpotKey SpotOf(const btVector3& lo, const btVector3& hi, bool onBody);

struct PhysicsImpl;

// Also the watcher of its node's placement: the registered proxies of one node form a list from
// the node's watcher through `nextOnNode`, and a move queues them all for the next sync.
struct ColliderProxy final : PlacementWatcher {
  void PlacementChanged(Node& n) override;
  // What the pair pass reads of a resting object comes first, on the three cache lines that end
  // with the object's placement: bounds, shape, body, flags and key, then the object.
  // A standalone object: its exact bounds as of the last sync. The broadphase holds wider ones
  // (PhysicsImpl::UpdateBounds), so a turning or slowly moving object rarely touches the tree.
  btVector3 boundsLo{0, 0, 0};
  btVector3 boundsHi{0, 0, 0};
  std::unique_ptr<btConvexInternalShape> shape;
  BodyProxy* body = nullptr;
  bool stale = false;    // placed lazily (below)
  bool trigger = false;  // as applied
  ColliderShape kind = ColliderShape::Box;
  int pairCount = 0;  // live trigger pairs naming it
  uint64_t serial = 0;
  Node* node = nullptr;
  Collider* collider = nullptr;
  // What a move of its node reads.
  PhysicsImpl* impl = nullptr;
  ColliderProxy* nextOnNode = nullptr;
  size_t dirtySlot = SIZE_MAX;  // index in PhysicsImpl::dirtyList
  HandleId handle;
  ColliderObject object;  // used when the collider is not part of a body
                          // (in the broadphase only, not in Bullet's object list)
  // This step's path (an index in PhysicsImpl::sweeps) when the pair pass tests it: a standalone
  // object whose broadphase box holds the whole path already pairs with all it can touch.
  uint64_t pairSweepStep = 0;
  uint32_t pairSweepSlot = 0;
  ShapeParams params;                           // as applied
  btTransform xf = btTransform::getIdentity();  // world placement of the shape
  Vec3 scale{1};
  bool inWorld = false;  // `object` has a broadphase proxy
  int childIndex = -1;   // index in body->compound, when a solid part of a body
  bool registered = false;
  bool fieldsWritten = false;  // a field was written since the sync last read them
  bool rebind = false;         // its body may have changed
  bool warned = false;
  uint32_t stamp = 0;        // node placement stamp at the last sync
  uint64_t parentClock = 0;  // Node::ParentClock() when its body was last looked for
  // A solid part of a body, as its placement relative to the body was last read: the local
  // stamps of the nodes from the part up to the body added up, the parent clock, and the
  // body's scale (its world 3x3 in its own rotated frame). While none of these change, the
  // body's moves carry the part along with nothing to redo.
  uint64_t chainStamps = 0;
  uint64_t chainParents = 0;  // 0: not read since it joined the body
  btMatrix3x3 bodyFrame = btMatrix3x3::getIdentity();
  btTransform onBody = btTransform::getIdentity();  // placement relative to the body, as read
  btVector3 wideFrom{0, 0, 0};                      // node origin when the wide box was last set
  uint64_t wideStep = 0;                            // and the step count then
  // Counted at its spot (PhysicsImpl::spots) from its placement until its bounds first change.
  bool atSpot = false;
  bool leftOut = false;  // too many stand at its spot: not in the broadphase until it moves
  SpotKey spot;
  // A standalone trigger turning in place, or moving within its broadphase box, needs its exact
  // placement only when something tests against it: while `stale`, xf, the shape's scale and
  // the exact bounds lag behind the node and EnsurePlaced brings them up to date. Allowed while
  // the broadphase box holds the shape in any orientation about the node's origin where it is
  // now (HasRoomAt) and only the node's own rotation and position changed since the last
  // placement (same parent, unmoved, same local scale).
  size_t staleSlot = SIZE_MAX;   // index in PhysicsImpl::staleList
  uint32_t staleLocalStamp = 0;  // the node's local stamp when last found still deferrable
  uint64_t placedClock = 0;      // Node::ParentClock() at the last placement
  const Node* placedParent = nullptr;
  uint32_t placedParentStamp = 0;
  Vec3 placedLocalPosition{0};
  Vec3 placedLocalScale{1};
  Quat placedLocalRotation{1, 0, 0, 0};
  Vec3 placedOrigin{0};  // the node's world position then
  // What xf's basis and `scale` were worked out from (ComputePlacement), while basisKnown.
  bool basisKnown = false;
  bool extentValid = false;   // `extent` is the shape's half size at xf's basis
  bool evenParentOk = false;  // evenParent as read: a plain rotation and uniform scale
  Quat placedRotation{1, 0, 0, 0};
  Mat3 placedBasis{1};
  btVector3 extent{0, 0, 0};
  btScalar radius = -1;  // of the shape's bounding sphere; below 0 when not known
  const Node* evenParent = nullptr;
  uint32_t evenParentStamp = 0;
  // The shape's dimensions or scaling were set: what was derived from them is read again.
  void ShapeChanged() {
    extentValid = false;
    radius = -1;
  }
  // Placement at the end of step `sweepStep`, while part of a sweeping body:
  // where the next step's sweep starts.
  btTransform sweepFrom = btTransform::getIdentity();
  uint64_t sweepStep = 0;
  size_t activeIndex = 0;
  size_t storeIndex = 0;
  uint32_t gridSlot = StaticGrid::kNone;  // in PhysicsImpl::statics (standalone, no body)
};

struct BodySettings {
  bool kinematic = false;
  float mass = 1;
  bool useGravity = true;
  float linearDamping = 0;
  float angularDamping = 0;
  Vec3 linearFactor{1};
  Vec3 angularFactor{1};
  friend bool operator==(const BodySettings&, const BodySettings&) = default;
};

// A Rigidbody's settings fields as written, to tell cheaply whether they changed since read.
struct RawBodySettings {
  bool isKinematic = false;
  float mass = 0;
  bool useGravity = false;
  float linearDamping = 0;
  float angularDamping = 0;
  std::array<bool, 6> freeze{};
  friend bool operator==(const RawBodySettings&, const RawBodySettings&) = default;
};

struct BodyProxy {
  Rigidbody* rb = nullptr;
  Node* node = nullptr;
  HandleId nodeHandle;
  int id = 0;  // shared by its objects, so that parts of one body never pair
  btCompoundShape compound{false};
  std::unique_ptr<BodyObject> body;
  std::vector<ColliderProxy*> members;   // solid colliders, in compound child order
  std::vector<ColliderProxy*> attached;  // every collider bound to this body
  BodySettings settings;                 // as applied
  RawBodySettings raw;                   // the fields `settings` was read from
  bool configured = false;
  bool shapeDirty = true;                           // parts changed: bounds and inertia to redo
  btCollisionShape* shapeInUse = nullptr;           // the compound, or the single part's shape
  btTransform offset = btTransform::getIdentity();  // body frame relative to its node
  bool registered = false;
  bool inWorld = false;
  bool warned = false;
  bool velocityPending = true;  // the component's velocity is to be applied
  int group = 0;
  int mask = 0;
  uint32_t stamp = 0;
  // BodyFrame of its node, read once per move of the node for all its parts.
  uint32_t frameStamp = 0;
  btMatrix3x3 frame = btMatrix3x3::getIdentity();
  Vec3 writtenVelocity{0};
  Vec3 writtenAngular{0};
  // Kinematic velocity passes since its placement last changed: from the second on, Bullet
  // derives the same velocity from the same two placements, so no more are run.
  int stillSaves = 0;
  float savedDt = 0;
  size_t activeIndex = 0;
  size_t storeIndex = 0;
};

// Both broadphase pair filtering and "same body" exclusion.
struct PairFilter final : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct PhysicsImpl;

// Bullet's world with a step for scenes without a dynamic body: kinematic bodies keep the
// velocity their move implies, but no gravity, island, solver or integration pass runs over
// bodies that cannot move, and no pair is made (only dynamic bodies need Bullet's pairs).
class StepWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  void KinematicOnly(btScalar dt, const std::vector<BodyProxy*>& bodies);
};

// Scenery is never "active" in Bullet's sense; its pairs were already filtered at the
// broadphase and must be tested whatever the activation state.
class PairDispatcher final : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject*, const btCollisionObject*) override { return true; }
};

enum class TriggerPhase : uint8_t { Enter, Stay, Exit };

// The trigger receivers one side of a pair found on its nodes, in the order it found them,
// with the component revisions of those nodes it saw: kept while neither list changes, so
// the events of a long overlap do not read every component of both nodes each step.
struct SideReceivers {
  static constexpr uint8_t kKept = 2;  // more than this is gathered each time
  uint32_t selfRevision = 0;           // 0: nothing kept
  uint32_t bodyRevision = 0;           // 0: no body node, or it is gone
  uint8_t count = 0;
  // The world's componentListsRevision() when these were last known to hold (0: not known):
  // while it is unchanged no node's list changed, and the node need not be read.
  uint32_t listsRevision = 0;
  HandleId kept[kKept];
};

// One collider of a pair, as a delivery to its side reads it.
struct PairSide {
  Collider* collider = nullptr;
  // Its node (a component never changes node): who listens is read there without going
  // through the proxy.
  const Node* node = nullptr;
  HandleId handle;
  // The body's node (when an ancestor) as the overlap began: it hears the pair's events to
  // the end, even if the collider moves to another body.
  HandleId bodyNode;
  SideReceivers receivers;
};

struct TriggerPair {
  uint64_t lo = 0, hi = 0;  // collider serials, lo < hi
  ColliderProxy* a = nullptr;
  ColliderProxy* b = nullptr;
  PairSide side[2];     // a's, b's
  uint8_t entered = 0;  // bit 0: a's side got its Enter; bit 1: b's side
  bool dead = false;    // ended by a removal; swept at the next step
};

// An overlap found by this step's pass: the pair's key and its two sides (a holds lo).
struct FoundPair {
  uint64_t lo = 0, hi = 0;
  ColliderProxy* a = nullptr;
  ColliderProxy* b = nullptr;
};

// Does an overlap of these two produce events? (physics_events.cpp)
inline bool Eligible(const ColliderProxy& x, const ColliderProxy& y) {
  if (!x.trigger && !y.trigger) return false;
  if (!x.body && !y.body) return false;
  return x.body != y.body;
}
// The pair of two colliders, keyed by creation order.
TriggerPair MakePair(ColliderProxy* x, ColliderProxy* y);
inline FoundPair MakeFound(ColliderProxy* x, ColliderProxy* y) {
  if (y->serial < x->serial) std::swap(x, y);
  return {x->serial, y->serial, x, y};
}

struct TriggerEvent {
  TriggerPhase phase;
  uint32_t index;         // into pairs (Enter, Stay) or ended (Exit, and a crossing's Enter)
  bool crossing = false;  // entered and left within this step: the pair is in ended
};

// An Exit owed to one side, captured before its collider leaves.
struct ExitNote {
  Collider* self;
  HandleId selfHandle;
  HandleId bodyNode;  // the body's node when it is an ancestor, else none
  Collider* other;
  HandleId otherHandle;
};

struct PhysicsImpl {
  PhysicsImpl(World& w, PhysicsWorld& owner);
  ~PhysicsImpl();

  World& world;
  PhysicsWorld& owner;
  Vec3 gravity{0, -9.81f, 0};
  const ComponentType* rigidbodyType;

  btDefaultCollisionConfiguration config;
  PairDispatcher dispatcher;
  PairFilter filter;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  StepWorld dynamics;

  std::vector<std::unique_ptr<ColliderProxy>> colliderStore;
  std::vector<ColliderProxy*> active;  // registered colliders
  std::vector<std::unique_ptr<BodyProxy>> bodyStore;
  std::vector<BodyProxy*> activeBodies;
  std::vector<ColliderProxy*> rebindList;
  std::vector<ColliderProxy*> rebindScratch;
  std::vector<ColliderProxy*> staleList;  // placed lazily (ColliderProxy::stale)
  // Moved or written to since the last sync: what the sync visits.
  std::vector<ColliderProxy*> dirtyList;
  std::vector<ColliderProxy*> dirtyScratch;
  std::vector<Node*> walkScratch;
  int nextBodyId = 1;
  size_t liveProxies = 0;        // standalone objects in the broadphase
  size_t addedSinceRebuild = 0;  // proxies created since the last tree rebuild
  int insertedSinceRebuild = 0;  // into the recent objects' tree, since it was last rebuilt
  int settledSteps = 0;          // steps since the last proxy was created
  int settlingPasses = 0;        // kinematic passes that still let Bullet settle new objects
  uint64_t stepCount = 0;        // steps run, for the sweeps' start placements
  uint64_t treeEdits = 0;        // changes to Bullet's trees not yet followed by a balancing pass
  // Standalone objects per spot they were placed at (until they first move). A stack of copies
  // costs Bullet's tree quadratic time (every insertion walks the whole stack, even where the
  // groups never pair), and on bodies every copy pairs with every other: past kMaxAtSpot the
  // rest are left out.
  static constexpr uint32_t kMaxAtSpot = 256;
  std::unordered_map<SpotKey, uint32_t, SpotHash> spots;
  size_t leftOutCount = 0;
  bool crowdWarned = false;
  bool TakeSpot(ColliderProxy& p);
  void LeaveSpot(ColliderProxy& p);
  // Counts every change of what the pair pass sees (bounds, objects placed or removed); equal to
  // `changesAtPass` after a sync, the last pass's overlaps still hold.
  uint64_t changes = 1;
  uint64_t changesAtPass = 0;

  // Trigger pairs (physics_events.cpp).
  std::vector<TriggerPair> pairs;  // sorted by (lo, hi); overlapping as of the last step
  std::vector<FoundPair> found;    // overlaps found by this step's trigger pass
  bool pairsKept = false;          // no pass this step: every live pair still overlaps
  // Most pairs last many steps, so this step's finds are matched to the last step's pairs by
  // key (an open-addressed table of indexes in `pairs`, plus one; 0 is empty) rather than both
  // lists sorted and merged: only the pairs new this step are sorted.
  std::vector<uint32_t> pairIndex;
  std::vector<uint64_t> pairSeen;  // by index in `pairs`: the update that last found it
  uint64_t updateCount = 0;
  std::vector<FoundPair> fresh;  // found this step, not overlapping at the last
  std::vector<TriggerPair> merged;
  std::vector<TriggerPair> ended;
  std::vector<TriggerPair> crossed;  // touched by a sweep this step (physics_sweep.cpp)
  std::vector<TriggerEvent> events;
  std::vector<HandleId> receivers;  // receivers being called, past the few a call keeps itself
  size_t livePairs = 0;
  bool dispatching = false;

  // --- registration (physics_sync.cpp) ---
  void AddCollider(Collider& c);
  void ColliderWritten(Collider& c);
  void MarkDirty(ColliderProxy& p);
  void DropDirty(ColliderProxy& p);
  void Watch(ColliderProxy& p);
  void Unwatch(ColliderProxy& p);
  void RemoveCollider(Collider& c, bool notify);
  void ForgetCollider(Collider& c);
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  void ForgetBody(Rigidbody& rb);
  void Detach(Collider& c);
  void Detach(Rigidbody& rb);

  // --- sync ---
  void Sync();
  void SyncCollider(ColliderProxy& p);
  [[gnu::noinline]] void SyncColliderFully(ColliderProxy& p);  // all but the commonest case
  void SyncBody(BodyProxy& b);
  // Nothing for SyncBody to do: a kinematic body of triggers only, nothing written.
  [[gnu::always_inline]] static inline bool BodyAtRest(const BodyProxy& b);
  void Rebind(ColliderProxy& p);
  void MarkSubtreeForRebind(Node& root);
  void MarkForRebind(ColliderProxy& p);
  BodyProxy* FindBody(const Node& n) const;
  BodyProxy* FindBody(ColliderProxy& p) const;
  void BindBody(ColliderProxy& p, BodyProxy* body);
  static void ComputePlacement(ColliderProxy& p);
  // ComputePlacement for a top-level node that only moved, to `local`.
  [[gnu::always_inline]] static inline void PlaceMovedTopLevel(ColliderProxy& p, Vec3 local);
  // Whether that applies: no parent now or when placed, the basis known, the same local
  // rotation and scale as placed.
  [[gnu::always_inline]] static inline bool OnlyMovedTopLevel(const ColliderProxy& p,
                                                              const Node& n);
  static void ApplyPlacement(ColliderProxy& p);
  bool RidesWithBody(const ColliderProxy& p);
  static uint64_t ChainStamps(const ColliderProxy& p);
  static const btMatrix3x3& FrameOf(BodyProxy& b);
  static void ExactBounds(ColliderProxy& p);
  // ExactBounds for a collider whose extent is known.
  [[gnu::always_inline]] static inline void BoundsFromExtent(ColliderProxy& p);
  void UpdateBounds(ColliderProxy& p);
  void WidenBounds(ColliderProxy& p);  // the broadphase box, once the exact one left it
  static bool HasRoomAt(ColliderProxy& p, Vec3 at);
  static btScalar BoundingRadius(ColliderProxy& p);
  static bool Deferrable(ColliderProxy& p);
  static void PlaceNow(ColliderProxy& p);
  void SyncStale();
  void DropStale(ColliderProxy& p);
  void Place(ColliderProxy& p);
  void Unplace(ColliderProxy& p);
  void AddMember(BodyProxy& b, ColliderProxy& p);
  void RemoveMember(BodyProxy& b, ColliderProxy& p);
  btTransform MemberTransform(const BodyProxy& b, const ColliderProxy& p) const;
  void UseShape(BodyProxy& b, btCollisionShape* shape);
  void ConfigureBody(BodyProxy& b, const BodySettings& s);
  BodySettings ReadSettings(const BodyProxy& b) const;
  void WarnOnce(ColliderProxy& p);
  void Step(float dt);
  void MaybeRebuildBroadphase();
  void BroadphaseUpkeep();
  void WriteBack();

  // --- triggers (physics_events.cpp) ---
  void UpdateTriggers();
  uint32_t FindPair(uint64_t lo, uint64_t hi) const;  // index in `pairs`, or UINT32_MAX
  void IndexPairs();
  // The trigger pass (physics_pairs.cpp): objects without a body in `statics`, the ones on
  // bodies (and the bodies) gathered each pass and queried against it and against each other.
  StaticGrid statics;
  struct PassItem {
    btVector3 lo, hi;    // exact bounds
    btVector3 qlo, qhi;  // what it may touch this step: exact bounds and its path
    const btCollisionObject* object;
    int group, mask, bodyId;
    bool fixed;            // from the recent list of `statics`
    ColliderProxy* proxy;  // the collider `object` stands for; null for a body
  };
  std::vector<PassItem> passItems;
  // passItems by the low x of their query box. Kept from pass to pass: movers shift a little
  // each step, so the last order is nearly sorted already.
  std::vector<std::pair<float, uint32_t>> passOrder;
  struct Candidate {
    uint32_t mover;  // in passItems
    ColliderProxy* other;
  };
  std::vector<Candidate> gridCandidates;
  // What each mover's grid query met, kept while the grid stays (StaticGrid::version()): the
  // query is made over a box a little larger than the mover's (wlo, whi), and each pass takes
  // of its finds those that meet the mover's box now, until it leaves the larger box.
  struct GridFinds {
    const btCollisionObject* object;
    btVector3 wlo, whi;
    int group, mask, bodyId;
    uint32_t first, count;  // in gridFound
    bool reused;            // met a pass inside its larger box since the query
  };
  struct GridBox {
    StaticGrid::Box box;
    ColliderProxy* item;
  };
  std::vector<GridFinds> gridFinds;  // by mover, in passItems order
  std::vector<GridBox> gridFound, gridFoundNext;
  uint64_t gridFindsVersion = 0;
  // The same for the recent objects a few movers meet: their slots in `statics`.
  struct RecentFinds {
    const btCollisionObject* object;
    btVector3 qlo, qhi;
    uint32_t first, count;  // in recentMet
  };
  std::vector<RecentFinds> recentFinds, recentFindsNext;
  std::vector<uint32_t> recentMet, recentMetNext;
  uint64_t recentFindsVersion = 0;
  size_t candidatePairs = 0;  // pairs of boxes the last pass looked at
  void FindTriggerPairs();
  void OrderPassItems();  // passOrder for this pass's passItems
  void IndexStatic(ColliderProxy& p);
  void UnindexStatic(ColliderProxy& p);
  // Records what overlaps of two objects with the given exact bounds (and what a sweep in the
  // pass crossed).
  void TestTriggerPair(const btCollisionObject& o0, const btVector3& lo0, const btVector3& hi0,
                       const btCollisionObject& o1, const btVector3& lo1, const btVector3& hi1);
  void Dispatch();
  // One side's share of an event.
  [[gnu::always_inline]] inline void DispatchSide(TriggerPhase phase,
                                                  std::vector<TriggerPair>& list, uint32_t index,
                                                  int side);
  void WarmReceivers();  // before a dispatch: what it reads of the nodes, fetched ahead
  std::vector<const Node*> warmNodes;
  // Sides that gathered their receivers in the last dispatch (no kept ones, or out of date),
  // and sides of this step's new pairs: a dispatch where few will gather is not warmed.
  size_t gatheredSides = 0;
  size_t newSides = 0;
  std::vector<int> warmCounts;
  void CollectExits(ColliderProxy& p, std::vector<ExitNote>& notes);
  void DeliverExits(const std::vector<ExitNote>& notes);
  void Deliver(TriggerPhase phase, Collider& self, HandleId selfHandle, HandleId bodyNode,
               Collider& other, HandleId otherHandle, SideReceivers* kept = nullptr,
               const Node* selfNode = nullptr);  // self's node, when the caller has it at hand

  // --- sweeps of kinematic bodies (physics_sweep.cpp) ---
  btConvexHullShape segment;  // the motion of a sweep, as a two-point hull
  struct SweepPath {
    ColliderProxy* mover;
    btTransform start;  // the placement at the last step
    btTransform from;   // the current orientation at the last step's origin
    btVector3 lo, hi;   // bounds of both ends
  };
  std::vector<SweepPath> sweeps;  // this step's paths: tested in the pair pass, or by a tree walk
  std::vector<const btBroadphaseProxy*> candidates;  // scratch of SweepMovers
  struct BodySweeps {
    BodyProxy* body;
    uint32_t first, count;  // its paths for the tree walk, in `walked`
    btVector3 lo, hi;
  };
  std::vector<BodySweeps> walks;
  std::vector<uint32_t> walked;  // indexes in `sweeps`
  void PrepareSweeps();          // before the pair pass
  void SweepMovers();            // after it: the paths the pass could not cover
  // The path's crossings of what `other` stands for.
  void SweepAgainst(const SweepPath& path, const btCollisionObject& other);
  const SweepPath* PairSweepOf(const btCollisionObject& o) const;

  // --- character moves (physics_character.cpp) ---
  struct Obstacle {
    const btConvexShape* shape;
    btTransform xf;
  };
  std::vector<Obstacle> obstacles;  // scratch of MoveKinematic
  Vec3 MoveKinematic(Collider& c, Vec3 delta);

  // --- queries (physics_queries.cpp) ---
  static ColliderProxy* ProxyOf(const btCollisionObject* o, int childIndex);
  static bool Accepts(const btCollisionObject* o, bool hitTriggers);
  void Overlap(const btCollisionShape& shape, const btTransform& xf, bool hitTriggers,
               std::vector<Collider*>& out);
};

// Every reader of a standalone collider's exact placement (pair tests, sweeps, queries, moves)
// goes through this first.
inline void EnsurePlaced(ColliderProxy& p) {
  if (p.stale) PhysicsImpl::PlaceNow(p);
}

// The exact bounds of what a broadphase proxy stands for: a standalone
// collider's as of the last sync, a body's as Bullet keeps them.
inline void ExactBoundsOf(const btBroadphaseProxy& h, btVector3& lo, btVector3& hi) {
  const auto* o = static_cast<const btCollisionObject*>(h.m_clientObject);
  if (o->getUserIndex() == kKindCollider) {
    auto* p = static_cast<ColliderProxy*>(o->getUserPointer());
    EnsurePlaced(*p);
    lo = p->boundsLo;
    hi = p->boundsHi;
    return;
  }
  lo = h.m_aabbMin;
  hi = h.m_aabbMax;
}

// Calls f(collider, shape, world transform) for each collider an object
// stands for: itself, or the solid parts of a body.
template <class F>
void ForEachPart(const btCollisionObject& o, F&& f) {
  if (o.getUserIndex() == kKindCollider) {
    auto* p = static_cast<ColliderProxy*>(o.getUserPointer());
    EnsurePlaced(*p);
    f(*p, *p->shape, o.getWorldTransform());
    return;
  }
  const auto* b = static_cast<const BodyProxy*>(o.getUserPointer());
  if (b->members.size() == 1) {  // the body uses that part's shape directly
    f(*b->members[0], *b->members[0]->shape, o.getWorldTransform());
    return;
  }
  for (size_t i = 0; i < b->members.size(); ++i)
    f(*b->members[i], *b->members[i]->shape,
      o.getWorldTransform() * b->compound.getChildTransform(static_cast<int>(i)));
}

}  // namespace sy
