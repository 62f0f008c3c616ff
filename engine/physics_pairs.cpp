// The trigger pass: every pair of objects where one is a trigger, found without Bullet's pair
// cache. Objects without a body rest in a grid (StaticGrid) built once and kept by their wide
// broadphase boxes; the objects on bodies, and the bodies, are gathered each pass with their
// exact bounds and this step's path, queried against the grid, then swept and pruned along x
// against each other and against whatever rested objects moved since the grid was built. Only
// pairs whose boxes meet reach the exact tests (TestTriggerPair); the events are ordered by
// collider creation afterwards, so the order pairs are found in does not matter.
#include <algorithm>

#include "engine/physics_impl.h"

namespace sy {

namespace {

bool IsTriggerGroup(int group) {
  return group == kGroupTriggerStatic || group == kGroupTriggerBody;
}

// The broadphase rules (MaskFor, PairFilter), for the pairs with a trigger.
bool Pairs(int g0, int m0, int id0, int g1, int m1, int id1) {
  return (g0 & m1) && (g1 & m0) && (id0 == 0 || id0 != id1) &&
         (IsTriggerGroup(g0) || IsTriggerGroup(g1));
}

// How much larger than its query box (a share of its width) a mover's grid query is made.
constexpr btScalar kQueryMargin = 0.5f;

// Does [lo, hi] hold [innerLo, innerHi]? False for NaN.
bool Holds(const btVector3& lo, const btVector3& hi, const btVector3& innerLo,
           const btVector3& innerHi) {
  return innerLo.x() >= lo.x() && innerLo.y() >= lo.y() && innerLo.z() >= lo.z() &&
         innerHi.x() <= hi.x() && innerHi.y() <= hi.y() && innerHi.z() <= hi.z();
}

// TestAabbAgainstAabb2 with an early out: most boxes tested here are apart along x already.
bool Meets(const btVector3& lo0, const btVector3& hi0, const btVector3& lo1, const btVector3& hi1) {
  return !(lo0.x() > hi1.x() || hi0.x() < lo1.x() || lo0.z() > hi1.z() || hi0.z() < lo1.z() ||
           lo0.y() > hi1.y() || hi0.y() < lo1.y());
}

// NaN bounds sort first and reach every other x: the exact tests decide, as in the broadphase.
float SortLo(const btVector3& lo) {
  return lo.x() == lo.x() ? lo.x() : -BT_LARGE_FLOAT;
}
float SortHi(const btVector3& hi) {
  return hi.x() == hi.x() ? hi.x() : BT_LARGE_FLOAT;
}

// The lines of a collider's proxy a pair test reads: its exact bounds, shape, body, flags and
// key, and its object's placement (the three lines its layout starts with).
void FetchProxy(const ColliderProxy* p) {
  const char* o = reinterpret_cast<const char*>(p);
  __builtin_prefetch(o);
  __builtin_prefetch(o + 64);
  __builtin_prefetch(&p->object.getWorldTransform().getOrigin());
}

}  // namespace

void PhysicsImpl::IndexStatic(ColliderProxy& p) {
  if (p.body) return;
  const btBroadphaseProxy& h = *p.object.getBroadphaseHandle();
  p.gridSlot = statics.Insert(&p, h.m_collisionFilterGroup, h.m_aabbMin, h.m_aabbMax);
}

void PhysicsImpl::UnindexStatic(ColliderProxy& p) {
  if (p.gridSlot == StaticGrid::kNone) return;
  statics.Remove(p.gridSlot);
  p.gridSlot = StaticGrid::kNone;
}

void PhysicsImpl::OrderPassItems() {
  const auto n = static_cast<uint32_t>(passItems.size());
  if (passOrder.size() == n) {
    // The same number of items: most are the same ones, a little further along. Each takes its
    // new key and an insertion sort puts the few that passed another back in order; past a
    // bounded number of shifts a full sort is cheaper. Keys and indexes are all distinct, so
    // either sort gives the same order.
    const PassItem* const items = passItems.data();
    std::pair<float, uint32_t>* const order = passOrder.data();
    for (uint32_t i = 0; i < n; ++i) order[i].first = SortLo(items[order[i].second].qlo);
    size_t shifts = 0;
    const size_t budget = 4 * static_cast<size_t>(n) + 64;
    for (size_t i = 1; i < n && shifts <= budget; ++i) {
      const auto x = order[i];
      size_t j = i;
      for (; j > 0 && x < order[j - 1] && shifts <= budget; --j, ++shifts) order[j] = order[j - 1];
      order[j] = x;
    }
    if (shifts <= budget) return;
  } else {
    passOrder.clear();
    for (uint32_t i = 0; i < n; ++i) passOrder.emplace_back(SortLo(passItems[i].qlo), i);
  }
  std::sort(passOrder.begin(), passOrder.end());
}

void PhysicsImpl::FindTriggerPairs() {
  statics.MaybeRebuild(stepCount);
  passItems.clear();
  for (BodyProxy* b : activeBodies) {
    if (b->inWorld && b->mask != 0) {
      PassItem item{{}, {}, {}, {}, b->body.get(), b->group, b->mask, b->id, false, nullptr};
      if (b->settings.kinematic) {
        // Its broadphase box was set from its placement by the sync, unpadded for motion.
        const btBroadphaseProxy& h = *b->body->getBroadphaseHandle();
        item.lo = h.m_aabbMin;
        item.hi = h.m_aabbMax;
      } else {
        // Bullet refreshes a dynamic body's box only inside its step.
        const btVector3 slack(gContactBreakingThreshold, gContactBreakingThreshold,
                              gContactBreakingThreshold);
        b->shapeInUse->getAabb(b->body->getWorldTransform(), item.lo, item.hi);
        item.lo -= slack;
        item.hi += slack;
      }
      item.qlo = item.lo;
      item.qhi = item.hi;
      passItems.push_back(item);
    }
    for (ColliderProxy* p : b->attached) {
      if (!p->inWorld) continue;  // a solid part: the body stands for it
      const btBroadphaseProxy& h = *p->object.getBroadphaseHandle();
      PassItem item{p->boundsLo,
                    p->boundsHi,
                    p->boundsLo,
                    p->boundsHi,
                    &p->object,
                    h.m_collisionFilterGroup,
                    h.m_collisionFilterMask,
                    b->id,
                    false,
                    p};
      // PairSweepOf, for a collider known to be one.
      if (p->pairSweepStep == stepCount) {
        const SweepPath* s = &sweeps[p->pairSweepSlot];
        item.qlo.setMin(s->lo);
        item.qhi.setMax(s->hi);
      }
      passItems.push_back(item);
    }
  }
  // Against the grid: the candidates first, then their tests, each object fetched ahead (the
  // pass is bound by the memory reads of objects scattered through the heap).
  gridCandidates.clear();
  const auto movers = static_cast<uint32_t>(passItems.size());
  if (gridFindsVersion != statics.version()) {
    gridFinds.clear();
    gridFound.clear();
  }
  gridFindsVersion = statics.version();
  // A mover's finds stay where they are in gridFound while it reuses them; a new query adds its
  // finds at the end, and the list is compacted once most of it is left over.
  if (gridFinds.size() > movers) gridFinds.resize(movers);
  size_t liveFinds = 0;
  for (uint32_t i = 0; i < movers; ++i) {
    const PassItem& m = passItems[i];
    // Movers come in the same order pass after pass while the bodies stay. Each keeps what a
    // box a little larger than its query box met, and queries the grid again only once it
    // leaves that box: a slow mover meets the grid once every few steps.
    if (i == gridFinds.size()) gridFinds.push_back({nullptr, {}, {}, 0, 0, 0, 0, 0, false});
    GridFinds& f = gridFinds[i];
    const bool same =
        f.object == m.object && f.group == m.group && f.mask == m.mask && f.bodyId == m.bodyId;
    if (same && Holds(f.wlo, f.whi, m.qlo, m.qhi)) {
      f.reused = true;
    } else {
      // One that left its larger box before using it once moves too fast for the room to pay
      // (the runner): it queries its own box until it is found keeping one again.
      const btVector3 extent = m.qhi - m.qlo;
      const btScalar margin =
          same && !f.reused ? 0 : kQueryMargin * std::max(extent.x(), extent.z());
      const btVector3 wlo = m.qlo - btVector3(margin, margin, margin);
      const btVector3 whi = m.qhi + btVector3(margin, margin, margin);
      const auto first = static_cast<uint32_t>(gridFound.size());
      statics.QueryBoxes(wlo, whi, [&](const void* item, int group, const StaticGrid::Box& box) {
        if (Pairs(m.group, m.mask, m.bodyId, group, MaskFor(group), 0))
          gridFound.push_back({box, static_cast<ColliderProxy*>(const_cast<void*>(item))});
      });
      f = {m.object, wlo,      whi,   m.group,
           m.mask,   m.bodyId, first, static_cast<uint32_t>(gridFound.size()) - first,
           false};
    }
    liveFinds += f.count;
    // Read once: the candidates' pushes could otherwise be taken to move them.
    const btVector3 qlo = m.qlo, qhi = m.qhi;
    const GridBox* const finds = gridFound.data();
    for (uint32_t k = f.first, end = f.first + f.count; k < end; ++k) {
      const GridBox& g = finds[k];
      if (!g.box.Meets(qlo, qhi)) continue;
      FetchProxy(g.item);
      gridCandidates.push_back({i, g.item});
    }
  }
  if (gridFound.size() > 2 * liveFinds + 1024) {
    gridFoundNext.clear();
    for (GridFinds& f : gridFinds) {
      const auto first = static_cast<uint32_t>(gridFoundNext.size());
      gridFoundNext.insert(gridFoundNext.end(), gridFound.begin() + f.first,
                           gridFound.begin() + f.first + f.count);
      f.first = first;
    }
    gridFound.swap(gridFoundNext);
  }
  candidatePairs = gridCandidates.size();
  constexpr size_t kAhead = 4;
  // Neither list changes in this loop.
  const Candidate* const cands = gridCandidates.data();
  const size_t candCount = gridCandidates.size();
  const PassItem* const items = passItems.data();
  const bool noSweeps = sweeps.empty();
  for (size_t k = 0; k < candCount; ++k) {
    if (k + kAhead < candCount) FetchProxy(cands[k + kAhead].other);
    if (k + 1 < candCount) __builtin_prefetch(cands[k + 1].other->shape.get());
    const PassItem& m = items[cands[k].mover];
    ColliderProxy& s = *cands[k].other;
    EnsurePlaced(s);
    if (m.proxy && noSweeps) {
      // TestTriggerPair for two colliders of their own, inline: most candidates.
      if (!TestAabbAgainstAabb2(m.lo, m.hi, s.boundsLo, s.boundsHi)) continue;
      ColliderProxy& x = *m.proxy;
      EnsurePlaced(x);
      if (Eligible(x, s) && ConvexOverlap(*x.shape, x.object.getWorldTransform(), *s.shape,
                                          s.object.getWorldTransform()))
        found.push_back(MakeFound(&x, &s));
      continue;
    }
    TestTriggerPair(*m.object, m.lo, m.hi, s.object, s.boundsLo, s.boundsHi);
  }
  // Against each other and the rested objects that moved.
  const auto test = [this](const PassItem& a, const PassItem& b) {
    if ((a.fixed && b.fixed) || !Meets(a.qlo, a.qhi, b.qlo, b.qhi) ||
        !Pairs(a.group, a.mask, a.bodyId, b.group, b.mask, b.bodyId))
      return;
    ++candidatePairs;
    // A rested object's exact bounds, brought up to date if it was placed lazily.
    btVector3 alo = a.lo, ahi = a.hi, blo = b.lo, bhi = b.hi;
    if (a.fixed) ExactBoundsOf(*a.object->getBroadphaseHandle(), alo, ahi);
    if (b.fixed) ExactBoundsOf(*b.object->getBroadphaseHandle(), blo, bhi);
    TestTriggerPair(*a.object, alo, ahi, *b.object, blo, bhi);
  };
  // A few movers (the runner and its road) meet the rest directly: cheaper than sorting them,
  // and the recent objects are read where they are, most of them far from every mover.
  constexpr uint32_t kFewMovers = 8;
  if (movers <= kFewMovers) {
    for (uint32_t i = 0; i < movers; ++i)
      for (uint32_t j = i + 1; j < movers; ++j) test(passItems[i], passItems[j]);
    // What each mover's box meets of the recent list is kept while neither changes.
    if (recentFindsVersion != statics.recentVersion()) recentFinds.clear();
    recentFindsVersion = statics.recentVersion();
    recentFindsNext.clear();
    recentMetNext.clear();
    for (uint32_t i = 0; i < movers; ++i) {
      const PassItem& m = passItems[i];
      const auto first = static_cast<uint32_t>(recentMetNext.size());
      if (i < recentFinds.size() && recentFinds[i].object == m.object &&
          recentFinds[i].qlo == m.qlo && recentFinds[i].qhi == m.qhi) {
        const RecentFinds& f = recentFinds[i];
        recentMetNext.insert(recentMetNext.end(), recentMet.begin() + f.first,
                             recentMet.begin() + f.first + f.count);
      } else {
        statics.ForEachRecent(
            [&](uint32_t slot, const void*, int, const btVector3& lo, const btVector3& hi) {
              if (Meets(m.qlo, m.qhi, lo, hi)) recentMetNext.push_back(slot);
            });
      }
      const auto count = static_cast<uint32_t>(recentMetNext.size()) - first;
      recentFindsNext.push_back({m.object, m.qlo, m.qhi, first, count});
      for (uint32_t k = first; k < first + count; ++k) {
        const StaticGrid::Recent r = statics.RecentAt(recentMetNext[k]);
        auto& s = *static_cast<ColliderProxy*>(const_cast<void*>(r.item));
        test(m, {r.lo, r.hi, r.lo, r.hi, &s.object, r.tag, MaskFor(r.tag), 0, true, &s});  // wide
      }
    }
    recentFinds.swap(recentFindsNext);
    recentMet.swap(recentMetNext);
    return;
  }
  for (const uint32_t slot : statics.recent()) {
    const StaticGrid::Recent r = statics.RecentAt(slot);
    auto& s = *static_cast<ColliderProxy*>(const_cast<void*>(r.item));
    passItems.push_back(
        {r.lo, r.hi, r.lo, r.hi, &s.object, r.tag, MaskFor(r.tag), 0, true, &s});  // lo, hi: wide
  }
  OrderPassItems();
  const std::pair<float, uint32_t>* const order = passOrder.data();
  const size_t ordered = passOrder.size();
  const PassItem* const all = passItems.data();
  for (size_t i = 0; i < ordered; ++i) {
    const PassItem& a = all[order[i].second];
    const float end = SortHi(a.qhi);
    for (size_t j = i + 1; j < ordered && order[j].first <= end; ++j) test(a, all[order[j].second]);
  }
}

}  // namespace sy
