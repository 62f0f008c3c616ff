#pragma once
// World: one running game. Owns the scene, the clock, input, tweens, random
// numbers, the preference store and the sinks. Game statics (Ref<> fields,
// WorldLocal<>) belong to the world that was current when they were set.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/node.h"
#include "engine/time.h"

namespace sy {

class Input;
class Random;
class PrefStore;
class DebugLog;
class HapticsSink;
class AnalyticsSink;
class TweenEngine;
class TemplateStore;
class HookList;
class SpareMemory;

// Engine services that take part in the frame loop (physics, navigation).
class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  virtual void FixedStep(float /*dt*/) {}    // after the FixedUpdates of a step
  virtual void AfterUpdate(float /*dt*/) {}  // after the Updates of a frame
};

struct WorldOptions {
  uint64_t seed = 1;
  std::filesystem::path prefsPath;     // empty: in memory only
  std::filesystem::path dataDir;       // the game's persistent data folder; empty: none
  std::filesystem::path analyticsLog;  // empty: in memory only
  float screenWidth = 1080;
  float screenHeight = 1920;
  // Developer shortcuts (coins, screenshot, test hop): on in debug builds,
  // behind an explicit flag in release builds.
#ifdef NDEBUG
  bool devKeys = false;
#else
  bool devKeys = true;
#endif
};

class World {
 public:
  explicit World(WorldOptions options = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world game code and handles resolve against: the newest live one.
  static World* Current();

  // --- scene ---
  Node* CreateNode(std::string name, Node* parent = nullptr);
  // Deep copy with editor fields; references into the copied tree are remapped.
  Node* Instantiate(const Node& original, Node* parent = nullptr);
  Node* Instantiate(const Node& original, Vec3 position, Quat rotation, Node* parent = nullptr);
  void Destroy(Node* node, float delay = 0);
  void Destroy(Component* component);
  // Runs the destruction callbacks now; memory is released at the end of the frame.
  void DestroyImmediate(Node* node);

  Node* Find(std::string_view path) const;  // "Site/Desk1/Seats"
  Node* FindWithTag(std::string_view tag) const;
  std::vector<Node*> FindNodesWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType() const;
  const std::vector<Node*>& roots() const;
  Node& sceneRoot() { return *sceneRoot_; }
  // Parent of loaded templates: inactive, never ticked, never dumped.
  Node& templateRoot() { return *templateRoot_; }

  // Between BeginLoad and EndLoad nodes and components are created without
  // lifecycle calls; EndLoad gives every active one Awake and OnEnable, in
  // execution order, then scene order.
  void BeginLoad();
  void EndLoad();
  bool loading() const { return loadDepth_ > 0; }

  // --- frame loop ---
  void Tick(float frameDelta);

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Input& input() { return *input_; }
  Random& random() { return *random_; }
  PrefStore& prefs() { return *prefs_; }
  DebugLog& log() { return *log_; }
  HapticsSink& haptics() { return *haptics_; }
  AnalyticsSink& analytics() { return *analytics_; }
  TweenEngine& tweens() { return *tweens_; }
  TemplateStore& templates() { return *templates_; }
  const std::filesystem::path& dataDir() const { return options_.dataDir; }
  const WorldOptions& options() const { return options_; }

  template <class S>
  S& System() {
    if (S* s = FindSystem<S>()) return *s;
    systems_.emplace_back(&kSystemKey<S>, std::make_unique<S>(*this));
    return static_cast<S&>(*systems_.back().second);
  }
  // Called from per-frame code: a pointer compare per system, no type-name compares.
  template <class S>
  S* FindSystem() const {
    for (auto& [key, s] : systems_)
      if (key == &kSystemKey<S>) return static_cast<S*>(s.get());
    return nullptr;
  }

  size_t liveNodeCount() const { return liveNodes_; }
  size_t liveComponentCount() const { return liveComponents_; }

  // --- used by Node, Component and handles ---
  // Inline: tweens and physics resolve a node handle per update.
  Node* ResolveNodeSlot(HandleId id) const {
    if (id.slot >= nodeSlots_.size()) return nullptr;
    const NodeSlot& s = nodeSlots_[id.slot];
    return s.serial == id.serial ? s.node.get() : nullptr;
  }
  Component* ResolveComponentSlot(HandleId id) const {
    if (id.slot >= componentSlots_.size()) return nullptr;
    const ComponentSlot& s = componentSlots_[id.slot];
    return s.serial == id.serial ? s.component : nullptr;
  }
  // Changes whenever a component is added to or removed from any node (never 0): while it
  // holds, no node's componentRevision() has changed, so a reader keeping many of those need
  // not read them again.
  uint32_t componentListsRevision() const { return componentListsRevision_; }
  Component* AddComponentTo(Node& node, const ComponentType& type);
  void SetNodeActive(Node& node, bool active);
  void SetComponentEnabled(Component& c, bool enabled);
  void Reparent(Node& node, Node* parent, bool worldPositionStays);
  void AddInvoke(Component& c, std::string_view method, float delay, float repeat);
  void CancelInvokes(const Component& c, std::string_view method);  // "" = all
  bool HasInvoke(const Component& c, std::string_view method) const;

 private:
  struct Invocation {
    HandleId target;
    const void* method;  // MethodInfo*
    double due;
    float repeat;
    bool cancelled;
  };
  struct DelayedDestroy {
    HandleId node;
    double due;
  };

  Node* NewNode(std::string name, Node* parent);
  void AssignComponentSlot(Component& c);
  // Handles read the current world's tables from handle.h; call after a table
  // grows (its storage may move) or the current world changes.
  static void PublishCurrentSlots();
  void ReleaseComponentSlot(Component& c);
  void Refresh(Component& c);
  void RegisterHooks(Component& c);
  void UnregisterHooks(Component& c);
  void UpdateActiveInHierarchy(Node& n, std::vector<Node*>& changed);
  void CollectSubtree(Node& n, std::vector<Node*>& out) const;
  void RunStarts();
  void RunInvokes();
  void RunEndOfFrame();
  void DestroyNow(Node& node);
  void ComponentListChanged(Node& node) {
    node.BumpComponentRevision();
    if (++componentListsRevision_ == 0) componentListsRevision_ = 1;
  }
  void FreeZombies();
  void CompactHookLists();

  WorldOptions options_;
  Time time_;
  double fixedAccumulator_ = 0;
  World* previousCurrent_ = nullptr;

  std::vector<NodeSlot> nodeSlots_;
  std::vector<uint32_t> freeNodeSlots_;
  std::vector<ComponentSlot> componentSlots_;
  std::vector<uint32_t> freeComponentSlots_;
  size_t liveNodes_ = 0;
  size_t liveComponents_ = 0;
  uint64_t nextComponentSeq_ = 0;
  uint32_t componentListsRevision_ = 1;
  uint32_t copyStamp_ = 0;

  Node* sceneRoot_ = nullptr;
  Node* templateRoot_ = nullptr;

  std::unique_ptr<HookList> hookLists_[kHookListCount];
  std::vector<HandleId> pendingStarts_;
  std::vector<Invocation> invokes_;
  // No call is due before this (the earliest due of the list, cancelled ones included): frames
  // before it skip the pass. Cancellations pile up until a pass; enough of them start one.
  double nextInvokeDue_ = 0;
  size_t invokesCancelled_ = 0;
  std::vector<DelayedDestroy> delayedDestroys_;
  std::vector<HandleId> destroyQueue_;           // nodes to remove at end of frame
  std::vector<HandleId> componentDestroyQueue_;  // components to remove at end of frame
  std::vector<std::unique_ptr<Node>> zombieNodes_;
  std::vector<std::unique_ptr<Component>> zombieComponents_;
  // Their memory, once freed at the end of a frame, and the per-call lists of the scene code.
  std::unique_ptr<SpareMemory> spares_;
  int loadDepth_ = 0;
  std::vector<HandleId> loadedComponents_;

  template <class S>
  static constexpr char kSystemKey = 0;  // its address names the system type
  std::vector<std::pair<const void*, std::unique_ptr<WorldSystem>>> systems_;

  // Declared first so it is destroyed last: the preference store and the analytics sink log
  // into it up to their own destruction (a failed save is retried and reported there).
  std::unique_ptr<DebugLog> log_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Random> random_;
  std::unique_ptr<PrefStore> prefs_;
  std::unique_ptr<HapticsSink> haptics_;
  std::unique_ptr<AnalyticsSink> analytics_;
  std::unique_ptr<TweenEngine> tweens_;
  std::unique_ptr<TemplateStore> templates_;
};

template <class T>
T* World::FindObjectOfType() const {
  for (Node* r : sceneRoot_->children())
    if (T* t = r->GetComponentInChildren<T>()) return t;
  return nullptr;
}

// A value that belongs to the current world: it resets to T{} whenever a new
// world has been created since it was last touched. For game statics that are
// not handles (callback lists, counters). Read inline: game statics ask for it
// every frame.
namespace detail {
extern uint64_t g_worldEpoch;
}
inline uint64_t CurrentWorldEpoch() {
  return detail::g_worldEpoch;
}

template <class T>
class WorldLocal {
 public:
  T& get() {
    const uint64_t e = CurrentWorldEpoch();
    if (e != epoch_) {
      value_ = T{};
      epoch_ = e;
    }
    return value_;
  }
  T* operator->() { return &get(); }
  T& operator*() { return get(); }

 private:
  T value_{};
  uint64_t epoch_ = 0;
};

}  // namespace sy
