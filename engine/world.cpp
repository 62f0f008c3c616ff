/*
 * Owns the scene of nodes and components, drives their lifecycle and runs the frame. Nodes and
 * components sit in slot tables, and a handle pairs a slot with a serial, so loops that run
 * callbacks hold handles and resolve each one just before use. Changes of activity go through
 * Refresh, which compares a component's flags with its running state and calls Awake, OnEnable or
 * OnDisable. While loadDepth_ is above zero those calls are held back, so fields and references
 * are complete before game code sees them. Tick runs the phases in a fixed order and ends with
 * RunEndOfFrame, which carries out queued destruction and then releases memory.
 */
#include "engine/world.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/anim_params.h"
#include "engine/hook_list.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/sinks.h"
#include "engine/spare_memory.h"
#include "engine/template_store.h"
#include "engine/tween.h"
#include "engine/type_registry.h"

namespace sy {

namespace detail {
// Goes up when a world is built and again when one is destroyed, so a value remembered together
// with the epoch can be recognised as belonging to an earlier state.
uint64_t g_worldEpoch = 0;
}

namespace {
World* g_current = nullptr;
uint32_t g_nextSerial = 0;

// One counter serves the nodes and components of all worlds. After 4294967295 the increment wraps
// to 0, which is skipped, so a cleared slot with serial 0 cannot match an issued serial.
uint32_t NextSerial() {
  if (++g_nextSerial == 0) ++g_nextSerial;  // 0 means none
  return g_nextSerial;
}

// Frame deltas arrive as floats; sums of them drift by a few ulps.
constexpr double kTimeEpsilon = 1e-6;

// Orders first by execution order, then by creation. Order 1 with seq 5 gives 1099511627781, and
// order -1 with seq 900 is still below order 0 with seq 0. This holds while seq stays under 2^40
// and the order within about 8 million either way, beyond which the shifted value no longer fits
// 64 bits.
constexpr int64_t SortKey(int executionOrder, uint64_t seq) {
  return (static_cast<int64_t>(executionOrder) << 40) + static_cast<int64_t>(seq);
}
}  // namespace

World* World::Current() {
  return g_current;
}

// Copies raw table pointers and sizes of the current world into a global. Growing a slot vector
// may move its storage, so each place that appends a slot must call this again. Reusing a free
// slot leaves both the storage and the size as they were and needs no call.
void World::PublishCurrentSlots() {
  detail::CurrentSlots& t = detail::g_currentSlots;
  if (!g_current) {
    t = {};
    return;
  }
  t.nodes = g_current->nodeSlots_.data();
  t.nodeCount = static_cast<uint32_t>(g_current->nodeSlots_.size());
  t.components = g_current->componentSlots_.data();
  t.componentCount = static_cast<uint32_t>(g_current->componentSlots_.size());
}
HandleId HandleOf(const Node* n) {
  return n->handle();
}
HandleId HandleOf(const Component* c) {
  return c->handle();
}

World::World(WorldOptions options)
    : options_(std::move(options)), spares_(std::make_unique<SpareMemory>()) {
  // Worlds form a chain through previousCurrent_, newest first; the destructor uses it to hand the
  // current role back.
  previousCurrent_ = g_current;
  g_current = this;
  ++detail::g_worldEpoch;
  for (int i = 0; i < kHookListCount; ++i)
    hookLists_[i] = std::make_unique<HookList>(static_cast<uint8_t>(1u << i));
  // Slot number 0 also marks a released node or component, as DestroyNow and ReleaseComponentSlot
  // test for it, so a live one must not be given this slot.
  nodeSlots_.emplace_back();  // slot 0 stays empty
  componentSlots_.emplace_back();
  PublishCurrentSlots();

  // The log comes first because the preference store and the analytics sink receive logLine, which
  // writes through log_ whenever it is called.
  log_ = std::make_unique<DebugLog>();
  input_ = std::make_unique<Input>();
  input_->SetScreenSize(static_cast<int>(options_.screenWidth),
                        static_cast<int>(options_.screenHeight));
  random_ = std::make_unique<Random>(options_.seed);
  auto logLine = [this](const std::string& line) { log_->Log(line); };
  prefs_ = options_.prefsPath.empty() ? std::make_unique<PrefStore>()
                                      : std::make_unique<PrefStore>(options_.prefsPath, logLine);
  haptics_ = std::make_unique<HapticsSink>();
  analytics_ = std::make_unique<AnalyticsSink>(options_.analyticsLog, logLine);
  tweens_ = std::make_unique<TweenEngine>(*this);
  templates_ = std::make_unique<TemplateStore>(*this);

  sceneRoot_ = NewNode("", nullptr);
  sceneRoot_->isWorldRoot_ = true;
  // A root has no parent, and UpdateActiveInHierarchy counts a missing parent as inactive, so the
  // scene root's state is set by hand. Nodes created under it take the state over in NewNode.
  sceneRoot_->activeInHierarchy_ = true;
  templateRoot_ = NewNode("templates", nullptr);
  templateRoot_->isWorldRoot_ = true;
  templateRoot_->activeSelf_ = false;
}

World::~World() {
  // Tear down without lifecycle calls: the game is gone, only memory is released.
  systems_.clear();
  tweens_.reset();
  // Every component is marked before the first node is freed, so a destructor that looks at
  // another component finds destroyed_ already set.
  for (auto& slot : nodeSlots_) {
    if (!slot.node) continue;
    for (auto& c : slot.node->components_) c->destroyed_ = true;
  }
  for (auto& slot : nodeSlots_) slot.node.reset();
  zombieComponents_.clear();
  zombieNodes_.clear();
  if (prefs_) prefs_->Save();
  // Services that log go while the log still stands (their destructors may report).
  analytics_.reset();
  prefs_.reset();
  if (g_current == this) {
    g_current = previousCurrent_;
    PublishCurrentSlots();
  } else {
    // Destroyed out of order: unlink it from the chain of earlier worlds, so the world that
    // becomes current later is a live one, never this freed one.
    for (World* w = g_current; w; w = w->previousCurrent_) {
      if (w->previousCurrent_ != this) continue;
      // With worlds A, B and C built in that order, destroying B while C is current makes C point
      // back to A.
      w->previousCurrent_ = previousCurrent_;
      break;
    }
  }
  ++detail::g_worldEpoch;
}

// --- slots ---

Node* World::NewNode(std::string name, Node* parent) {
  // Takes a freed slot number if there is one, else appends a slot. The fresh serial is what keeps
  // handles to the slot's former node from matching the new one.
  uint32_t slot;
  if (!freeNodeSlots_.empty()) {
    slot = freeNodeSlots_.back();
    freeNodeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(nodeSlots_.size());
    nodeSlots_.emplace_back();
    if (g_current == this) PublishCurrentSlots();
  }
  auto& s = nodeSlots_[slot];
  // A kept block and kept lists, when there are: the node itself is built afresh either way.
  static_assert(alignof(Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                "kept node blocks come from the plain operator new");
  void* block = spares_->TakeBlock(sizeof(Node));
  // The slot's unique_ptr may later delete a node built in a kept block. That works because the
  // block came from plain operator new, which the assertion above ties to the alignment of Node.
  s.node.reset(block ? new (block) Node(this, std::move(name)) : new Node(this, std::move(name)));
  s.serial = NextSerial();
  Node* n = s.node.get();
  n->children_ = spares_->TakeNodeList();
  n->components_ = spares_->TakeComponentList();
  n->slot_ = slot;
  n->serial_ = s.serial;
  if (parent) {
    n->parent_ = parent;
    parent->children_.push_back(n);
    n->activeInHierarchy_ = parent->activeInHierarchy_;
  }
  ++liveNodes_;
  return n;
}

void World::AssignComponentSlot(Component& c) {
  uint32_t slot;
  if (!freeComponentSlots_.empty()) {
    slot = freeComponentSlots_.back();
    freeComponentSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(componentSlots_.size());
    componentSlots_.emplace_back();
    if (g_current == this) PublishCurrentSlots();
  }
  componentSlots_[slot] = {&c, NextSerial()};
  c.slot_ = slot;
  c.serial_ = componentSlots_[slot].serial;
  ++liveComponents_;
}

// Clearing the entry resets its serial, so outstanding handles stop resolving at once, while the
// object itself may live on in the zombie list. A second call for the same component sees slot 0
// and returns, which keeps the free list free of duplicates and the live count right.
void World::ReleaseComponentSlot(Component& c) {
  if (c.slot_ == 0) return;
  componentSlots_[c.slot_] = {};
  freeComponentSlots_.push_back(c.slot_);
  c.slot_ = 0;
  --liveComponents_;
}

// --- scene ---

Node* World::CreateNode(std::string name, Node* parent) {
  return NewNode(std::move(name), parent ? parent : sceneRoot_);
}

const std::vector<Node*>& World::roots() const {
  return sceneRoot_->children_;
}

// Builds the component in a spare block if the type supports it and one is available, otherwise
// through type.create(). The node link, type data, sort key and slot are all set before Refresh,
// since Awake may already use them.
Component* World::AddComponentTo(Node& node, const ComponentType& type) {
  std::unique_ptr<Component> owned;
  if (type.createAt) {
    if (void* block = spares_->TakeBlock(type.size)) {
      try {
        owned.reset(type.createAt(block));
      } catch (...) {
        // The constructor failed, so owned does not hold the block yet; it goes back to the spares
        // instead of leaking.
        spares_->KeepBlock(block, type.size);
        throw;
      }
    }
  }
  if (!owned) owned = type.create();
  Component& c = *owned;
  c.node_ = &node;
  c.type_ = &type;
  c.answers_ = &type.answers;
  c.hooks_ = type.hooks;
  c.sortKey_ = SortKey(type.executionOrder, nextComponentSeq_++);
  AssignComponentSlot(c);
  node.components_.push_back(std::move(owned));
  ComponentListChanged(node);
  // During a load or an Instantiate the component is only noted down. Its Awake would otherwise
  // run before its fields are filled in.
  if (loadDepth_ > 0) {
    loadedComponents_.push_back(c.handle());
  } else {
    Refresh(c);
  }
  return &c;
}

// Bit i of hooks_ belongs to hookLists_[i]. Tick runs list 0 in fixed steps, 1 as updates, 2 as
// late updates and 3 as the GUI pass, so the order of the bits and of the lists must stay in step.
void World::RegisterHooks(Component& c) {
  for (int i = 0; i < kHookListCount; ++i)
    if (c.hooks_ & (1u << i)) hookLists_[i]->Add(c, c.type_->hookCalls[i]);
}

void World::UnregisterHooks(Component& c) {
  for (int i = 0; i < kHookListCount; ++i)
    if (c.hooks_ & (1u << i)) hookLists_[i]->Remove(c);
}

// Brings one component's lifecycle state in line with its flags. Every change
// of activity funnels through here, so re-entrant calls from callbacks settle.
void World::Refresh(Component& c) {
  // A destroyed component that is still running passes on, so that it gets its OnDisable below.
  if (c.destroyed_ && !c.running_) return;
  Node& n = *c.node_;
  // Awake depends on the node being active, not on enabled_, so a disabled component on an active
  // node is still awoken. The flag is set before the call so that a nested Refresh does not awaken
  // it twice.
  if (!c.awoken_ && !c.destroyed_ && n.activeInHierarchy_) {
    c.awoken_ = true;
    c.Awake();
  }
  // Worked out after Awake, because Awake may have disabled or destroyed the component or
  // deactivated its node.
  const bool want = c.enabled_ && !c.destroyed_ && n.activeInHierarchy_;
  if (want && !c.running_) {
    // running_ changes before the callback. If OnEnable disables its own component, the nested
    // Refresh sees it running and unwanted, calls OnDisable, and the outer call has nothing left
    // to do.
    c.running_ = true;
    RegisterHooks(c);
    // A component disabled before its Start still has started_ false, so enabling it again queues
    // it anew. The same handle may then be queued twice; RunStarts skips the second.
    if (!c.started_ && (c.hooks_ & kHookStart)) pendingStarts_.push_back(c.handle());
    if (!(c.hooks_ & kHookStart)) c.started_ = true;
    c.OnEnable();
  } else if (!want && c.running_) {
    c.running_ = false;
    UnregisterHooks(c);
    c.OnDisable();
  }
}

void World::CollectSubtree(Node& n, std::vector<Node*>& out) const {
  out.push_back(&n);
  for (Node* c : n.children_) CollectSubtree(*c, out);
}

// Stops at a node whose state stays the same, since its descendants depend only on it and on their
// own flags. The changed nodes are listed parents first, which gives the callers their callback
// order.
void World::UpdateActiveInHierarchy(Node& n, std::vector<Node*>& changed) {
  const bool parentActive = n.parent_ ? n.parent_->activeInHierarchy_ : false;
  const bool now = n.activeSelf_ && parentActive && !n.destroying_;
  if (now == n.activeInHierarchy_) return;
  n.activeInHierarchy_ = now;
  changed.push_back(&n);
  for (Node* c : n.children_) UpdateActiveInHierarchy(*c, changed);
}

void World::SetNodeActive(Node& node, bool active) {
  if (node.isWorldRoot_ || node.activeSelf_ == active) return;
  node.activeSelf_ = active;
  ScratchList<Node*> changed(spares_->nodeScratch);
  UpdateActiveInHierarchy(node, *changed);
  if (loadDepth_ > 0) return;
  // Snapshot by handle: callbacks may destroy or re-parent anything.
  ScratchList<HandleId> comps(spares_->handleScratch);
  for (Node* n : *changed)
    for (auto& c : n->components_) comps->push_back(c->handle());
  for (HandleId h : *comps)
    if (Component* c = ResolveComponentSlot(h)) Refresh(*c);
}

void World::SetComponentEnabled(Component& c, bool enabled) {
  if (c.enabled_ == enabled) return;
  c.enabled_ = enabled;
  if (loadDepth_ == 0) Refresh(c);
}

void World::Reparent(Node& node, Node* parent, bool worldPositionStays) {
  if (!parent) parent = sceneRoot_;
  if (node.isWorldRoot_ || node.parent_ == parent) return;
  SY_ASSERT(!parent->IsChildOf(&node), "SetParent would make a node its own ancestor");
  // Refused even if the assertion lets execution go on: a cycle would make the recursive walks
  // over children endless.
  if (parent->IsChildOf(&node)) return;
  // World placement is read before the links change, because afterwards it would be derived from
  // the new parent.
  const Vec3 wp = node.position();
  const Quat wr = node.rotation();
  const Vec3 ws = node.lossyScale();
  if (node.parent_) std::erase(node.parent_->children_, &node);
  node.parent_ = parent;
  parent->children_.push_back(&node);
  if (worldPositionStays) {
    const Quat pr = parent->rotation();
    const Vec3 ps = parent->lossyScale();
    node.localRotation_ = glm::normalize(glm::inverse(pr) * wr);
    node.localPosition_ = parent->InverseTransformPoint(wp);
    // A world scale of 3 under a parent scale of 2 gives a local 1.5. With a parent scale of
    // practically zero the division has no useful result, so the world value 3 is kept.
    const auto safeDiv = [](float a, float b) { return std::abs(b) > 1e-8f ? a / b : a; };
    node.localScale_ = {safeDiv(ws.x, ps.x), safeDiv(ws.y, ps.y), safeDiv(ws.z, ps.z)};
  }
  // Needed even when the local values are left alone, since the same local values mean another
  // world placement under another parent.
  node.MarkPlacementDirty();
  ScratchList<Node*> changed(spares_->nodeScratch);
  UpdateActiveInHierarchy(node, *changed);
  if (loadDepth_ > 0 || changed->empty()) return;
  ScratchList<HandleId> comps(spares_->handleScratch);
  for (Node* n : *changed)
    for (auto& c : n->components_) comps->push_back(c->handle());
  for (HandleId h : *comps)
    if (Component* c = ResolveComponentSlot(h)) Refresh(*c);
}

void World::BeginLoad() {
  ++loadDepth_;
}

// Loads nest, and only the outermost EndLoad starts components. They are refreshed by execution
// order, then creation order, and through handles because an Awake may destroy a component still
// waiting. The list is emptied first, with the depth already at zero, so components added by those
// callbacks start at once.
void World::EndLoad() {
  SY_ASSERT(loadDepth_ > 0, "EndLoad without BeginLoad");
  if (--loadDepth_ > 0) return;
  std::vector<Component*> comps;
  for (HandleId h : loadedComponents_)
    if (Component* c = ResolveComponentSlot(h)) comps.push_back(c);
  loadedComponents_.clear();
  std::sort(comps.begin(), comps.end(),
            [](const Component* a, const Component* b) { return a->sortKey_ < b->sortKey_; });
  std::vector<HandleId> handles;
  handles.reserve(comps.size());
  for (Component* c : comps) handles.push_back(c->handle());
  for (HandleId h : handles)
    if (Component* c = ResolveComponentSlot(h)) Refresh(*c);
}

// --- instantiate ---

class SubtreeCopyMap final : public CopyMap {
 public:
  // Redirects references that point inside the copied subtree to the copies and leaves outside
  // references as they are. A node belongs to the subtree if it carries this call's stamp; the
  // third node visited has index 2 and maps to copies_[2].
  SubtreeCopyMap(uint32_t stamp, const std::vector<Node*>& copies)
      : stamp_(stamp), copies_(copies) {}
  Node* MapNode(Node* original) const override {
    if (original->copyStamp_ != stamp_) return original;
    return copies_[original->copyIndex_];
  }
  Component* MapComponent(Component* original) const override {
    Node* on = &original->node();
    if (on->copyStamp_ != stamp_) return original;
    Node* copy = copies_[on->copyIndex_];
    for (int i = 0; i < on->componentCount(); ++i)
      if (on->componentAt(i) == original)
        return i < copy->componentCount() ? copy->componentAt(i) : nullptr;
    return nullptr;
  }

 private:
  uint32_t stamp_;
  const std::vector<Node*>& copies_;
};

// Works in two passes: the first creates all nodes and components, the second copies fields. A
// field may refer to a node that comes later in the tree, so all copies must exist before
// references can be mapped.
Node* World::Instantiate(const Node& original, Node* parent) {
  if (!parent) parent = sceneRoot_;
  const uint32_t stamp = ++copyStamp_;
  // Lists borrowed for the call: spawning a good or a worker allocates only its own nodes,
  // components and their lists.
  ScratchList<const Node*> sourceList(spares_->sourceScratch);
  ScratchList<Node*> copyList(spares_->nodeScratch);
  std::vector<const Node*>& sources = *sourceList;
  std::vector<Node*>& copies = *copyList;
  // Pre-order walk; copies are created under their copied parents (source, copied parent).
  ScratchList<std::pair<const Node*, Node*>> stackList(spares_->pairScratch);
  std::vector<std::pair<const Node*, Node*>>& stack = *stackList;
  stack.push_back({&original, nullptr});
  ++loadDepth_;
  // Marks where this call's entries begin. Inside an outer load they stay in the list for EndLoad;
  // otherwise they are taken out and refreshed at the end.
  const size_t firstLoaded = loadedComponents_.size();
  while (!stack.empty()) {
    const auto [src, dstParent] = stack.back();
    stack.pop_back();
    const Node& s = *src;
    Node* d = NewNode(s.name_, dstParent ? dstParent : parent);
    s.copyStamp_ = stamp;
    s.copyIndex_ = static_cast<uint32_t>(copies.size());
    sources.push_back(&s);
    copies.push_back(d);
    d->tag_ = s.tag_;
    d->activeSelf_ = s.activeSelf_;
    d->localPosition_ = s.localPosition_;
    d->localRotation_ = s.localRotation_;
    d->localScale_ = s.localScale_;
    // Spawned goods and staff copy a few dozen nodes each: grow each list once.
    d->components_.reserve(s.components_.size());
    d->children_.reserve(s.children_.size());
    for (auto& c : s.components_) {
      if (c->destroyed_) continue;
      Component* nc = AddComponentTo(*d, *c->type_);
      nc->enabled_ = c->enabled_;
    }
    // Pushed in reverse because the stack pops the last entry first. For children A and B, B is
    // pushed, then A, so A and its whole subtree are copied before B and the sibling order is
    // kept.
    for (auto rit = s.children_.rbegin(); rit != s.children_.rend(); ++rit)
      stack.push_back({*rit, d});
  }
  // Editor fields, with references into the copy remapped.
  const SubtreeCopyMap map(stamp, copies);
  for (size_t i = 0; i < sources.size(); ++i) {
    const Node& s = *sources[i];
    Node& d = *copies[i];
    int di = 0;
    for (auto& c : s.components_) {
      if (c->destroyed_) continue;
      // di counts live components only, matching the first pass, which skipped destroyed ones in
      // the same order.
      Component& dc = *d.components_[static_cast<size_t>(di++)];
      for (const FieldInfo& f : c->type_->fields) f.copy(dc, *c, map);
    }
  }
  for (const Node* s : sources) s->copyStamp_ = 0;
  // Activity of the new tree (copies are in pre-order, parents first), then
  // lifecycle in tree order.
  Node* root = copies.front();
  // Each parent's state must be final before its children read it, which the parents-first order
  // ensures.
  for (Node* n : copies) n->activeInHierarchy_ = n->activeSelf_ && n->parent_->activeInHierarchy_;
  --loadDepth_;
  if (loadDepth_ == 0) {
    ScratchList<HandleId> comps(spares_->handleScratch);
    comps->assign(loadedComponents_.begin() + static_cast<std::ptrdiff_t>(firstLoaded),
                  loadedComponents_.end());
    // Cut back before any callback runs, so an Instantiate called from an Awake starts from a
    // clean list.
    loadedComponents_.resize(firstLoaded);
    for (HandleId h : *comps)
      if (Component* c = ResolveComponentSlot(h)) Refresh(*c);
  }
  return root;
}

Node* World::Instantiate(const Node& original, Vec3 position, Quat rotation, Node* parent) {
  Node* n = Instantiate(original, parent);
  n->SetPositionAndRotation(position, rotation);
  return n;
}

// --- destruction ---

void World::Destroy(Node* node, float delay) {
  if (!node || node->isWorldRoot_ || node->destroying_) return;
  if (delay > 0) {
    delayedDestroys_.push_back({node->handle(), time_.time + delay});
    return;
  }
  destroyQueue_.push_back(node->handle());
}

void World::Destroy(Component* c) {
  if (!c || c->destroyed_) return;
  c->destroyed_ = true;
  Refresh(*c);  // OnDisable now: no further calls this frame
  componentDestroyQueue_.push_back(c->handle());
}

void World::DestroyImmediate(Node* node) {
  if (!node || node->isWorldRoot_) return;
  DestroyNow(*node);
}

// Runs in separate passes over the subtree: mark, disable, OnDestroy, then release. All OnDisable
// calls thus come before the first OnDestroy, and handles still resolve during both. Node pointers
// in the list stay valid even if a callback destroys part of the subtree, because that memory is
// held until FreeZombies.
void World::DestroyNow(Node& node) {
  if (node.slot_ == 0) return;  // already gone
  ScratchList<Node*> subtreeList(spares_->nodeScratch);
  std::vector<Node*>& subtree = *subtreeList;
  CollectSubtree(node, subtree);
  for (Node* n : subtree) n->destroying_ = true;
  // Deactivate: OnDisable for everything running, in tree order.
  {
    ScratchList<Node*> changed(spares_->nodeScratch);
    UpdateActiveInHierarchy(node, *changed);
  }
  for (Node* n : subtree)
    for (auto& c : n->components_) {
      c->destroyed_ = true;
      if (c->running_) {
        c->running_ = false;
        UnregisterHooks(*c);
        c->OnDisable();
      }
    }
  for (Node* n : subtree)
    for (auto& c : n->components_)
      if (c->awoken_ && c->slot_ != 0) c->OnDestroy();
  // Detach and release the handles now; memory goes at the end of the frame.
  if (node.parent_) std::erase(node.parent_->children_, &node);
  node.parent_ = nullptr;
  for (Node* n : subtree) {
    if (n->slot_ == 0) continue;  // destroyed by a callback above
    for (auto& c : n->components_) {
      ReleaseComponentSlot(*c);
      zombieComponents_.push_back(std::move(c));
    }
    n->components_.clear();
    ComponentListChanged(*n);
    tweens_->NodeGone(*n);  // before the slot goes: tweens find theirs by it
    auto& slot = nodeSlots_[n->slot_];
    zombieNodes_.push_back(std::move(slot.node));
    // Serial 0 is not issued by NextSerial, so old handles to this slot fail from here on, even
    // before the slot is reused.
    slot.serial = 0;
    freeNodeSlots_.push_back(n->slot_);
    n->slot_ = 0;
    --liveNodes_;
  }
}

void World::CompactHookLists() {
  for (auto& l : hookLists_) l->Settle();
}

void World::FreeZombies() {
  if (zombieComponents_.empty() && zombieNodes_.empty()) return;
  // No hook list may still point at a component whose block is kept.
  CompactHookLists();
  SpareMemory& spares = *spares_;
  // Components first: their destructors may still look at their nodes.
  for (auto& owned : zombieComponents_) {
    Component* c = owned.release();
    const ComponentType& type = *c->type_;
    // Only types that can be built in place have their blocks kept; for them the destructor is run
    // by hand and the raw memory goes to the spares, where AddComponentTo finds it by the same
    // size.
    if (!type.createAt) {
      delete c;
      continue;
    }
    c->~Component();
    spares.KeepBlock(c, type.size);
  }
  zombieComponents_.clear();
  for (auto& owned : zombieNodes_) {
    Node* n = owned.release();
    // The lists are moved out before the destructor would free them, so NewNode can hand their
    // storage to a later node.
    std::vector<Node*> children = std::move(n->children_);
    std::vector<std::unique_ptr<Component>> components = std::move(n->components_);
    n->~Node();
    spares.KeepBlock(n, sizeof(Node));
    spares.KeepNodeList(std::move(children));
    spares.KeepComponentList(std::move(components));
  }
  zombieNodes_.clear();
}

void World::RunEndOfFrame() {
  if (!delayedDestroys_.empty()) {
    for (auto& d : delayedDestroys_)
      if (d.due <= time_.time + kTimeEpsilon) {
        destroyQueue_.push_back(d.node);
        // An empty handle marks the entry as taken, so the erase below removes just those that
        // were queued.
        d.node = {};
      }
    std::erase_if(delayedDestroys_, [](const DelayedDestroy& d) { return d.node.serial == 0; });
  }
  // Destruction callbacks may destroy more; drain until quiet.
  while (!componentDestroyQueue_.empty() || !destroyQueue_.empty()) {
    ScratchList<HandleId> comps(spares_->handleScratch);
    // Swapping the batch out lets OnDestroy queue more requests without disturbing the list being
    // walked; the outer loop then picks them up.
    comps->swap(componentDestroyQueue_);
    for (HandleId h : *comps) {
      Component* c = ResolveComponentSlot(h);
      if (!c) continue;
      // OnDestroy pairs with Awake: a component whose node was never active gets neither.
      if (c->awoken_) c->OnDestroy();
      Node& n = *c->node_;
      ReleaseComponentSlot(*c);
      for (auto it = n.components_.begin(); it != n.components_.end(); ++it)
        if (it->get() == c) {
          zombieComponents_.push_back(std::move(*it));
          n.components_.erase(it);
          ComponentListChanged(n);
          break;
        }
    }
    ScratchList<HandleId> nodes(spares_->handleScratch);
    nodes->swap(destroyQueue_);
    for (HandleId h : *nodes)
      if (Node* n = ResolveNodeSlot(h)) DestroyNow(*n);
  }
  FreeZombies();
}

// --- delayed calls ---

void World::AddInvoke(Component& c, std::string_view method, float delay, float repeat) {
  const MethodInfo* m = c.type_->FindMethod(method);
  SY_ASSERT(m,
            "Invoke of an operation the component type does not register (add t.Method(...) in "
            "Describe)");
  if (!m) {
    log_->Log("Invoke: " + c.type_->name + " has no operation \"" + std::string(method) + "\"");
    return;
  }
  // A negative delay counts as zero. nextInvokeDue_ holds the earliest due time or an earlier one,
  // never a later one, so RunInvokes can skip its pass without missing a call.
  const double due = time_.time + std::max(0.f, delay);
  if (invokes_.empty() || due < nextInvokeDue_) nextInvokeDue_ = due;
  invokes_.push_back({c.handle(), m, due, repeat, false});
}

// Entries are only marked, since this may be called from inside the loop of RunInvokes, where
// erasing would shift the indices. An empty method name matches every call of the component.
void World::CancelInvokes(const Component& c, std::string_view method) {
  const HandleId h = c.handle();
  for (auto& inv : invokes_)
    if (inv.target == h &&
        (method.empty() || static_cast<const MethodInfo*>(inv.method)->name == method)) {
      inv.cancelled = true;
      ++invokesCancelled_;
    }
}

bool World::HasInvoke(const Component& c, std::string_view method) const {
  const HandleId h = c.handle();
  for (const auto& inv : invokes_)
    if (!inv.cancelled && inv.target == h &&
        (method.empty() || static_cast<const MethodInfo*>(inv.method)->name == method))
      return true;
  return false;
}

void World::RunInvokes() {
  if (invokes_.empty()) return;
  const double now = time_.time + kTimeEpsilon;
  // Nothing due yet: the pass would only look. Unless cancelled calls make up half the list.
  if (nextInvokeDue_ > now && invokesCancelled_ * 2 < invokes_.size()) return;
  const size_t n = invokes_.size();  // calls added now wait for the next frame
  for (size_t i = 0; i < n; ++i) {
    if (invokes_[i].cancelled || invokes_[i].due > now) continue;
    Component* c = ResolveComponentSlot(invokes_[i].target);
    if (!c || c->destroyed_) {
      invokes_[i].cancelled = true;
      continue;
    }
    const auto* m = static_cast<const MethodInfo*>(invokes_[i].method);
    // The entry is updated before the call because the callee may add invokes and so move the
    // vector; m is a copied pointer for the same reason. A repeat advances from its due time, not
    // from now: due 1.0, repeat 0.5, run at 1.2 gives 1.5, so lateness does not add up. It runs
    // once per pass at most.
    if (invokes_[i].repeat > 0) {
      invokes_[i].due += invokes_[i].repeat;
    } else {
      invokes_[i].cancelled = true;
    }
    m->call(*c);
  }
  std::erase_if(invokes_, [](const Invocation& inv) { return inv.cancelled; });
  invokesCancelled_ = 0;
  // Rebuilt from what is left, which includes calls added during the pass.
  nextInvokeDue_ = std::numeric_limits<double>::infinity();
  for (const Invocation& inv : invokes_) nextInvokeDue_ = std::min(nextInvokeDue_, inv.due);
}

// --- frame loop ---

void World::RunStarts() {
  // Starts queued by a Start run in the same pass: they still precede their first Update.
  for (size_t i = 0; i < pendingStarts_.size(); ++i) {
    Component* c = ResolveComponentSlot(pendingStarts_[i]);
    // Skips components that are gone, already started through a duplicate entry, or disabled in
    // the meantime. Refresh queues the last kind again when they are enabled.
    if (!c || c->started_ || !c->running_) continue;
    c->started_ = true;
    c->Start();
  }
  // Keep the ones that were disabled before their Start: they start when enabled again.
  pendingStarts_.clear();
}

void World::Tick(float frameDelta) {
  SY_ASSERT(g_current == this, "ticking a world that is not the current one");
  // A negative delta counts as zero, so neither clock runs backwards.
  frameDelta = std::max(0.f, frameDelta);
  time_.unscaledDeltaTime = frameDelta;
  time_.unscaledTime += frameDelta;
  time_.deltaTime = frameDelta * time_.timeScale;
  time_.time += time_.deltaTime;
  haptics_->RecordFrame(static_cast<int>(time_.frameCount));

  // 1. input
  input_->BeginFrame();

  // 2. fixed steps
  fixedAccumulator_ += static_cast<double>(time_.deltaTime);
  // With a fixed step of 0.02, an accumulated 0.05 runs two steps and carries 0.01 into the next
  // frame. The small tolerance keeps rounding from delaying a step that is due.
  int steps = 0;
  const double step = time_.fixedDeltaTime;
  while (fixedAccumulator_ + 1e-9 >= step && steps < Time::kMaxFixedStepsPerFrame) {
    fixedAccumulator_ -= step;
    ++steps;
    ++time_.fixedStepCount;
    time_.fixedTime += step;
    time_.inFixedStep = true;
    // Fixed updates read the step length through deltaTime; the frame's own value is put back
    // before the update phase.
    const float frameDt = time_.deltaTime;
    time_.deltaTime = time_.fixedDeltaTime;
    // A component enabled this frame waits for its Start before its first fixed update.
    hookLists_[0]->Run([](const Component& c) { return c.started_; });
    // By index: a system may be created while another one runs.
    for (size_t i = 0; i < systems_.size(); ++i)
      systems_[i].second->FixedStep(time_.fixedDeltaTime);
    time_.deltaTime = frameDt;
    time_.inFixedStep = false;
  }
  if (steps == Time::kMaxFixedStepsPerFrame && fixedAccumulator_ >= step) {
    // Only whole steps are dropped. With 0.05 left over at a step of 0.02, 0.01 remains, so the
    // phase between frames and steps is kept.
    fixedAccumulator_ =
        std::fmod(fixedAccumulator_, step);  // drop what a slow frame could not catch up
  }

  // 3. starts, 4. updates
  RunStarts();
  hookLists_[1]->Run();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i].second->AfterUpdate(time_.deltaTime);

  // 5. delayed calls, 6. tweens
  RunInvokes();
  tweens_->Advance(time_.deltaTime, time_.unscaledDeltaTime);

  // 7. late updates, GUI pass
  hookLists_[2]->Run();
  hookLists_[3]->Run();

  // 8. end of frame
  RunEndOfFrame();
  // Uses unscaled time, so it goes on while timeScale is 0. The frame count rises last, so the
  // whole tick sees one number.
  prefs_->Tick(time_.unscaledTime);
  ++time_.frameCount;
}

// --- finding ---

Node* World::Find(std::string_view path) const {
  return sceneRoot_->Find(path);
}

Node* World::FindWithTag(std::string_view tag) const {
  // Filled in reverse so that nodes pop in tree order and the first match in that order wins.
  std::vector<Node*> stack(sceneRoot_->children_.rbegin(), sceneRoot_->children_.rend());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    // Leaves out the whole subtree, as no node below an inactive one is active.
    if (!n->activeInHierarchy_) continue;
    if (n->tag_ == tag) return n;
    stack.insert(stack.end(), n->children_.rbegin(), n->children_.rend());
  }
  return nullptr;
}

// Visits nodes as FindWithTag does but goes on below a match, so tagged nodes nested in tagged
// nodes are returned too, in tree order.
std::vector<Node*> World::FindNodesWithTag(std::string_view tag) const {
  std::vector<Node*> out;
  std::vector<Node*> stack(sceneRoot_->children_.rbegin(), sceneRoot_->children_.rend());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (!n->activeInHierarchy_) continue;
    if (n->tag_ == tag) out.push_back(n);
    stack.insert(stack.end(), n->children_.rbegin(), n->children_.rend());
  }
  return out;
}

}  // namespace sy
