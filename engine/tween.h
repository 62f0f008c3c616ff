#pragma once
// Tweens: values animated from a start to an end over a duration with an ease —
// node placement (position, one axis, rotation, look-at, scale, punch, jump,
// path), plain numbers through a setter, empty timers — and sequences that
// chain them with callbacks and intervals.
//
// Rules the game relies on:
// - Start values are read when the tween is created; a tween inside a sequence
//   reads them again when its step begins (a jump after a move starts where the
//   move ended).
// - A tween created during a frame first advances in the next tween pass, also
//   when it is created by a completion callback inside the pass.
// - A zero-duration tween completes at its first pass. Completion callbacks run
//   inside the pass, after the final value is written.
// - A tween whose target node is gone is dropped without its callback.
//   Tweens keep running while their target is inactive.
// - Tweens on the same value do not cancel each other: all are written, in
//   creation order, so the newest wins. A sequence writes its steps at its own
//   place in that order.
// - Capacity is a reserve hint, never a limit.
//
// Handles (Tween, Sequence) are small values; a handle whose tween has finished,
// was killed, or belongs to a world that is gone is inert.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/ease.h"
#include "engine/handle.h"
#include "engine/math.h"

namespace sy {

class World;
class Node;
class TweenEngine;

enum class LoopType : uint8_t { Restart, Yoyo };
// Shortest: slerp along the shorter arc. Literal: the Euler angles are
// interpolated number by number from the current ones (each read in 0..360),
// so (0,0,0) to (0,360,0) turns once around.
enum class RotateMode : uint8_t { Shortest, Literal };

namespace tween_detail {
struct Id {
  TweenEngine* engine = nullptr;
  uint32_t slot = 0;
  uint32_t serial = 0;  // 0 = none; unique for the whole process
  friend bool operator==(const Id&, const Id&) = default;
};
}  // namespace tween_detail

class Tween {
 public:
  Tween() = default;

  bool IsActive() const;   // created and neither finished nor killed
  bool IsPlaying() const;  // active and not paused
  float Duration() const;  // one loop, without the delay; 0 when inactive
  float Elapsed() const;   // seconds played (negative during the delay); 0 when inactive

  Tween& SetEase(Ease ease);
  Tween& OnComplete(std::function<void()> callback);
  Tween& SetDelay(float seconds);            // only before the tween has started
  Tween& SetUnscaled(bool unscaled = true);  // advance with the real frame delta
  // Plays `loops` times (-1: forever; a sequence plays its steps once).
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  // The end value is an offset from the start value (a rotation is applied on top).
  Tween& SetRelative(bool relative = true);
  // Links a number or timer tween to a node: it is dropped silently when the
  // node is gone, and KillAll(node) finds it. Node tweens are linked already.
  Tween& SetTarget(Node* node);
  void Pause();
  void Play();
  // false: stop where it is, no callback. true: write the end value, then run
  // the completion callback.
  void Kill(bool complete = false);

  friend bool operator==(const Tween&, const Tween&) = default;

 private:
  friend class TweenEngine;
  friend class Sequence;
  explicit Tween(tween_detail::Id id) : id_(id) {}
  tween_detail::Id id_;
};

// A timeline of tweens and callbacks. Tweens added to it are played by it
// (their own clock and pause no longer apply); killing it kills them. Set a
// tween's delay and loops before adding it: its place on the timeline is fixed
// then. When the node of one of its tweens is gone, the whole sequence is
// dropped silently, like a tween whose node is gone.
class Sequence {
 public:
  Sequence() = default;

  // At the end of the timeline.
  Sequence& Append(Tween tween);
  // At the same time as the previously added tween.
  Sequence& Join(Tween tween);
  Sequence& Insert(float atTime, Tween tween);
  Sequence& AppendCallback(std::function<void()> callback);
  Sequence& InsertCallback(float atTime, std::function<void()> callback);
  Sequence& AppendInterval(float seconds);
  Sequence& OnComplete(std::function<void()> callback);
  Sequence& SetDelay(float seconds);
  Sequence& SetUnscaled(bool unscaled = true);
  Sequence& SetTarget(Node* node);  // as Tween::SetTarget

  bool IsActive() const;
  bool IsPlaying() const;
  float Duration() const;  // length of the timeline
  float Elapsed() const;
  void Pause();
  void Play();
  // true: plays every remaining step to its end, in order, with all callbacks.
  void Kill(bool complete = false);

  friend bool operator==(const Sequence&, const Sequence&) = default;

 private:
  friend class TweenEngine;
  explicit Sequence(tween_detail::Id id) : id_(id) {}
  tween_detail::Id id_;
};

class TweenEngine {
 public:
  explicit TweenEngine(World& world);
  ~TweenEngine();
  TweenEngine(const TweenEngine&) = delete;
  TweenEngine& operator=(const TweenEngine&) = delete;

  // One tween pass; the world's frame loop calls it once per frame.
  void Advance(float scaledDt, float unscaledDt);

  // --- node tweens (a null node gives an inert handle) ---
  Tween Move(Node* node, Vec3 worldEnd, float duration);
  Tween LocalMove(Node* node, Vec3 localEnd, float duration);
  Tween MoveX(Node* node, float end, float duration) {
    return MoveAxis(node, 0, end, duration, false);
  }
  Tween MoveY(Node* node, float end, float duration) {
    return MoveAxis(node, 1, end, duration, false);
  }
  Tween MoveZ(Node* node, float end, float duration) {
    return MoveAxis(node, 2, end, duration, false);
  }
  Tween LocalMoveX(Node* n, float end, float duration) {
    return MoveAxis(n, 0, end, duration, true);
  }
  Tween LocalMoveY(Node* n, float end, float duration) {
    return MoveAxis(n, 1, end, duration, true);
  }
  Tween LocalMoveZ(Node* n, float end, float duration) {
    return MoveAxis(n, 2, end, duration, true);
  }

  // Euler degrees (z, then x, then y) or a quaternion.
  Tween Rotate(Node* node, Vec3 worldEndDegrees, float duration,
               RotateMode mode = RotateMode::Shortest);
  Tween Rotate(Node* node, Quat worldEnd, float duration);
  Tween LocalRotate(Node* node, Vec3 localEndDegrees, float duration,
                    RotateMode mode = RotateMode::Shortest);
  Tween LocalRotate(Node* node, Quat localEnd, float duration);
  // Turns the node's world rotation to face the point, seen from where the node
  // is when the tween starts.
  Tween LookAt(Node* node, Vec3 worldPoint, float duration);

  Tween Scale(Node* node, Vec3 localEnd, float duration);
  Tween Scale(Node* node, float uniformEnd, float duration) {
    return Scale(node, Vec3(uniformEnd), duration);
  }

  // Swings around the start value and ends exactly on it. `vibrato`: swings per
  // second; `elasticity` in 0..1: how far the swings go past the start value
  // on the far side. PunchRotation takes Euler degrees.
  Tween PunchScale(Node* node, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
  Tween PunchPosition(Node* node, Vec3 punch, float duration, int vibrato = 10,
                      float elasticity = 1);
  Tween PunchRotation(Node* node, Vec3 punchDegrees, float duration, int vibrato = 10,
                      float elasticity = 1);

  // x and z follow the ease from start to end; y is the eased straight line from
  // start y to end y plus `numJumps` hops of `height` (rising out-quad, falling in-quad).
  Tween Jump(Node* node, Vec3 worldEnd, float height, int numJumps, float duration);
  Tween LocalJump(Node* node, Vec3 localEnd, float height, int numJumps, float duration);

  // Straight segments from the current position through `points`, at constant
  // speed over the duration. `resolution` only matters for curved paths, which
  // this engine does not draw; it is accepted for callers that pass it.
  Tween Path(Node* node, std::span<const Vec3> worldPoints, float duration, int resolution = 10);
  Tween LocalPath(Node* node, std::span<const Vec3> localPoints, float duration,
                  int resolution = 10);

  // --- values through a setter (start as a value, or read from a getter when
  // the tween starts); a null setter leaves a plain timer ---
  Tween To(float start, std::function<void(float)> setter, float end, float duration);
  Tween To(std::function<float()> getter, std::function<void(float)> setter, float end,
           float duration);
  Tween To(Vec3 start, std::function<void(Vec3)> setter, Vec3 end, float duration);
  Tween To(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 end,
           float duration);
  Tween To(Color start, std::function<void(Color)> setter, Color end, float duration);
  Tween To(std::function<Color()> getter, std::function<void(Color)> setter, Color end,
           float duration);
  // A timer: writes nothing, completes after `duration`.
  Tween Delay(float duration);

  Sequence NewSequence();

  // Kills every tween on that node, and every sequence that plays a tween on it.
  // Returns how many tweens and sequences were killed.
  int KillAll(Node* target, bool complete = false);

  size_t Count() const { return liveTweens_; }  // live tweens, inside sequences or not
  size_t SequenceCount() const { return liveSequences_; }
  // Reserve hint for the expected peak; the engine grows past it when needed.
  void SetCapacity(size_t tweens, size_t sequences);

  World& world() const { return world_; }

  // The world calls this as a node is destroyed: tweens on it no longer point at it and drop at
  // their next visit, without their callbacks. Tweens keep the node itself, so a pass needs no
  // lookup through the world's table.
  void NodeGone(const Node& node);

 private:
  friend class Tween;
  friend class Sequence;

  // While they run a single loop, the kinds up to Delay play inline in the pass, a case for each
  // curve; the node kinds from MoveAxis on play inline too, all in one case (WriteRest).
  enum class Kind : uint8_t {
    Float,
    Vec3Value,
    Move,
    LocalMove,
    Rotate,
    LocalRotate,
    LookAt,
    Scale,
    Jump,
    LocalJump,
    Delay,
    Sequence,
    ColorValue,
    MoveAxis,
    LocalMoveAxis,
    RotateEuler,
    LocalRotateEuler,
    PunchScale,
    PunchPosition,
    PunchRotation,
    Path,
    LocalPath,
  };
  static constexpr Kind kLastHot = Kind::Delay;
  static constexpr Kind kFirstRest = Kind::MoveAxis;
  static constexpr uint8_t kRestCase = UINT8_MAX;  // the hot case of the kinds from kFirstRest

  enum Flag : uint8_t {
    kDead = 1,   // finished or killed; its slot is free, the record goes at the next pass
    kOwned = 2,  // played by a sequence, skipped by the main loop
    kPaused = 4,
    kUnscaled = 8,
    kRelative = 16,
    kHasTarget = 32,
    kCaptured = 64,  // start values read for this play, a relative end resolved against them
    kYoyo = 128,     // loops back and forth
  };
  // How the pass plays a record: kGeneral, or inline with the scaled or the unscaled step (a hot
  // kind with a known curve, one loop, neither dead, owned nor paused). Kept by Relane whenever
  // those change.
  // A timer's hot lane carries kTimer too: its visit is the clock alone.
  enum Lane : int32_t { kGeneral = 0, kHotScaled = 1, kHotUnscaled = 2, kTimer = 4 };

  // One tween as plain data, but for its clock (Clocks); the fields every update reads come
  // first. Rotations are stored as (x, y, z, w) in a Vec4.
  struct Record {
    Node* target = nullptr;  // while it lives (NodeGone clears it); null with kHasTarget: gone
    int32_t loops = 1;
    uint32_t aux = 0;  // axis, or index into the path / point / value / sequence pools
    Kind kind = Kind::Delay;
    Ease ease = kDefaultEase;
    uint8_t flags = 0;
    uint8_t hotCase = 0;  // CaseOf(*this), kept by Relane and PrepareTurn
    uint32_t slot = 0;
    Vec4 from{0};
    Vec4 to{0};
    Vec3 param{0};       // jump: height, hops; punch: swings, elasticity; turn: PrepareTurn
    uint32_t owner = 0;  // owning sequence's slot + 1; 0 = none
  };

  // Each record's clock and lane, beside records_ at the same index: the pass advances them four
  // at a time, ahead of the ordered writes. The arrays run to a whole number of fours (the lanes
  // past the last record general, never hot), so the pass never takes a record by itself.
  struct Clocks {
    std::vector<float> elapsed;  // negative during the delay
    std::vector<float> duration;
    std::vector<int32_t> lane;  // a Lane; as wide as the clock, so four compare at once
    size_t count = 0;           // records_.size()
    void Add(float dur) {
      if (count == elapsed.size()) Pad(count + 4);
      elapsed[count] = 0;
      duration[count] = dur;
      lane[count] = kGeneral;
      ++count;
    }
    // Moves `n` clocks from `from` down to `to` (to < from; the ranges may overlap).
    void Move(size_t from, size_t n, size_t to) {
      std::copy_n(elapsed.begin() + static_cast<ptrdiff_t>(from), n,
                  elapsed.begin() + static_cast<ptrdiff_t>(to));
      std::copy_n(duration.begin() + static_cast<ptrdiff_t>(from), n,
                  duration.begin() + static_cast<ptrdiff_t>(to));
      std::copy_n(lane.begin() + static_cast<ptrdiff_t>(from), n,
                  lane.begin() + static_cast<ptrdiff_t>(to));
    }
    void Resize(size_t n) {
      count = n;
      const size_t padded = (n + 3) & ~size_t{3};
      elapsed.resize(padded);
      duration.resize(padded);
      lane.resize(padded);
      for (size_t i = n; i < padded; ++i) {
        elapsed[i] = 0;
        duration[i] = 1;
        lane[i] = kGeneral;
      }
    }
    void Pad(size_t n) {
      elapsed.resize(n, 0);
      duration.resize(n, 1);
      lane.resize(n, kGeneral);
    }
    void Reserve(size_t n) {
      elapsed.reserve(n + 3);
      duration.reserve(n + 3);
      lane.reserve(n + 3);
    }
  };

  // What the pass worked out ahead for a block of records: the advanced clock, the linear
  // progress, and whether the record plays inline (hot lane, inside its single loop).
  static constexpr size_t kAhead = 64;
  struct Ahead {
    alignas(16) float elapsed[kAhead];
    alignas(16) float t[kAhead];
    alignas(16) int32_t hot[kAhead];  // its lane while it plays inline, else 0
  };

  struct Slot {
    uint32_t serial = 0;  // 0 = free
    uint32_t index = 0;   // position in records_
  };

  struct PathData {
    std::vector<Vec3> points;     // points[0] is the start position
    std::vector<float> distance;  // path length up to each point
    size_t segment = 1;           // where the last write fell: the next one looks from there
  };

  // Setter and optional getter of a number tween: one cache line per entry.
  template <class T>
  struct ValueAccess {
    std::function<void(T)> set;
    std::function<T()> get;
  };

  struct SequenceStep {
    float start = 0;
    float delay = 0;   // the tween's own delay, played inside the step
    float length = 0;  // delay + duration x loops; 0 for a callback
    uint32_t tweenSlot = 0;
    uint32_t tweenSerial = 0;  // 0: a callback step
    uint32_t callback = 0;     // index into SequenceData::callbacks
    uint8_t state = 0;         // 0 waiting, 1 running, 2 done
  };

  struct SequenceData {
    std::vector<SequenceStep> steps;  // by start time; equal starts in the order added
    std::vector<std::function<void()>> callbacks;
    size_t firstOpen = 0;  // steps before it are done
    float lastStart = 0;   // start of the latest added tween (for Join)
  };

  // Side data for the few kinds that need it, in fixed blocks: an entry stays in
  // place while a setter or getter stored in it runs and creates more tweens.
  template <class T>
  class Pool {
   public:
    T& operator[](uint32_t i) { return blocks_[i >> kShift][i & (kBlock - 1)]; }
    uint32_t Acquire() {
      if (!free_.empty()) {
        const uint32_t i = free_.back();
        free_.pop_back();
        return i;
      }
      if ((size_ & (kBlock - 1)) == 0) blocks_.push_back(std::make_unique<T[]>(kBlock));
      return size_++;
    }
    void Release(uint32_t i) { free_.push_back(i); }

   private:
    static constexpr uint32_t kShift = 6, kBlock = 1u << kShift;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::vector<uint32_t> free_;
    uint32_t size_ = 0;
  };

  static constexpr size_t kNone = SIZE_MAX;

  Tween MoveAxis(Node* node, int axis, float end, float duration, bool local);
  Tween Punch(Kind kind, Node* node, Vec3 punch, float duration, int vibrato, float elasticity);
  Tween MakeJump(Kind kind, Node* node, Vec3 end, float height, int numJumps, float duration);
  Tween MakePath(Kind kind, Node* node, std::span<const Vec3> points, float duration);
  Tween MakeNodeTween(Kind kind, Node* node, Vec4 end, float duration);
  template <class T>
  Tween MakeValue(Kind kind, Pool<ValueAccess<T>>& pool, Vec4 start, Vec4 end, float duration,
                  std::function<void(T)> set, std::function<T()> get);

  size_t NewRecord(Kind kind, Node* target, float duration);
  void Relane(size_t index);
  // Works out records [from, to) of the block starting at `base`.
  void WorkAhead(Ahead& ahead, size_t base, size_t from, size_t to, float scaledDt,
                 float unscaledDt) const;
  [[gnu::always_inline]] inline void WorkAheadOne(Ahead& ahead, size_t base, size_t i,
                                                  float scaledDt, float unscaledDt) const;
  tween_detail::Id IdOf(size_t index) const;
  size_t Find(const tween_detail::Id& id) const;
  Record* FindRecord(const tween_detail::Id& id);

  void Capture(size_t index, Node* node);
  // Works out the turn's arc from its two ends; the record's hot case follows (CaseOf).
  static void PrepareTurn(Record& rec);
  // Along the arc; kInside: the arc's series is known to hold (CaseOf checked the arc).
  template <bool kInside>
  [[gnu::always_inline]] static inline Quat ArcAt(const Record& rec, float e);
  [[gnu::always_inline]] static inline Quat TurnAt(const Record& rec, float e);
  [[gnu::noinline]] static void Turn(const Record& rec, Node* node, float e, bool local);
  // A local turn along an arc CaseOf let play inline; an eased progress of 0 or 1 goes the
  // general way.
  [[gnu::noinline]] static void LocalArc(const Record& rec, Node* node, float e);
  // Writes the value at linear progress t of one loop.
  [[gnu::always_inline]] inline void Write(size_t index, Record& rec, Node* node, float t);
  // A hot kind at eased progress e; false when a setter killed the tween.
  template <Kind K>
  [[gnu::always_inline]] inline bool WriteAs(size_t index, Record& rec, Node* node, float e);
  [[gnu::always_inline]] inline bool WriteHot(size_t index, Record& rec, Node* node, float e);
  // A hot record at linear progress t strictly inside its loop.
  [[gnu::always_inline]] inline bool PlayHot(size_t index, Record& rec, Node* node, float t);
  static constexpr int kEaseCount = 22;
  static constexpr int HotCase(Kind kind, Ease ease) {
    return static_cast<int>(kind) * kEaseCount + static_cast<int>(ease);
  }
  // Timers inside their loop are never played through PlayHot (their lane says so), so their
  // cases serve the local turns that hold a rotation.
  static constexpr int kLocalHoldCases = static_cast<int>(Kind::Delay) * kEaseCount;
  // A local turn that holds a rotation given twice to the bit: no curve to work out.
  static constexpr uint8_t kLocalHeldCase = kRestCase - 1;
  static_assert(kLocalHoldCases + kEaseCount <= kLocalHeldCase);
  // The hot case of a record of a hot kind with a curve inside the enum: its kind and curve, and
  // for a local turn, how it turns.
  static uint8_t CaseOf(const Record& rec);
  void WriteRest(Record& rec, Node* node, float e);  // at eased progress e
  void ApplyRelative(Record& rec, bool toAbsolute) const;
  // Sets the play time; writes the value and completes the tween when it is due.
  // Returns false once the tween is gone (completed, killed or dropped).
  [[gnu::always_inline]] inline bool PlayTo(size_t index, float elapsed);
  bool PlaySequence(size_t index);
  void CompleteNow(size_t index);
  // Marks the record dead and frees its slot (and, for a sequence, the tweens it
  // owns); runs the completion callback when asked. Pool entries are released
  // when the pass squeezes the record out, so a setter that kills its own tween
  // is never destroyed while it runs.
  void Finish(size_t index, bool runCallback);
  void ReleaseAux(const Record& rec);
  enum class StepAt { End, Join, Time };
  void AddStep(const tween_detail::Id& seq, StepAt at, float time, const Tween& tween);
  void AddCallbackStep(const tween_detail::Id& seq, bool atEnd, float time,
                       std::function<void()> callback);

  World& world_;
  std::vector<Record> records_;  // creation order; dead records are squeezed out each pass
  Clocks clocks_;                // by record index
  // The block the running pass worked out ahead (null outside a pass): game code changing the
  // clock or lane of a record in it works that record out again (ClockChanged), so each record
  // plays as it stands when its turn comes.
  Ahead* ahead_ = nullptr;
  size_t aheadBase_ = 0, aheadEnd_ = 0;
  float aheadScaled_ = 0, aheadUnscaled_ = 0;
  inline void ClockChanged(size_t index);
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::vector<std::function<void()>> onComplete_;  // by slot
  Pool<PathData> paths_;
  Pool<Vec3> lookPoints_;  // a look-at's point, read again when a sequence starts its step
  Pool<ValueAccess<float>> floats_;
  Pool<ValueAccess<Vec3>> vec3s_;
  Pool<ValueAccess<Color>> colors_;
  Pool<SequenceData> sequences_;
  // The tweens given each target, by the target's node slot, in the order they got it: KillAll
  // reads its node's list, not every live tween. Entries of finished tweens (or of a node that
  // had the slot before) are checked on use and pruned as a list grows.
  std::vector<std::vector<tween_detail::Id>> byTarget_;
  std::vector<std::pair<size_t, tween_detail::Id>> killed_;  // scratch of KillAll
  void IndexTarget(size_t index);
  bool TargetsStill(const tween_detail::Id& id, const Node* target) const;
  // The node if it is a live node of this world, else null (a tween on it drops at once).
  Node* Tracked(Node* node) const;
  void SetTargetOf(size_t index, Node* node);
  size_t liveTweens_ = 0;
  size_t liveSequences_ = 0;
  bool inPass_ = false;
};

}  // namespace sy
