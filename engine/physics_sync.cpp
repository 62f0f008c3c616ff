// Keeping Bullet in line with the scene: registration of colliders and bodies,
// the per-step sync of placements and fields, and the write-back of dynamic
// bodies.
#include <algorithm>
#include <cmath>

#include "engine/fields.h"
#include "engine/physics_impl.h"
#include "engine/sinks.h"

namespace sy {

namespace {

btTransform NodeTransform(const Node& n) {
  return btTransform(ToBt(n.rotation()), ToBt(n.position()));
}

bool NearlySame(const btTransform& a, const btTransform& b) {
  constexpr float kEps = 1e-5f;
  if ((a.getOrigin() - b.getOrigin()).length2() > kEps * kEps) return false;
  for (int r = 0; r < 3; ++r)
    if ((a.getBasis()[r] - b.getBasis()[r]).length2() > kEps * kEps) return false;
  return true;
}

// The body's world 3x3 in its own rotated frame: its scale (identity when unscaled).
btMatrix3x3 BodyFrame(const Node& n) {
  const Mat3 k = glm::mat3_cast(glm::inverse(n.rotation())) * Mat3(n.localToWorld());
  return btMatrix3x3(k[0][0], k[1][0], k[2][0], k[0][1], k[1][1], k[2][1], k[0][2], k[1][2],
                     k[2][2]);
}

bool NearlySame(const btMatrix3x3& a, const btMatrix3x3& b) {
  // Turning a body rounds its frame in the last bits, which is no change of scale.
  constexpr float kEps = 1e-6f;
  for (int r = 0; r < 3; ++r)
    if ((a[r] - b[r]).length2() > kEps * kEps) return false;
  return true;
}

// Does the box [lo, hi] hold [innerLo, innerHi]?
bool Holds(const btVector3& lo, const btVector3& hi, const btVector3& innerLo,
           const btVector3& innerHi) {
  return innerLo.x() >= lo.x() && innerLo.y() >= lo.y() && innerLo.z() >= lo.z() &&
         innerHi.x() <= hi.x() && innerHi.y() <= hi.y() && innerHi.z() <= hi.z();
}

template <class T>
void SwapRemove(std::vector<T*>& v, T* item, size_t T::*index) {
  const size_t i = item->*index;
  T* last = v.back();
  v[i] = last;
  last->*index = i;
  v.pop_back();
}

}  // namespace

// --- registration ---

void PhysicsImpl::AddCollider(Collider& c) {
  ColliderProxy* p = c.proxy_;
  if (!p) {
    auto owned = std::make_unique<ColliderProxy>();
    p = owned.get();
    p->collider = &c;
    p->node = &c.node();
    p->handle = c.handle();
    p->serial = c.serial();
    p->kind = c.shape();
    p->object.setUserIndex(kKindCollider);
    p->object.setUserPointer(p);
    p->impl = this;
    p->storeIndex = colliderStore.size();
    colliderStore.push_back(std::move(owned));
    c.proxy_ = p;
    c.physics_ = &owner;
  }
  if (p->registered) return;
  p->registered = true;
  p->fieldsWritten = false;
  const ShapeParams params = ReadShapeParams(c);
  if (!p->shape || NeedsNewShape(p->kind, p->params, params)) p->shape = MakeShape(p->kind, params);
  p->ShapeChanged();
  p->params = params;
  p->trigger = c.isTrigger;
  WarnOnce(*p);
  BindBody(*p, FindBody(*p));
  ComputePlacement(*p);
  ApplyShape(*p->shape, p->kind, p->params, p->scale);
  p->stamp = p->node->placementStamp();
  Place(*p);
  p->activeIndex = active.size();
  active.push_back(p);
  Watch(*p);
}

void PhysicsImpl::Watch(ColliderProxy& p) {
  p.nextOnNode = static_cast<ColliderProxy*>(p.node->placementWatcher());
  p.node->SetPlacementWatcher(&p);
}

void PhysicsImpl::Unwatch(ColliderProxy& p) {
  ColliderProxy* head = static_cast<ColliderProxy*>(p.node->placementWatcher());
  if (head == &p) {
    p.node->SetPlacementWatcher(p.nextOnNode);
  } else {
    for (ColliderProxy* q = head; q; q = q->nextOnNode)
      if (q->nextOnNode == &p) {
        q->nextOnNode = p.nextOnNode;
        break;
      }
  }
  p.nextOnNode = nullptr;
}

void ColliderProxy::PlacementChanged(Node&) {
  // A stale one is checked every step by SyncStale, moves included.
  for (ColliderProxy* q = this; q; q = q->nextOnNode)
    if (!q->stale) impl->MarkDirty(*q);
}

void PhysicsImpl::ColliderWritten(Collider& c) {
  if (!c.proxy_ || !c.proxy_->registered) return;
  c.proxy_->fieldsWritten = true;
  MarkDirty(*c.proxy_);
}

void PhysicsImpl::MarkDirty(ColliderProxy& p) {
  if (p.dirtySlot != SIZE_MAX) return;
  p.dirtySlot = dirtyList.size();
  dirtyList.push_back(&p);
}

void PhysicsImpl::DropDirty(ColliderProxy& p) {
  if (p.dirtySlot == SIZE_MAX) return;
  ColliderProxy* last = dirtyList.back();
  dirtyList[p.dirtySlot] = last;
  last->dirtySlot = p.dirtySlot;
  dirtyList.pop_back();
  p.dirtySlot = SIZE_MAX;
}

void PhysicsImpl::RemoveCollider(Collider& c, bool notify) {
  ColliderProxy* p = c.proxy_;
  if (!p || !p->registered) return;
  std::vector<ExitNote> notes;
  CollectExits(*p, notes);
  Unwatch(*p);
  DropDirty(*p);
  DropStale(*p);
  p->stale = false;  // placed afresh when it comes back
  Unplace(*p);
  BindBody(*p, nullptr);
  const size_t i = p->activeIndex;
  active[i] = active.back();
  active[i]->activeIndex = i;
  active.pop_back();
  p->registered = false;
  if (notify) DeliverExits(notes);
}

void PhysicsImpl::ForgetCollider(Collider& c) {
  ColliderProxy* p = c.proxy_;
  if (!p) return;
  RemoveCollider(c, false);
  std::erase(rebindList, p);
  Detach(c);
}

void PhysicsImpl::Detach(Collider& c) {
  ColliderProxy* p = c.proxy_;
  c.proxy_ = nullptr;
  c.physics_ = nullptr;
  if (!p) return;
  const size_t i = p->storeIndex;
  std::unique_ptr<ColliderProxy> owned = std::move(colliderStore[i]);
  if (i + 1 != colliderStore.size()) {
    colliderStore[i] = std::move(colliderStore.back());
    colliderStore[i]->storeIndex = i;
  }
  colliderStore.pop_back();
}

void PhysicsImpl::AddBody(Rigidbody& rb) {
  BodyProxy* b = rb.proxy_;
  if (!b) {
    auto owned = std::make_unique<BodyProxy>();
    b = owned.get();
    b->rb = &rb;
    b->node = &rb.node();
    b->nodeHandle = rb.node().handle();
    b->id = nextBodyId++;
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &b->compound);
    b->body = std::make_unique<BodyObject>(info);
    b->shapeInUse = &b->compound;
    b->body->setUserIndex(kKindBody);
    b->body->setUserIndex2(b->id);
    b->body->setUserPointer(b);
    b->storeIndex = bodyStore.size();
    bodyStore.push_back(std::move(owned));
    rb.proxy_ = b;
    rb.physics_ = &owner;
  }
  if (b->registered) return;
  b->registered = true;
  b->velocityPending = true;
  b->stamp = 0;
  b->activeIndex = activeBodies.size();
  activeBodies.push_back(b);
  MarkSubtreeForRebind(*b->node);
}

void PhysicsImpl::RemoveBody(Rigidbody& rb) {
  BodyProxy* b = rb.proxy_;
  if (!b || !b->registered) return;
  b->registered = false;
  SwapRemove(activeBodies, b, &BodyProxy::activeIndex);
  if (b->inWorld) {
    ++changes;
    ++treeEdits;
    dynamics.removeRigidBody(b->body.get());
    b->inWorld = false;
  }
  // The colliders keep pointing here until the next sync finds their new body,
  // so Exits delivered meanwhile still reach this body's node.
  for (ColliderProxy* p : b->attached) MarkForRebind(*p);
}

void PhysicsImpl::ForgetBody(Rigidbody& rb) {
  BodyProxy* b = rb.proxy_;
  if (!b) return;
  RemoveBody(rb);
  while (!b->attached.empty()) {
    ColliderProxy& p = *b->attached.back();
    Unplace(p);
    BindBody(p, nullptr);
    if (p.registered) MarkForRebind(p);
  }
  Detach(rb);
}

void PhysicsImpl::Detach(Rigidbody& rb) {
  BodyProxy* b = rb.proxy_;
  rb.proxy_ = nullptr;
  rb.physics_ = nullptr;
  if (!b) return;
  const size_t i = b->storeIndex;
  std::unique_ptr<BodyProxy> owned = std::move(bodyStore[i]);
  if (i + 1 != bodyStore.size()) {
    bodyStore[i] = std::move(bodyStore.back());
    bodyStore[i]->storeIndex = i;
  }
  bodyStore.pop_back();
}

void PhysicsImpl::MarkForRebind(ColliderProxy& p) {
  if (p.rebind) return;
  p.rebind = true;
  rebindList.push_back(&p);
}

void PhysicsImpl::MarkSubtreeForRebind(Node& root) {
  walkScratch.clear();
  walkScratch.push_back(&root);
  while (!walkScratch.empty()) {
    Node* n = walkScratch.back();
    walkScratch.pop_back();
    if (!n->activeInHierarchy()) continue;
    for (int i = 0; i < n->componentCount(); ++i)
      if (auto* c = dynamic_cast<Collider*>(n->componentAt(i));
          c && c->proxy_ && c->proxy_->registered)
        MarkForRebind(*c->proxy_);
    for (Node* child : n->children()) walkScratch.push_back(child);
  }
}

BodyProxy* PhysicsImpl::FindBody(const Node& start) const {
  for (const Node* n = &start; n; n = n->parent()) {
    for (int i = 0, count = n->componentCount(); i < count; ++i) {
      Component* c = n->componentAt(i);
      if (&c->type() != rigidbodyType) continue;
      BodyProxy* b = static_cast<Rigidbody*>(c)->proxy_;
      if (b && b->registered) return b;
    }
  }
  return nullptr;
}

BodyProxy* PhysicsImpl::FindBody(ColliderProxy& p) const {
  p.parentClock = Node::ParentClock();
  return FindBody(*p.node);
}

void PhysicsImpl::BindBody(ColliderProxy& p, BodyProxy* body) {
  if (p.body == body) return;
  if (p.body) std::erase(p.body->attached, &p);
  p.body = body;
  p.sweepStep = 0;  // no path yet in its new body
  if (body) body->attached.push_back(&p);
}

// --- placement in Bullet ---

bool PhysicsImpl::OnlyMovedTopLevel(const ColliderProxy& p, const Node& n) {
  return !n.parent() && !p.placedParent && p.basisKnown &&
         n.localRotation() == p.placedLocalRotation && n.localScale() == p.placedLocalScale;
}

void PhysicsImpl::PlaceMovedTopLevel(ColliderProxy& p, Vec3 local) {
  // The sums of a 4x4 product with (center, 1), in its order (a * 1 is a exactly).
  const Vec3& b0 = p.placedBasis[0];
  const Vec3& b1 = p.placedBasis[1];
  const Vec3& b2 = p.placedBasis[2];
  const Vec3 c = p.params.center;
  p.xf.setOrigin(ToBt((b0 * c.x + b1 * c.y) + (b2 * c.z + local)));
  p.placedOrigin = local;
  p.stale = false;
  p.placedClock = Node::ParentClock();
  p.placedParentStamp = 0;
  p.placedLocalPosition = local;
}

void PhysicsImpl::ComputePlacement(ColliderProxy& p) {
  const Node& n = *p.node;
  const Node* parent = n.parent();
  // A top-level node that only moved: its world basis is its local rotation and scale, as
  // placed, and its origin its local position; the matrix it would work out is rebuilt here
  // from those, so the origin comes out the same to the bit. Its world matrix is left to be
  // worked out when asked for (nothing above it can move, so staying dirty hides no move).
  if (OnlyMovedTopLevel(p, n)) {
    PlaceMovedTopLevel(p, n.localPosition());
    return;
  }
  const Mat4& m = n.localToWorld();
  const Vec3 origin = Vec3(m * Vec4(p.params.center, 1));
  const Quat rotation = n.rotation();
  const Mat3 basis(m);
  // Carried goods and walkers mostly only move: the same rotation and 3x3 give the same basis
  // and scale, so only the origin is new.
  if (!p.basisKnown || !(rotation == p.placedRotation) || !(basis == p.placedBasis)) {
    p.scale = {glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))};
    p.xf.setRotation(ToBt(rotation));
    p.placedRotation = rotation;
    p.placedBasis = basis;
    p.basisKnown = true;
    p.extentValid = false;
  }
  p.xf.setOrigin(ToBt(origin));
  p.placedOrigin = Vec3(m[3]);
  p.stale = false;
  p.placedClock = Node::ParentClock();
  p.placedParent = parent;
  p.placedParentStamp = parent ? parent->placementStamp() : 0;
  p.placedLocalPosition = n.localPosition();
  p.placedLocalRotation = n.localRotation();
  p.placedLocalScale = n.localScale();
}

// The node's placement worked out and handed to Bullet's object; its shape follows a new scale.
void PhysicsImpl::ApplyPlacement(ColliderProxy& p) {
  const Vec3 oldScale = p.scale;
  ComputePlacement(p);
  if (p.scale != oldScale) {
    ApplyShape(*p.shape, p.kind, p.params, p.scale);
    p.ShapeChanged();
  }
  p.object.setWorldTransform(p.xf);
}

void PhysicsImpl::PlaceNow(ColliderProxy& p) {
  ApplyPlacement(p);
  // No broadphase update: this may run inside the broadphase's own pass, and the box already
  // holds the shape in any orientation (HasRoomAt).
  ExactBounds(p);
}

bool PhysicsImpl::Deferrable(ColliderProxy& p) {
  if (!p.inWorld || p.body || !p.trigger || p.rebind) return false;
  const Node& n = *p.node;
  // While no node got a new parent the parent is the one placed under.
  const Node* parent = p.placedParent;
  if (p.placedClock != Node::ParentClock() && n.parent() != parent) return false;
  // A parent's stamp moves with any change of its world placement: it was clean when read.
  if ((parent && parent->placementStamp() != p.placedParentStamp) ||
      n.localScale() != p.placedLocalScale)
    return false;
  const Vec3 local = n.localPosition();
  if (local == p.placedLocalPosition) return HasRoomAt(p, p.placedOrigin);
  // Moved as well (a walker within its wide box): where its origin is now, from the parent as
  // it was when placed. Its first move is made at once, so that it leaves its spot's count.
  if (p.atSpot) return false;
  const Vec3 at = parent ? Vec3(parent->localToWorld() * Vec4(local, 1)) : local;
  if (!(n.localRotation() == p.placedLocalRotation)) return HasRoomAt(p, at);
  // Not turned: its exact bounds as placed, carried along (with room for rounding).
  const btVector3 d = ToBt(at - p.placedOrigin);
  const btScalar big =
      std::max({std::abs(p.boundsLo.x()), std::abs(p.boundsLo.y()), std::abs(p.boundsLo.z()),
                std::abs(p.boundsHi.x()), std::abs(p.boundsHi.y()), std::abs(p.boundsHi.z())});
  const btScalar m = 1e-4f + 1e-5f * big;
  const btVector3 room(m, m, m);
  const btBroadphaseProxy* h = p.object.getBroadphaseHandle();
  return Holds(h->m_aabbMin, h->m_aabbMax, p.boundsLo + d - room, p.boundsHi + d + room);
}

void PhysicsImpl::SyncStale() {
  // The node of a stale collider stays dirty, so its stamp no longer shows further moves: what
  // deferral depends on is checked here every step instead.
  // Its own moves do not queue it for the sync either (PlacementChanged): a turn is noted here.
  const uint64_t clock = Node::ParentClock();
  for (size_t i = 0; i < staleList.size();) {
    ColliderProxy& p = *staleList[i];
    const Node& n = *p.node;
    const uint32_t stamp = n.placementStamp();
    // Deferrable, with what cannot change while it stays stale left out (its body, trigger
    // flag and broadphase proxy change only where it is placed first).
    const Node* parent = p.placedParent;
    const bool parentStill = !parent || parent->placementStamp() == p.placedParentStamp;
    // Untouched since the last check (its local stamp also counts new parents): it came to rest,
    // so it is placed now and leaves the list; its node, clean again, reports its next move.
    if (p.stale && !p.rebind && parentStill && n.localStamp() == p.staleLocalStamp) {
      PlaceNow(p);
      p.stamp = n.placementStamp();
      DropStale(p);
      continue;
    }
    const bool turned =
        p.stale && !p.rebind && parentStill && n.localPosition() == p.placedLocalPosition &&
        n.localScale() == p.placedLocalScale && (p.placedClock == clock || n.parent() == parent);
    if (turned || (p.stale && Deferrable(p))) {
      p.staleLocalStamp = n.localStamp();
      if (stamp != p.stamp) {
        p.stamp = stamp;
        ++changes;
      }
      ++i;
      continue;
    }
    if (p.stale) {
      PlaceNow(p);
      UpdateBounds(p);
      p.stamp = stamp;
    }
    DropStale(p);
  }
}

void PhysicsImpl::DropStale(ColliderProxy& p) {
  if (p.staleSlot == SIZE_MAX) return;
  ColliderProxy* last = staleList.back();
  staleList[p.staleSlot] = last;
  last->staleSlot = p.staleSlot;
  staleList.pop_back();
  p.staleSlot = SIZE_MAX;
}

const btMatrix3x3& PhysicsImpl::FrameOf(BodyProxy& b) {
  const Node& n = *b.node;
  if (b.frameStamp != n.placementStamp() || b.frameStamp == 0) {
    b.frame = BodyFrame(n);
    (void)n.localToWorld();  // clean, so that its next move bumps the stamp
    b.frameStamp = n.placementStamp();
  }
  return b.frame;
}

// The local stamps of the nodes from the part up to (not including) its body; ~0 if the body
// is not above it.
uint64_t PhysicsImpl::ChainStamps(const ColliderProxy& p) {
  uint64_t sum = 0;
  const Node* top = p.body->node;
  for (const Node* n = p.node; n != top; n = n->parent()) {
    if (!n) return ~uint64_t{0};
    sum += n->localStamp();
  }
  return sum;
}

bool PhysicsImpl::RidesWithBody(const ColliderProxy& p) {
  // Stamps only grow, so with the same nodes in the chain an equal sum means no change.
  if (p.chainParents != Node::ParentClock() || ChainStamps(p) != p.chainStamps) return false;
  return NearlySame(FrameOf(*p.body), p.bodyFrame);
}

btTransform PhysicsImpl::MemberTransform(const BodyProxy& b, const ColliderProxy& p) const {
  return NodeTransform(*b.node).inverseTimes(p.xf);
}

SpotKey SpotOf(const btVector3& lo, const btVector3& hi, bool onBody) {
  SpotKey k;
  for (int i = 0; i < 3; ++i) {
    // Clamped so that huge or broken bounds still give a key (they are warned about elsewhere).
    const auto q = [](btScalar x) {
      const double r = std::round(static_cast<double>(x) * 20.0);
      return std::isfinite(r) ? static_cast<int32_t>(std::clamp(r, -2.0e9, 2.0e9)) : INT32_MIN;
    };
    k.v[static_cast<size_t>(i)] = q(lo[i]);
    k.v[static_cast<size_t>(i) + 3] = q(hi[i]);
  }
  k.v[6] = onBody;
  return k;
}

bool PhysicsImpl::TakeSpot(ColliderProxy& p) {
  p.spot = SpotOf(p.boundsLo, p.boundsHi, p.body != nullptr);
  uint32_t& count = spots[p.spot];
  if (count < kMaxAtSpot) {
    ++count;
    p.atSpot = true;
    return true;
  }
  if (!p.leftOut) ++leftOutCount;
  p.leftOut = true;
  if (!crowdWarned) {
    crowdWarned = true;
    const btVector3 c = (p.boundsLo + p.boundsHi) * 0.5f;
    const Json at = Json::array({c.x(), c.y(), c.z()});
    world.log().Log("physics: " + p.collider->type().name + " on \"" + NodePath(p.node) +
                    "\": more than " + std::to_string(kMaxAtSpot) +
                    " colliders of this size stand at this spot (" + at.dump() +
                    ", within 5 cm); this one and any further ones are left out of collisions "
                    "and triggers until they move");
  }
  return false;
}

void PhysicsImpl::LeaveSpot(ColliderProxy& p) {
  if (p.leftOut) {
    p.leftOut = false;
    --leftOutCount;
  }
  if (!p.atSpot) return;
  p.atSpot = false;
  const auto it = spots.find(p.spot);
  if (it != spots.end() && --it->second == 0) spots.erase(it);
}

void PhysicsImpl::Place(ColliderProxy& p) {
  if (!p.trigger && p.body) {
    AddMember(*p.body, p);
    return;
  }
  const int group = p.trigger ? (p.body ? kGroupTriggerBody : kGroupTriggerStatic) : kGroupStatic;
  p.object.setCollisionShape(p.shape.get());
  p.object.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                             (p.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
  p.object.setUserIndex2(p.body ? p.body->id : 0);
  p.object.setWorldTransform(p.xf);
  p.object.setInterpolationWorldTransform(p.xf);
  ExactBounds(p);
  if (!TakeSpot(p)) return;
  ++treeEdits;
  p.object.setBroadphaseHandle(broadphase.createProxy(p.boundsLo, p.boundsHi,
                                                      p.shape->getShapeType(), &p.object, group,
                                                      MaskFor(group), &dispatcher));
  p.inWorld = true;
  settlingPasses = 4;
  IndexStatic(p);
  ++liveProxies;
  ++addedSinceRebuild;
  settledSteps = 0;
  // A burst of additions (a scene load) goes into the tree of recent objects one by one, in
  // scene order, which grows it lopsided: the new ones chain up where the last went in, and each
  // insertion walks the chain. Rebuilt whenever an eighth of its size went in, the chains stay
  // short (Bullet then moves them one by one into the tree of resting objects, which still
  // grows chains there: a load of 50 000 costs about three times 25 000).
  btDbvt& recent = broadphase.m_sets[0];
  if (++insertedSinceRebuild >= std::max(1024, recent.m_leaves / 8)) {
    recent.optimizeTopDown(8);
    insertedSinceRebuild = 0;
  }
}

void PhysicsImpl::BoundsFromExtent(ColliderProxy& p) {
  // As Bullet pads its own objects, so contacts start where it expects them to.
  const btVector3 slack(gContactBreakingThreshold, gContactBreakingThreshold,
                        gContactBreakingThreshold);
  const btVector3 lo = p.boundsLo, hi = p.boundsHi;
  p.boundsLo = p.xf.getOrigin() - p.extent;
  p.boundsHi = p.xf.getOrigin() + p.extent;
  p.boundsLo -= slack;
  p.boundsHi += slack;
  ++p.impl->changes;
  if (p.atSpot && FaceMove(lo, hi, p.boundsLo, p.boundsHi) > 0) p.impl->LeaveSpot(p);
}

void PhysicsImpl::ExactBounds(ColliderProxy& p) {
  // Every shape here bounds itself as origin -/+ an extent that depends only on its basis, so
  // an object that only moved keeps its extent.
  if (!p.extentValid) {
    btVector3 unused;
    p.shape->getAabb(btTransform(p.xf.getBasis()), unused, p.extent);
    p.extentValid = true;
  }
  BoundsFromExtent(p);
}

// Hazards turn every frame and carried things drift: moving an object in the broadphase tree
// (and finding its new pairs there) costs far more than the sync itself. The tree keeps a
// wider box, re-set only when the exact one leaves it: a sphere about the node's origin that
// holds the shape in every orientation (turning in place never leaves it), plus a quarter of
// its radius for moves, stretched along the way it is going. Pairs found on the wide box are cut by
// the exact bounds before any shape test.
void PhysicsImpl::UpdateBounds(ColliderProxy& p) {
  ExactBounds(p);
  const btBroadphaseProxy* h = p.object.getBroadphaseHandle();
  if (!Holds(h->m_aabbMin, h->m_aabbMax, p.boundsLo, p.boundsHi)) WidenBounds(p);
}

void PhysicsImpl::WidenBounds(ColliderProxy& p) {
  btBroadphaseProxy* h = p.object.getBroadphaseHandle();
  const btScalar radius = BoundingRadius(p);
  const btVector3 origin = ToBt(p.placedOrigin);
  const btScalar reach = (p.xf.getOrigin() - origin).length() + radius + gContactBreakingThreshold;
  const btScalar r = reach * 1.25f;
  btVector3 lo = origin - btVector3(r, r, r), hi = origin + btVector3(r, r, r);
  lo.setMin(p.boundsLo);
  hi.setMax(p.boundsHi);
  // Something that keeps moving (a car's cargo) gets room for its next few steps' travel.
  constexpr btScalar kStepsAhead = 8;
  if (p.wideStep != 0 && stepCount > p.wideStep) {
    const btVector3 ahead = (origin - p.wideFrom) * (kStepsAhead / (stepCount - p.wideStep));
    lo.setMin(lo + ahead);
    hi.setMax(hi + ahead);
  }
  p.wideFrom = origin;
  p.wideStep = stepCount;
  broadphase.setAabb(h, lo, hi, &dispatcher);
  ++treeEdits;
  if (p.gridSlot != StaticGrid::kNone) statics.Update(p.gridSlot, lo, hi, stepCount);
}

// Can this object turn in any way about a node origin at `at` without leaving its broadphase
// box? Only asked of standalone triggers (nothing else is placed lazily). A parent that is not a
// plain rotation and uniform scale would change the shape's scale as the node turns.
bool PhysicsImpl::HasRoomAt(ColliderProxy& p, Vec3 at) {
  if (p.body || !p.trigger) return false;
  if (const Node* parent = p.placedParent) {
    // Read again only when the parent may have moved: its stamp moves at its first change after
    // it was read clean.
    if (parent != p.evenParent || parent->placementStamp() != p.evenParentStamp) {
      const Mat4& m = parent->localToWorld();
      const Vec3 c0(m[0]), c1(m[1]), c2(m[2]);
      const float s = glm::dot(c0, c0);
      const float tol = 1e-5f * s;
      p.evenParentOk = !(std::abs(glm::dot(c1, c1) - s) > tol ||
                         std::abs(glm::dot(c2, c2) - s) > tol || std::abs(glm::dot(c0, c1)) > tol ||
                         std::abs(glm::dot(c0, c2)) > tol || std::abs(glm::dot(c1, c2)) > tol);
      p.evenParent = parent;
      p.evenParentStamp = parent->placementStamp();
    }
    if (!p.evenParentOk) return false;
  }
  const btScalar radius = BoundingRadius(p);
  // The exact bounds are padded as in ExactBounds; a little more covers rounding. The shape's
  // offset from its node is as far at any turn (same scale).
  const btScalar reach =
      ((p.xf.getOrigin() - ToBt(p.placedOrigin)).length() + radius + gContactBreakingThreshold) *
          1.01f +
      1e-4f;
  const btVector3 r(reach, reach, reach), origin = ToBt(at);
  const btBroadphaseProxy* h = p.object.getBroadphaseHandle();
  return Holds(h->m_aabbMin, h->m_aabbMax, origin - r, origin + r);
}

btScalar PhysicsImpl::BoundingRadius(ColliderProxy& p) {
  if (p.radius < 0) {
    btVector3 center;
    p.shape->getBoundingSphere(center, p.radius);
  }
  return p.radius;
}

void PhysicsImpl::Unplace(ColliderProxy& p) {
  ++changes;
  LeaveSpot(p);
  if (p.inWorld) {
    UnindexStatic(p);
    btBroadphaseProxy* h = p.object.getBroadphaseHandle();
    broadphase.getOverlappingPairCache()->cleanProxyFromPairs(h, &dispatcher);
    broadphase.destroyProxy(h, &dispatcher);
    ++treeEdits;
    p.object.setBroadphaseHandle(nullptr);
    p.inWorld = false;
    --liveProxies;
  }
  if (p.childIndex >= 0) RemoveMember(*p.body, p);
}

void PhysicsImpl::AddMember(BodyProxy& b, ColliderProxy& p) {
  b.compound.addChildShape(MemberTransform(b, p), p.shape.get());
  p.chainParents = 0;  // its placement may predate the body: read it again at its next move
  p.childIndex = static_cast<int>(b.members.size());
  b.members.push_back(&p);
  b.shapeDirty = true;
}

void PhysicsImpl::RemoveMember(BodyProxy& b, ColliderProxy& p) {
  // The shape may be freed before the next sync: the body lets go of it now.
  if (b.shapeInUse == p.shape.get()) UseShape(b, &b.compound);
  const int i = p.childIndex;
  // Bullet moves the last child into the hole; mirror that.
  b.compound.removeChildShapeByIndex(i);
  ColliderProxy* last = b.members.back();
  b.members[static_cast<size_t>(i)] = last;
  last->childIndex = i;
  b.members.pop_back();
  p.childIndex = -1;
  b.shapeDirty = true;
}

void PhysicsImpl::UseShape(BodyProxy& b, btCollisionShape* shape) {
  if (b.shapeInUse == shape) return;
  // Bullet caches per-pair algorithms by shape type: re-enter the world.
  if (b.inWorld) {
    ++changes;
    ++treeEdits;
    dynamics.removeRigidBody(b.body.get());
    b.inWorld = false;
  }
  b.body->setCollisionShape(shape);
  b.shapeInUse = shape;
  b.shapeDirty = true;
}

// --- sync ---

void PhysicsImpl::Sync() {
  if (!rebindList.empty()) {
    rebindScratch.swap(rebindList);
    for (ColliderProxy* p : rebindScratch) {
      p->rebind = false;
      if (p->registered) Rebind(*p);
    }
    rebindScratch.clear();
  }
  if (!staleList.empty()) SyncStale();
  // Only what moved or was written to. Syncing reads placements, which raises no new moves.
  if (!dirtyList.empty()) {
    dirtyScratch.swap(dirtyList);
    for (ColliderProxy* p : dirtyScratch) p->dirtySlot = SIZE_MAX;
    for (ColliderProxy* p : dirtyScratch)
      if (p->registered) SyncCollider(*p);
    dirtyScratch.clear();
  }
  for (size_t i = 0; i < activeBodies.size(); ++i)
    if (!BodyAtRest(*activeBodies[i])) SyncBody(*activeBodies[i]);
}

void PhysicsImpl::Rebind(ColliderProxy& p) {
  BodyProxy* body = FindBody(p);
  if (body == p.body && (p.inWorld || p.childIndex >= 0)) return;
  EnsurePlaced(p);
  Unplace(p);
  BindBody(p, body);
  Place(p);
}

void PhysicsImpl::SyncCollider(ColliderProxy& p) {
  const Node& n = *p.node;
  const uint32_t stamp = n.placementStamp();
  // Unwritten fields are as applied: the collider is read only after a write.
  if (p.fieldsWritten) return SyncColliderFully(p);
  if (stamp == p.stamp) return;
  // The walkers' and movers' own node, top-level and only moved, riding its body with no new
  // parent anywhere since it looked for the body: ApplyPlacement and UpdateBounds, with what
  // cannot change there left out.
  if (p.body && p.inWorld && !p.leftOut && p.parentClock == Node::ParentClock() && p.extentValid &&
      OnlyMovedTopLevel(p, n)) {
    p.stamp = stamp;
    PlaceMovedTopLevel(p, n.localPosition());
    p.object.setWorldTransform(p.xf);
    BoundsFromExtent(p);
    const btBroadphaseProxy* h = p.object.getBroadphaseHandle();
    if (!Holds(h->m_aabbMin, h->m_aabbMax, p.boundsLo, p.boundsHi)) WidenBounds(p);
    return;
  }
  SyncColliderFully(p);
}

void PhysicsImpl::SyncColliderFully(ColliderProxy& p) {
  const uint32_t stamp = p.node->placementStamp();
  const Collider& c = *p.collider;
  const bool written = p.fieldsWritten;
  const bool trigger = written ? c.isTrigger.get() : p.trigger;
  const ShapeParams params = written ? ReadShapeParams(c) : p.params;
  p.fieldsWritten = false;
  const bool sameFields = trigger == p.trigger && params == p.params;
  if (stamp == p.stamp && sameFields) return;
  // A trigger riding a body that moved, with no new parent anywhere since it looked for its
  // body: only its placement is new (what the general path below comes to for it).
  if (sameFields && p.body && p.inWorld && !p.leftOut && p.parentClock == Node::ParentClock()) {
    p.stamp = stamp;
    ApplyPlacement(p);
    UpdateBounds(p);
    return;
  }
  if (sameFields && Deferrable(p)) {
    // Turned in place, or moved within its box: placed when something tests against it. The
    // node is left dirty.
    p.stamp = stamp;
    p.staleLocalStamp = p.node->localStamp();
    ++changes;
    if (!p.stale) {
      p.stale = true;
      p.staleSlot = staleList.size();
      staleList.push_back(&p);
    }
    return;
  }
  if (p.childIndex >= 0 && sameFields && RidesWithBody(p)) {
    // Only the body (or what carries it) moved: no re-parenting in between, so same body too.
    // The node is cleaned all the same: a dirty node's stamp stays put through later moves.
    (void)p.node->localToWorld();
    p.stamp = stamp;
    p.xf = NodeTransform(*p.body->node) * p.onBody;
    p.basisKnown = false;  // not the node's own rotation
    p.extentValid = false;
    return;
  }

  BodyProxy* body = p.body;
  // Only a new parent somewhere can change the body found (registering or dropping a body
  // rebinds its colliders), so the walk up is skipped while nothing was re-parented.
  if (stamp != p.stamp && p.parentClock != Node::ParentClock()) body = FindBody(p);
  const bool paramsChanged = !sameFields && !(params == p.params);
  const bool newShape = paramsChanged && NeedsNewShape(p.kind, p.params, params);
  // One left out of a crowded spot tries again wherever it is now.
  const bool relocate = newShape || body != p.body || trigger != p.trigger || p.leftOut;
  if (relocate) Unplace(p);
  if (newShape) p.shape = MakeShape(p.kind, params);
  p.params = params;
  p.trigger = trigger;
  p.stamp = stamp;
  if (paramsChanged) {
    p.warned = false;
    WarnOnce(p);
  }
  const Vec3 oldScale = p.scale;
  ComputePlacement(p);
  const bool shapeChanged = newShape || paramsChanged || p.scale != oldScale;
  if (shapeChanged) {
    ApplyShape(*p.shape, p.kind, p.params, p.scale);
    p.ShapeChanged();
  }
  if (relocate) {
    BindBody(p, body);
    Place(p);
  } else if (p.inWorld) {
    p.object.setWorldTransform(p.xf);
    UpdateBounds(p);
  } else if (p.childIndex >= 0) {
    // A dynamic body's write-back bumps the stamps of its parts every step;
    // only a real change of a part relative to its body reshapes the body.
    BodyProxy& b = *p.body;
    const btTransform local = MemberTransform(b, p);
    p.chainStamps = ChainStamps(p);
    p.chainParents = Node::ParentClock();
    p.bodyFrame = FrameOf(b);
    p.onBody = local;
    if (shapeChanged || !NearlySame(local, b.compound.getChildTransform(p.childIndex))) {
      b.compound.updateChildTransform(p.childIndex, local, false);
      b.shapeDirty = true;
    }
  }
}

BodySettings PhysicsImpl::ReadSettings(const BodyProxy& b) const {
  const Rigidbody& rb = *b.rb;
  BodySettings s;
  s.kinematic = rb.isKinematic;
  const bool massOk = std::isfinite(rb.mass) && rb.mass > 0;
  s.mass = massOk ? rb.mass : 1;
  s.useGravity = rb.useGravity;
  s.linearDamping = std::clamp(std::isfinite(rb.linearDamping) ? rb.linearDamping : 0, 0.f, 1.f);
  s.angularDamping = std::clamp(std::isfinite(rb.angularDamping) ? rb.angularDamping : 0, 0.f, 1.f);
  s.linearFactor = {rb.freezePositionX ? 0 : 1, rb.freezePositionY ? 0 : 1,
                    rb.freezePositionZ ? 0 : 1};
  s.angularFactor = {rb.freezeRotationX ? 0 : 1, rb.freezeRotationY ? 0 : 1,
                     rb.freezeRotationZ ? 0 : 1};
  return s;
}

void PhysicsImpl::ConfigureBody(BodyProxy& b, const BodySettings& s) {
  const std::string problem = b.rb->Validate();
  if (!problem.empty() && !b.warned)
    world.log().Log("physics: Rigidbody on \"" + NodePath(b.node) + "\": " + problem);
  b.warned = !problem.empty();
  btRigidBody& body = *b.body;
  if (b.shapeDirty) b.compound.recalculateLocalAabb();
  b.offset = b.members.size() == 1 ? b.compound.getChildTransform(0) : btTransform::getIdentity();
  int flags = body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
  if (s.kinematic) {
    body.setMassProps(0, btVector3(0, 0, 0));
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT;
  } else {
    btVector3 inertia(0, 0, 0);
    if (!b.members.empty()) b.shapeInUse->calculateLocalInertia(s.mass, inertia);
    body.setMassProps(s.mass, inertia);
    flags &= ~btCollisionObject::CF_STATIC_OBJECT;
  }
  body.setCollisionFlags(flags);
  body.updateInertiaTensor();
  if (s.useGravity && !s.kinematic) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(ToBt(gravity));
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
  body.setLinearFactor(ToBt(s.linearFactor));
  body.setAngularFactor(ToBt(s.angularFactor));
  body.setDamping(s.linearDamping, s.angularDamping);
  body.forceActivationState(DISABLE_DEACTIVATION);
  b.settings = s;
  b.configured = true;
  b.shapeDirty = false;
}

namespace {

RawBodySettings ReadRaw(const Rigidbody& fields) {
  return {fields.isKinematic,
          fields.mass,
          fields.useGravity,
          fields.linearDamping,
          fields.angularDamping,
          {fields.freezePositionX, fields.freezePositionY, fields.freezePositionZ,
           fields.freezeRotationX, fields.freezeRotationY, fields.freezeRotationZ}};
}

}  // namespace

bool PhysicsImpl::BodyAtRest(const BodyProxy& b) {
  // SyncBody with nothing to do: configured as its fields say, its shape and velocities as
  // applied, and either a kinematic body with triggers only, out of Bullet's world (where
  // nothing reads its placement), or one in the world as it is grouped there, not moved.
  if (!b.configured || b.shapeDirty || b.velocityPending) return false;
  const bool empty = b.members.empty();
  if (!b.inWorld) {
    if (!b.settings.kinematic || !empty || b.shapeInUse != &b.compound) return false;
  } else {
    const int group = b.settings.kinematic ? kGroupKinematic : kGroupDynamic;
    const btCollisionShape* shape =
        b.members.size() == 1 ? static_cast<const btCollisionShape*>(b.members[0]->shape.get())
                              : &b.compound;
    if ((b.settings.kinematic && empty) || b.shapeInUse != shape || group != b.group ||
        b.mask != (empty ? 0 : MaskFor(group)) || b.node->placementStamp() != b.stamp)
      return false;
  }
  const Rigidbody& fields = *b.rb;
  return ReadRaw(fields) == b.raw && fields.velocity == b.writtenVelocity &&
         fields.angularVelocity == b.writtenAngular;
}

void PhysicsImpl::SyncBody(BodyProxy& b) {
  btRigidBody& body = *b.body;
  const Rigidbody& fields = *b.rb;
  const RawBodySettings raw = ReadRaw(fields);
  // Unwritten fields (the common step) give the settings applied last: a body is configured
  // whenever what was read differs from what was applied.
  const bool fieldsChanged = !b.configured || !(raw == b.raw);
  const BodySettings s = fieldsChanged ? ReadSettings(b) : b.settings;
  b.raw = raw;
  const bool empty = b.members.empty();
  const int group = s.kinematic ? kGroupKinematic : kGroupDynamic;
  const int mask = empty ? 0 : MaskFor(group);
  // A kinematic body without solid parts has nothing to push: leave it out.
  const bool wantWorld = !s.kinematic || !empty;
  if (b.inWorld && (!wantWorld || group != b.group || mask != b.mask)) {
    ++changes;
    ++treeEdits;
    dynamics.removeRigidBody(&body);
    b.inWorld = false;
  }
  UseShape(b, b.members.size() == 1 ? static_cast<btCollisionShape*>(b.members[0]->shape.get())
                                    : &b.compound);
  bool moved = false;
  bool offsetChanged = false;
  if (!b.configured || b.shapeDirty || (fieldsChanged && !(s == b.settings))) {
    const btTransform before = b.offset;
    ConfigureBody(b, s);
    offsetChanged = !NearlySame(before, b.offset);
    moved = true;
  }
  const uint32_t stamp = b.node->placementStamp();
  // Out of Bullet's world its placement is read by nothing: written when it comes in.
  const bool entering = wantWorld && !b.inWorld;
  if ((wantWorld || b.inWorld) && (stamp != b.stamp || offsetChanged || entering)) {
    const btTransform xf = NodeTransform(*b.node) * b.offset;
    body.setWorldTransform(xf);
    // A kinematic body keeps its previous step's transform so Bullet derives
    // its velocity from the move; anything else is a teleport.
    if (!s.kinematic || !b.inWorld) body.setInterpolationWorldTransform(xf);
    b.stamp = stamp;
    moved = true;
  }
  if (moved) b.stillSaves = 0;
  const Rigidbody& rb = *b.rb;
  if (b.velocityPending || rb.velocity != b.writtenVelocity ||
      rb.angularVelocity != b.writtenAngular) {
    if (!s.kinematic) {
      body.setLinearVelocity(ToBt(rb.velocity * s.linearFactor));
      body.setAngularVelocity(ToBt(rb.angularVelocity * s.angularFactor));
    }
    b.writtenVelocity = rb.velocity;
    b.writtenAngular = rb.angularVelocity;
    b.velocityPending = false;
  }
  if (wantWorld && !b.inWorld) {
    ++treeEdits;
    dynamics.addRigidBody(&body, group, mask);
    body.forceActivationState(DISABLE_DEACTIVATION);
    b.inWorld = true;
    b.group = group;
    b.mask = mask;
    ++changes;
  } else if (b.inWorld && moved) {
    ++changes;
    ++treeEdits;
    dynamics.updateSingleAabb(&body);
  }
}

void PhysicsImpl::WarnOnce(ColliderProxy& p) {
  if (p.warned) return;
  const std::string e = p.collider->Validate();
  if (e.empty()) return;
  p.warned = true;
  world.log().Log("physics: " + p.collider->type().name + " on \"" + NodePath(p.node) + "\": " + e);
}

// --- step ---

void PhysicsImpl::Step(float dt) {
  // Bullet makes pairs only for dynamic bodies (the trigger pass finds the rest): without one,
  // moving an object in its tree skips the search for new pairs there. A body that turns
  // dynamic re-enters the broadphase during the sync, and is paired with everything then.
  bool anyDynamic = false;
  for (const BodyProxy* b : activeBodies) anyDynamic = anyDynamic || !b->rb->isKinematic;
  broadphase.m_deferedcollide = !anyDynamic;
  Sync();
  MaybeRebuildBroadphase();
  found.clear();
  PrepareSweeps();
  size_t dynamicCount = 0;
  for (const BodyProxy* b : activeBodies) dynamicCount += b->inWorld && !b->settings.kinematic;
  // The trigger pass sees the placements Bullet's own collision pass starts its step from.
  const bool pass = dynamicCount > 0 || changes != changesAtPass;
  if (pass) FindTriggerPairs();
  // Exactly one step of dt: the world already owns the fixed-step accumulator.
  if (dynamicCount > 0) {
    broadphase.m_deferedcollide = false;
    dynamics.stepSimulation(dt, 0, dt);
  } else {
    dynamics.KinematicOnly(dt, activeBodies);
    if (pass)
      BroadphaseUpkeep();
    else
      pairsKept = true;
  }
  changesAtPass = changes;
  WriteBack();
  SweepMovers();
  UpdateTriggers();
}

void StepWorld::KinematicOnly(btScalar dt, const std::vector<BodyProxy*>& bodies) {
  // What saveKinematicState does for the bodies in the world (never asleep here), skipping those
  // whose last two passes saw the same placements at this step length.
  for (BodyProxy* b : bodies) {
    if (!b->inWorld || !b->body->isKinematicObject()) continue;
    if (b->stillSaves >= 2 && b->savedDt == dt) continue;
    b->stillSaves = b->savedDt == dt ? b->stillSaves + 1 : 1;
    b->savedDt = dt;
    b->body->saveKinematicState(dt);
  }
}

void PhysicsImpl::BroadphaseUpkeep() {
  // For a few passes after objects were added, Bullet's own pass settles them (and whatever
  // else rested two passes) into its tree of resting objects, so that the tree where moving
  // objects are updated stays small. Otherwise only both trees' balancing runs: settling also
  // moves every mover that paused for two steps out of that tree and back at its next move.
  if (settlingPasses > 0) {
    --settlingPasses;
    broadphase.m_deferedcollide = false;
    broadphase.calculateOverlappingPairs(&dispatcher);
    broadphase.m_deferedcollide = true;
    return;
  }
  // One balancing pass per step while edits are owed one: an unchanged tree needs none.
  if (treeEdits == 0) return;
  --treeEdits;
  broadphase.m_sets[0].optimizeIncremental(1);
  broadphase.m_sets[1].optimizeIncremental(1);
}

void PhysicsImpl::MaybeRebuildBroadphase() {
  // New scenery enters Bullet's tree of resting objects one insertion at a
  // time, in scene order, which grows a lopsided tree that every moving object
  // then has to descend. Once a burst of additions (a scene load, a large
  // instantiate) has settled into that tree (after two quiet steps), rebuild
  // the trees top-down, once.
  constexpr size_t kBurst = 256;
  if (addedSinceRebuild < kBurst || addedSinceRebuild * 4 < liveProxies) return;
  if (++settledSteps <= 2) return;
  // Top-down all the way but the last few leaves: Bullet's default finishes each subtree of up
  // to 128 leaves bottom-up, which costs several milliseconds on a full scene for a tree that
  // queries no faster.
  constexpr int kBottomUp = 8;
  broadphase.m_sets[0].optimizeTopDown(kBottomUp);
  broadphase.m_sets[1].optimizeTopDown(kBottomUp);
  addedSinceRebuild = 0;
  settledSteps = 0;
}

void PhysicsImpl::WriteBack() {
  for (BodyProxy* b : activeBodies) {
    if (!b->inWorld) continue;
    const btRigidBody& body = *b->body;
    if (!b->settings.kinematic) {
      const btTransform xf = body.getWorldTransform() * b->offset.inverse();
      b->node->SetPositionAndRotation(ToVec(xf.getOrigin()), ToQuat(xf.getRotation()));
      (void)b->node->localToWorld();  // clean, so that any later move bumps the stamp
      b->stamp = b->node->placementStamp();
    }
    Rigidbody& rb = *b->rb;
    rb.velocity = ToVec(body.getLinearVelocity());
    rb.angularVelocity = ToVec(body.getAngularVelocity());
    b->writtenVelocity = rb.velocity;
    b->writtenAngular = rb.angularVelocity;
  }
}

}  // namespace sy
