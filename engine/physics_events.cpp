// Trigger events: the overlapping pairs of each step (found by the trigger
// pass, physics_pairs.cpp), compared with the previous step's,
// then delivered in pair order (collider creation order).
//
// Every side of a pair gets an Exit only after it got an Enter. A collider
// that leaves (disabled, deactivated, destroyed) delivers its owed Exits at
// once, and any event of the current batch that names it is dropped, so
// callbacks may disable or destroy anything.
#include <algorithm>

#include "engine/physics_impl.h"

namespace sy {

namespace {

bool KeyLess(const TriggerPair& x, const TriggerPair& y) {
  return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi;
}
bool KeyEqual(const TriggerPair& x, const TriggerPair& y) {
  return x.lo == y.lo && x.hi == y.hi;
}

bool HearsTriggers(const Node& n) {
  for (int i = 0, count = n.componentCount(); i < count; ++i)
    if (n.componentAt(i)->type().hooks & kHookTrigger) return true;
  return false;
}

// Does a side without a body node of its own hear nothing? Known without reading its
// components while its node's list is as it was when last gathered; found to be so, that
// is kept too.
bool HearsNothing(const Node& n, SideReceivers& kept, uint32_t listsRevision) {
  const uint32_t revision = n.componentRevision();
  if (kept.selfRevision == revision && kept.bodyRevision == 0) {
    kept.listsRevision = listsRevision;
    return kept.count == 0;
  }
  if (HearsTriggers(n)) return false;
  kept.selfRevision = revision;
  kept.bodyRevision = 0;
  kept.count = 0;
  kept.listsRevision = listsRevision;
  return true;
}

// Do a side's kept receivers still hold? Its node is read only when some node's list changed
// since they were last known to; known to hold, they are known as of now.
bool KeptHold(const PairSide& s, SideReceivers& kept, uint32_t listsRevision) {
  if (kept.listsRevision == listsRevision) return true;
  if (kept.bodyRevision != 0 || kept.selfRevision != s.node->componentRevision()) return false;
  kept.listsRevision = listsRevision;
  return true;
}

// One receiver's call. A component being destroyed still hears its Exits, nothing else.
void Call(TriggerPhase phase, Component& r, Collider& other) {
  switch (phase) {
    case TriggerPhase::Enter:
      if (!r.destroyed()) r.OnTriggerEnter(other);
      break;
    case TriggerPhase::Stay:
      if (!r.destroyed()) r.OnTriggerStay(other);
      break;
    case TriggerPhase::Exit:
      r.OnTriggerExit(other);
      break;
  }
}

HandleId BodyNodeOfProxy(const ColliderProxy& p) {
  if (!p.body || p.body->node == p.node) return {};
  return p.body->nodeHandle;
}

}  // namespace

TriggerPair MakePair(ColliderProxy* x, ColliderProxy* y) {
  if (y->serial < x->serial) std::swap(x, y);
  TriggerPair p;
  p.lo = x->serial;
  p.hi = y->serial;
  p.a = x;
  p.b = y;
  p.side[0].collider = x->collider;
  p.side[0].node = x->node;
  p.side[0].handle = x->handle;
  p.side[0].bodyNode = BodyNodeOfProxy(*x);
  p.side[1].collider = y->collider;
  p.side[1].node = y->node;
  p.side[1].handle = y->handle;
  p.side[1].bodyNode = BodyNodeOfProxy(*y);
  return p;
}

void PhysicsImpl::TestTriggerPair(const btCollisionObject& o0, const btVector3& lo0,
                                  const btVector3& hi0, const btCollisionObject& o1,
                                  const btVector3& lo1, const btVector3& hi1) {
  // A sweeping side whose path the pass covered has its crossings tested here.
  if (!sweeps.empty()) {
    if (const SweepPath* s = PairSweepOf(o0); s && TestAabbAgainstAabb2(lo1, hi1, s->lo, s->hi))
      SweepAgainst(*s, o1);
    if (const SweepPath* s = PairSweepOf(o1); s && TestAabbAgainstAabb2(lo0, hi0, s->lo, s->hi))
      SweepAgainst(*s, o0);
  }
  // The exact bounds are a cheaper first cut than the shapes.
  if (!TestAabbAgainstAabb2(lo0, hi0, lo1, hi1)) return;
  // Two colliders of their own (a trigger and scenery, most pairs): no parts to walk.
  if (o0.getUserIndex() == kKindCollider && o1.getUserIndex() == kKindCollider) {
    auto& x = *static_cast<ColliderProxy*>(o0.getUserPointer());
    auto& y = *static_cast<ColliderProxy*>(o1.getUserPointer());
    EnsurePlaced(x);
    EnsurePlaced(y);
    if (Eligible(x, y) &&
        ConvexOverlap(*x.shape, o0.getWorldTransform(), *y.shape, o1.getWorldTransform()))
      found.push_back(MakeFound(&x, &y));
    return;
  }
  ForEachPart(o0, [&](ColliderProxy& x, const btCollisionShape& sx, const btTransform& tx) {
    ForEachPart(o1, [&](ColliderProxy& y, const btCollisionShape& sy, const btTransform& ty) {
      if (Eligible(x, y) && ConvexOverlap(sx, tx, sy, ty)) found.push_back(MakeFound(&x, &y));
    });
  });
}

namespace {

bool FoundLess(const FoundPair& x, const FoundPair& y) {
  return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi;
}
bool FoundEqual(const FoundPair& x, const FoundPair& y) {
  return x.lo == y.lo && x.hi == y.hi;
}
bool FoundBefore(const FoundPair& x, const TriggerPair& y) {
  return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi;
}
size_t PairHash(uint64_t lo, uint64_t hi) {
  return static_cast<size_t>((lo * 0x9E3779B97F4A7C15ull) ^ (hi * 0xC2B2AE3D27D4EB4Full));
}

}  // namespace

uint32_t PhysicsImpl::FindPair(uint64_t lo, uint64_t hi) const {
  if (pairIndex.empty()) return UINT32_MAX;
  const size_t mask = pairIndex.size() - 1;
  for (size_t at = (PairHash(lo, hi) >> 7) & mask;; at = (at + 1) & mask) {
    const uint32_t slot = pairIndex[at];
    if (slot == 0) return UINT32_MAX;
    const TriggerPair& p = pairs[slot - 1];
    if (p.lo == lo && p.hi == hi) return slot - 1;
  }
}

void PhysicsImpl::IndexPairs() {
  size_t size = 16;
  while (size < 2 * pairs.size()) size *= 2;
  pairIndex.assign(size, 0);
  const size_t mask = size - 1;
  for (size_t i = 0; i < pairs.size(); ++i) {
    size_t at = (PairHash(pairs[i].lo, pairs[i].hi) >> 7) & mask;
    while (pairIndex[at] != 0) at = (at + 1) & mask;
    pairIndex[at] = static_cast<uint32_t>(i + 1);
  }
  pairSeen.assign(pairs.size(), 0);
}

void PhysicsImpl::UpdateTriggers() {
  const bool kept = pairsKept;
  pairsKept = false;
  // Nothing overlapped before or now: no event (the common step of a quiet site).
  if (found.empty() && crossed.empty() && pairs.empty()) return;
  // What overlaps now: the last step's pairs found again (marked seen; a pair found twice
  // counts once), and the new ones, sorted by key.
  const uint64_t seen = ++updateCount;
  fresh.clear();
  if (kept) {
    std::fill(pairSeen.begin(), pairSeen.end(), seen);
  } else {
    for (const FoundPair& f : found) {
      const uint32_t at = FindPair(f.lo, f.hi);
      if (at != UINT32_MAX && !pairs[at].dead)
        pairSeen[at] = seen;
      else
        fresh.push_back(f);
    }
    if (fresh.size() > 1) {
      std::sort(fresh.begin(), fresh.end(), FoundLess);
      fresh.erase(std::unique(fresh.begin(), fresh.end(), FoundEqual), fresh.end());
    }
  }
  // A sweep's touch is a crossing only when the pair overlaps neither at the
  // last step nor now: otherwise it is an ordinary Enter, Stay or Exit.
  if (!crossed.empty()) {
    std::sort(crossed.begin(), crossed.end(), KeyLess);
    crossed.erase(std::unique(crossed.begin(), crossed.end(), KeyEqual), crossed.end());
    std::erase_if(crossed, [this](const TriggerPair& c) {
      const uint32_t at = FindPair(c.lo, c.hi);
      if (at != UINT32_MAX && !pairs[at].dead) return true;
      const FoundPair key{c.lo, c.hi, nullptr, nullptr};
      return std::binary_search(fresh.begin(), fresh.end(), key, FoundLess);
    });
  }
  // The last pairs, the new ones and the crossings in key order: Enter, Stay, Exit, and a
  // crossing's Enter and Exit at its own key.
  merged.clear();
  ended.clear();
  events.clear();
  bool changed = false;  // any pair added or dropped: the table is built again
  // The lists read here do not change in the loop: their sizes and starts are read once.
  const size_t np = pairs.size(), nf = fresh.size(), nc = crossed.size();
  TriggerPair* const live = pairs.data();
  const FoundPair* const news = fresh.data();
  const TriggerPair* const touched = crossed.data();
  const uint64_t* const lastSeen = pairSeen.data();
  size_t i = 0, j = 0, k = 0;
  while (i < np || j < nf || k < nc) {
    if (i < np && live[i].dead) {
      ++i;
      changed = true;
      continue;
    }
    if (k < nc && (i == np || KeyLess(touched[k], live[i])) &&
        (j == nf || !FoundBefore(news[j], touched[k]))) {
      const auto at = static_cast<uint32_t>(ended.size());
      events.push_back({TriggerPhase::Enter, at, true});
      events.push_back({TriggerPhase::Exit, at, true});
      ended.push_back(touched[k++]);
      continue;
    }
    // A fresh key is never a live pair's.
    if (j == nf || (i < np && !FoundBefore(news[j], live[i]))) {
      TriggerPair& p = live[i];
      if (lastSeen[i++] == seen) {
        events.push_back({TriggerPhase::Stay, static_cast<uint32_t>(merged.size())});
        merged.push_back(p);
      } else {
        --p.a->pairCount;
        --p.b->pairCount;
        events.push_back({TriggerPhase::Exit, static_cast<uint32_t>(ended.size())});
        ended.push_back(p);
        changed = true;
      }
    } else {
      const FoundPair& f = news[j++];
      ++f.a->pairCount;
      ++f.b->pairCount;
      events.push_back({TriggerPhase::Enter, static_cast<uint32_t>(merged.size())});
      merged.push_back(MakePair(f.a, f.b));
      changed = true;
    }
  }
  pairs.swap(merged);
  livePairs = pairs.size();
  if (changed) IndexPairs();
  Dispatch();
}

void PhysicsImpl::WarmReceivers() {
  // Who hears an event is read from the components of both nodes, scattered through the heap
  // and mostly not in cache: each read would wait for the one before. Reading the lists of the
  // nodes whose kept receivers are out of date first, then fetching their components ahead,
  // lets those misses overlap. Nothing is decided here: callbacks may still add or remove
  // components.
  warmNodes.clear();
  const uint32_t listsRevision = world.componentListsRevision();
  for (const TriggerEvent& ev : events) {
    const TriggerPair& p =
        ev.phase == TriggerPhase::Exit || ev.crossing ? ended[ev.index] : pairs[ev.index];
    if (p.dead) continue;
    for (int side = 0; side < 2; ++side) {
      const PairSide& s = p.side[side];
      if (s.bodyNode.serial == 0 && (s.receivers.listsRevision == listsRevision ||
                                     s.receivers.selfRevision == s.node->componentRevision()))
        continue;
      warmNodes.push_back(s.node);
    }
  }
  warmCounts.clear();
  for (const Node* n : warmNodes) warmCounts.push_back(n->componentCount());
  for (size_t i = 0; i < warmNodes.size(); ++i)
    for (int k = 0; k < warmCounts[i]; ++k) __builtin_prefetch(warmNodes[i]->componentAt(k));
}

void PhysicsImpl::Dispatch() {
  dispatching = true;
  // A few events have few misses to overlap; where most receivers are kept, the warming would
  // read what the dispatch reads, for the few sides that gather.
  if (events.size() >= 32 && gatheredSides + newSides >= std::max<size_t>(16, events.size() / 4))
    WarmReceivers();
  gatheredSides = 0;
  for (size_t e = 0; e < events.size(); ++e) {
    const TriggerEvent ev = events[e];
    std::vector<TriggerPair>& list = ev.phase == TriggerPhase::Exit || ev.crossing ? ended : pairs;
    DispatchSide(ev.phase, list, ev.index, 0);
    DispatchSide(ev.phase, list, ev.index, 1);
  }
  dispatching = false;
  events.clear();
  ended.clear();
  crossed.clear();
}

void PhysicsImpl::DispatchSide(TriggerPhase phase, std::vector<TriggerPair>& list, uint32_t index,
                               int side) {
  // Read afresh for each side: a callback may have ended the pair.
  TriggerPair& p = list[index];
  if (p.dead) return;
  const auto bit = static_cast<uint8_t>(1u << side);
  switch (phase) {
    case TriggerPhase::Enter:
      if (p.entered & bit) return;
      p.entered |= bit;  // before the call: an Exit from inside it is owed
      break;
    case TriggerPhase::Stay:
      if (!(p.entered & bit)) return;
      break;
    case TriggerPhase::Exit:
      if (!(p.entered & bit)) return;
      p.entered &= static_cast<uint8_t>(~bit);
      break;
  }
  // Both colliders are alive here: a leaving collider clears its owed bits.
  PairSide& self = p.side[side];
  const PairSide& other = p.side[side ^ 1];
  SideReceivers& kept = self.receivers;
  // The common event: no body node above, and the receivers kept from the node's list as it
  // still is (scenery, the other side of most pairs, keeps that it has none). Deliver does the
  // same for this case, less directly.
  // Read afresh too: a callback may have added or removed components.
  const uint32_t listsRevision = world.componentListsRevision();
  if (self.bodyNode.serial == 0 && KeptHold(self, kept, listsRevision)) {
    const uint8_t count = kept.count;
    if (count == 0) return;
    Collider& otherC = *other.collider;
    const HandleId otherH = other.handle;
    if (world.ResolveComponentSlot(self.handle) != self.collider) return;
    // Copied first: a callback may end the pair or change what it keeps.
    static_assert(SideReceivers::kKept == 2);
    const HandleId first = kept.kept[0], second = kept.kept[1];
    if (world.ResolveComponentSlot(otherH) != &otherC) return;  // the other one is gone
    if (Component* r = world.ResolveComponentSlot(first)) Call(phase, *r, otherC);
    if (count == 1 || world.ResolveComponentSlot(otherH) != &otherC) return;
    if (Component* r = world.ResolveComponentSlot(second)) Call(phase, *r, otherC);
    return;
  }
  ++gatheredSides;
  // Scenery found hearing nothing is kept as such.
  if (self.bodyNode.serial == 0 && HearsNothing(*self.node, kept, listsRevision)) return;
  Deliver(phase, *self.collider, self.handle, self.bodyNode, *other.collider, other.handle, &kept,
          self.node);
}

void PhysicsImpl::CollectExits(ColliderProxy& x, std::vector<ExitNote>& notes) {
  const auto owe = [&](TriggerPair& p) {
    for (int side = 0; side < 2; ++side) {
      const uint8_t bit = static_cast<uint8_t>(1u << side);
      if (!(p.entered & bit)) continue;
      const PairSide& self = p.side[side];
      const PairSide& other = p.side[side ^ 1];
      notes.push_back({self.collider, self.handle, self.bodyNode, other.collider, other.handle});
    }
    p.entered = 0;
  };
  if (x.pairCount > 0) {
    for (TriggerPair& p : pairs) {
      if (p.dead || (p.a != &x && p.b != &x)) continue;
      owe(p);
      p.dead = true;
      --p.a->pairCount;
      --p.b->pairCount;
      --livePairs;
    }
  }
  // Exits of this step not yet delivered: owed now, while both colliders
  // exist; a crossing not yet entered is dropped.
  if (dispatching)
    for (TriggerPair& p : ended)
      if (p.a == &x || p.b == &x) {
        owe(p);
        p.dead = true;
      }
}

void PhysicsImpl::DeliverExits(const std::vector<ExitNote>& notes) {
  for (const ExitNote& n : notes) {
    if (world.ResolveComponentSlot(n.selfHandle) != n.self) continue;
    Deliver(TriggerPhase::Exit, *n.self, n.selfHandle, n.bodyNode, *n.other, n.otherHandle);
  }
}

void PhysicsImpl::Deliver(TriggerPhase phase, Collider& self, HandleId selfHandle,
                          HandleId bodyNode, Collider& other, HandleId otherHandle,
                          SideReceivers* kept, const Node* selfNode) {
  if (world.ResolveComponentSlot(selfHandle) != &self) return;
  // The receivers are gathered first: callbacks may add or remove components. A node rarely
  // has more than a few, so they go on the stack (a nested delivery gets its own); the shared
  // list takes only the rest.
  constexpr size_t kLocal = 8;
  HandleId local[kLocal];
  size_t count = 0;
  const size_t base = receivers.size();
  const auto gather = [&](const Node& n) {
    for (int i = 0, components = n.componentCount(); i < components; ++i) {
      const Component* c = n.componentAt(i);
      if (!(c->type().hooks & kHookTrigger)) continue;
      if (count < kLocal)
        local[count] = c->handle();
      else
        receivers.push_back(c->handle());
      ++count;
    }
  };
  const Node* body = bodyNode.serial != 0 ? world.ResolveNodeSlot(bodyNode) : nullptr;
  // The proxy's copy of the node spares a read of the collider, mostly not in cache.
  const Node& own = selfNode ? *selfNode : self.node();
  const uint32_t selfRevision = own.componentRevision();
  const uint32_t bodyRevision = body ? body->componentRevision() : 0;
  if (kept && kept->selfRevision == selfRevision && kept->bodyRevision == bodyRevision) {
    count = kept->count;
    std::copy_n(kept->kept, count, local);
  } else {
    gather(own);
    if (body) gather(*body);
    if (kept) {
      // Too many to keep: gathered again next time.
      kept->selfRevision = count <= SideReceivers::kKept ? selfRevision : 0;
      kept->bodyRevision = bodyRevision;
      kept->count = static_cast<uint8_t>(std::min<size_t>(count, SideReceivers::kKept));
      // Known to hold only without a body node: that side is always gathered through here.
      kept->listsRevision =
          kept->selfRevision != 0 && bodyRevision == 0 ? world.componentListsRevision() : 0;
      std::copy_n(local, kept->count, kept->kept);
    }
  }
  for (size_t i = 0; i < count; ++i) {
    if (world.ResolveComponentSlot(otherHandle) != &other) break;  // the other one is gone
    Component* r = world.ResolveComponentSlot(i < kLocal ? local[i] : receivers[base + i - kLocal]);
    if (r) Call(phase, *r, other);
  }
  if (count > kLocal) receivers.resize(base);
}

}  // namespace sy
