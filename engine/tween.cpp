#include "engine/tween.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/world.h"

namespace sy {

namespace {

using tween_detail::Id;

// Serials are unique for the whole process, so a handle kept from an earlier
// world never matches a tween of a later one, even at a reused address.
std::atomic<uint32_t> g_nextSerial{1};
uint32_t NextSerial() {
  uint32_t s = g_nextSerial.fetch_add(1, std::memory_order_relaxed);
  if (s == 0) s = g_nextSerial.fetch_add(1, std::memory_order_relaxed);
  return s;
}

// Engines alive in this process; a handle whose engine is not listed is inert.
std::vector<TweenEngine*>& LiveEngines() {
  static std::vector<TweenEngine*> engines;
  return engines;
}
TweenEngine* Live(TweenEngine* e) {
  if (!e) return nullptr;
  for (TweenEngine* x : LiveEngines())
    if (x == e) return e;
  return nullptr;
}

constexpr float kPi = 3.14159265358979f;

[[gnu::always_inline]] inline Vec4 ToVec4(const Quat& q) {
  return {q.x, q.y, q.z, q.w};
}
[[gnu::always_inline]] inline Quat ToQuat(const Vec4& v) {
  return Quat(v.w, v.x, v.y, v.z);
}
inline Vec4 ToVec4(const Color& c) {
  return {c.r, c.g, c.b, c.a};
}
inline Color ToColor(const Vec4& v) {
  return {v.x, v.y, v.z, v.w};
}

// Exact at both ends (a*0 + b*1 == b), unlike a + (b - a) * t.
inline float Lerp(float a, float b, float t) {
  return a * (1 - t) + b * t;
}
inline Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
  return a * (1 - t) + b * t;
}
inline Vec4 Lerp(const Vec4& a, const Vec4& b, float t) {
  return a * (1 - t) + b * t;
}
// The first three lanes of two Vec4s, four lanes at a time: each lane the same products and sum
// as the scalar Lerp, so the same floats.
[[gnu::always_inline]] inline Vec3 Lerp3(const Vec4& a, const Vec4& b, float t) {
  const Float4 r = LoadFloat4(a) * (1 - t) + LoadFloat4(b) * t;
  return {r[0], r[1], r[2]};
}

// Sines of the two arc weights of a turn, side by side. Both arguments stay below 1.8 in size (an
// arc is at most a quarter turn of the quaternion, and the Back eases overshoot by about a tenth):
// there the series to x^15 summed in double gives the float the library gives (to the last bit
// nearly always) at a fraction of its cost. Other arguments take the library's way.
using Double2 = double __attribute__((vector_size(16)));
// kInside: the caller knows both are inside (the check is then left out).
constexpr float kArcSeriesBound = 1.8f;
template <bool kInside = false>
[[gnu::always_inline]] inline void ArcSines(float x, float y, float& sinX, float& sinY) {
  if (!kInside && !(std::abs(x) < kArcSeriesBound && std::abs(y) < kArcSeriesBound)) {
    sinX = std::sin(x);
    sinY = std::sin(y);
    return;
  }
  // The series' factors, x^1 to x^15, each twice. Summed in pairs of terms (Estrin), so the long
  // chain of dependent steps of the usual scheme is four steps deep.
  alignas(16) static constexpr Double2 k[8] = {{1.0, 1.0},
                                               {-1.0 / 6.0, -1.0 / 6.0},
                                               {1.0 / 120.0, 1.0 / 120.0},
                                               {-1.0 / 5040.0, -1.0 / 5040.0},
                                               {1.0 / 362880.0, 1.0 / 362880.0},
                                               {-1.0 / 39916800.0, -1.0 / 39916800.0},
                                               {1.0 / 6227020800.0, 1.0 / 6227020800.0},
                                               {-1.0 / 1307674368000.0, -1.0 / 1307674368000.0}};
  // Read through a pointer the compiler cannot see into: knowing the values, it builds each pair
  // from one half in two steps instead of reading the pair (13 instructions a turn).
  const Double2* f = k;
  asm("" : "+r"(f));
  const auto c = [f](int i) { return f[i]; };
  const Double2 d = {x, y}, z = d * d, z2 = z * z, z4 = z2 * z2;
  const Double2 low = (c(0) + c(1) * z) + (c(2) + c(3) * z) * z2;
  const Double2 high = (c(4) + c(5) * z) + (c(6) + c(7) * z) * z2;
  const Double2 p = (low + high * z4) * d;
  sinX = static_cast<float>(p[0]);
  sinY = static_cast<float>(p[1]);
}

// Punch offset as a fraction of the punch vector: `swings` half waves whose
// height falls off linearly; the swings past the start value are scaled by the
// elasticity. Zero at both ends.
float PunchOffset(float t, float swings, float elasticity) {
  if (t <= 0 || t >= 1) return 0;
  const float x = t * swings;
  const float height = (swings - std::floor(x)) / swings;
  float s = std::sin(kPi * x);
  if (s < 0) s *= elasticity;
  return s * height;
}

float Clamp01(float v) {
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// std::floor of a number ≥ 0, through an integer where it fits (the same value, without the
// library's way round the missing rounding instruction); zeros (their sign), NaN and huge values
// take std::floor.
inline float FloorOfPositive(float v) {
  return v > 0.f && v < 8388608.f ? static_cast<float>(static_cast<int32_t>(v)) : std::floor(v);
}

}  // namespace

// ---------------------------------------------------------------- handles

bool Tween::IsActive() const {
  TweenEngine* e = Live(id_.engine);
  return e && e->FindRecord(id_);
}
bool Tween::IsPlaying() const {
  TweenEngine* e = Live(id_.engine);
  const auto* r = e ? e->FindRecord(id_) : nullptr;
  return r && !(r->flags & TweenEngine::kPaused);
}
float Tween::Duration() const {
  TweenEngine* e = Live(id_.engine);
  const size_t i = e ? e->Find(id_) : TweenEngine::kNone;
  return i != TweenEngine::kNone ? e->clocks_.duration[i] : 0;
}
float Tween::Elapsed() const {
  TweenEngine* e = Live(id_.engine);
  const size_t i = e ? e->Find(id_) : TweenEngine::kNone;
  return i != TweenEngine::kNone ? e->clocks_.elapsed[i] : 0;
}
Tween& Tween::SetEase(Ease ease) {
  TweenEngine* e = Live(id_.engine);
  if (auto* r = e ? e->FindRecord(id_) : nullptr) {
    r->ease = ease;
    e->Relane(e->Find(id_));
  }
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> callback) {
  TweenEngine* e = Live(id_.engine);
  if (e && e->FindRecord(id_)) e->onComplete_[id_.slot] = std::move(callback);
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  TweenEngine* e = Live(id_.engine);
  const size_t i = e ? e->Find(id_) : TweenEngine::kNone;
  if (i != TweenEngine::kNone && e->clocks_.elapsed[i] <= 0) {
    e->clocks_.elapsed[i] = -std::max(seconds, 0.f);
    e->ClockChanged(i);
  }
  return *this;
}
Tween& Tween::SetUnscaled(bool unscaled) {
  TweenEngine* e = Live(id_.engine);
  if (auto* r = e ? e->FindRecord(id_) : nullptr) {
    if (unscaled)
      r->flags |= TweenEngine::kUnscaled;
    else
      r->flags &= ~TweenEngine::kUnscaled;
    e->Relane(e->Find(id_));
  }
  return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  TweenEngine* e = Live(id_.engine);
  if (auto* r = e ? e->FindRecord(id_) : nullptr) {
    r->loops = loops < 0 ? -1 : std::max(loops, 1);
    if (r->owner && r->loops < 0) r->loops = 1;  // a sequence plays a step once
    if (type == LoopType::Yoyo)
      r->flags |= TweenEngine::kYoyo;
    else
      r->flags &= ~TweenEngine::kYoyo;
    e->Relane(e->Find(id_));
  }
  return *this;
}
Tween& Tween::SetRelative(bool relative) {
  TweenEngine* e = Live(id_.engine);
  auto* r = e ? e->FindRecord(id_) : nullptr;
  if (!r || relative == bool(r->flags & TweenEngine::kRelative)) return *this;
  if (r->flags & TweenEngine::kCaptured) e->ApplyRelative(*r, relative);
  if (relative)
    r->flags |= TweenEngine::kRelative;
  else
    r->flags &= ~TweenEngine::kRelative;
  return *this;
}
Tween& Tween::SetTarget(Node* node) {
  TweenEngine* e = Live(id_.engine);
  auto* r = e ? e->FindRecord(id_) : nullptr;
  if (!r) return *this;
  using K = TweenEngine::Kind;
  if (r->kind != K::Delay && r->kind != K::Float && r->kind != K::Vec3Value &&
      r->kind != K::ColorValue)
    return *this;  // node tweens keep the node they animate
  e->SetTargetOf(e->Find(id_), node);
  return *this;
}
void Tween::Pause() {
  TweenEngine* e = Live(id_.engine);
  if (auto* r = e ? e->FindRecord(id_) : nullptr) {
    r->flags |= TweenEngine::kPaused;
    e->Relane(e->Find(id_));
  }
}
void Tween::Play() {
  TweenEngine* e = Live(id_.engine);
  if (auto* r = e ? e->FindRecord(id_) : nullptr) {
    r->flags &= ~TweenEngine::kPaused;
    e->Relane(e->Find(id_));
  }
}
void Tween::Kill(bool complete) {
  TweenEngine* e = Live(id_.engine);
  if (!e) return;
  const size_t i = e->Find(id_);
  if (i == TweenEngine::kNone) return;
  if (complete)
    e->CompleteNow(i);
  else
    e->Finish(i, false);
}

Sequence& Sequence::Append(Tween tween) {
  if (TweenEngine* e = Live(id_.engine)) e->AddStep(id_, TweenEngine::StepAt::End, 0, tween);
  return *this;
}
Sequence& Sequence::Join(Tween tween) {
  if (TweenEngine* e = Live(id_.engine)) e->AddStep(id_, TweenEngine::StepAt::Join, 0, tween);
  return *this;
}
Sequence& Sequence::Insert(float atTime, Tween tween) {
  if (TweenEngine* e = Live(id_.engine))
    e->AddStep(id_, TweenEngine::StepAt::Time, std::max(atTime, 0.f), tween);
  return *this;
}
Sequence& Sequence::AppendCallback(std::function<void()> callback) {
  if (TweenEngine* e = Live(id_.engine)) e->AddCallbackStep(id_, true, 0, std::move(callback));
  return *this;
}
Sequence& Sequence::InsertCallback(float atTime, std::function<void()> callback) {
  if (TweenEngine* e = Live(id_.engine))
    e->AddCallbackStep(id_, false, std::max(atTime, 0.f), std::move(callback));
  return *this;
}
Sequence& Sequence::AppendInterval(float seconds) {
  TweenEngine* e = Live(id_.engine);
  const size_t i = e ? e->Find(id_) : TweenEngine::kNone;
  if (i != TweenEngine::kNone) {
    e->clocks_.duration[i] += std::max(seconds, 0.f);
    e->ClockChanged(i);
  }
  return *this;
}
Sequence& Sequence::OnComplete(std::function<void()> callback) {
  Tween(id_).OnComplete(std::move(callback));
  return *this;
}
Sequence& Sequence::SetDelay(float seconds) {
  Tween(id_).SetDelay(seconds);
  return *this;
}
Sequence& Sequence::SetUnscaled(bool unscaled) {
  Tween(id_).SetUnscaled(unscaled);
  return *this;
}
Sequence& Sequence::SetTarget(Node* node) {
  TweenEngine* e = Live(id_.engine);
  if (e && e->FindRecord(id_)) e->SetTargetOf(e->Find(id_), node);
  return *this;
}
bool Sequence::IsActive() const {
  return Tween(id_).IsActive();
}
bool Sequence::IsPlaying() const {
  return Tween(id_).IsPlaying();
}
float Sequence::Duration() const {
  return Tween(id_).Duration();
}
float Sequence::Elapsed() const {
  return Tween(id_).Elapsed();
}
void Sequence::Pause() {
  Tween(id_).Pause();
}
void Sequence::Play() {
  Tween(id_).Play();
}
void Sequence::Kill(bool complete) {
  Tween(id_).Kill(complete);
}

// ---------------------------------------------------------------- engine

TweenEngine::TweenEngine(World& world) : world_(world) {
  LiveEngines().push_back(this);
  SetCapacity(256, 16);
}

TweenEngine::~TweenEngine() {
  auto& live = LiveEngines();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void TweenEngine::SetCapacity(size_t tweens, size_t sequences) {
  const size_t total = tweens + sequences;
  records_.reserve(total);
  clocks_.Reserve(total);
  slots_.reserve(total);
  freeSlots_.reserve(total);
  onComplete_.reserve(total);
  killed_.reserve(64);
}

Id TweenEngine::IdOf(size_t index) const {
  const uint32_t slot = records_[index].slot;
  return {const_cast<TweenEngine*>(this), slot, slots_[slot].serial};
}

size_t TweenEngine::Find(const Id& id) const {
  if (id.engine != this || id.serial == 0 || id.slot >= slots_.size()) return kNone;
  const Slot& s = slots_[id.slot];
  return s.serial == id.serial ? s.index : kNone;
}
TweenEngine::Record* TweenEngine::FindRecord(const Id& id) {
  const size_t i = Find(id);
  return i == kNone ? nullptr : &records_[i];
}

size_t TweenEngine::NewRecord(Kind kind, Node* target, float duration) {
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
    onComplete_.emplace_back();
  }
  const size_t index = records_.size();
  Record& rec = records_.emplace_back();
  clocks_.Add(duration > 0 ? duration : 0);  // also turns NaN into an instant tween
  rec.kind = kind;
  rec.slot = slot;
  if (target) {
    rec.target = Tracked(target);
    rec.flags |= kHasTarget;
  }
  Relane(index);
  slots_[slot] = {NextSerial(), static_cast<uint32_t>(index)};
  if (rec.target) IndexTarget(index);
  if (kind == Kind::Sequence)
    ++liveSequences_;
  else
    ++liveTweens_;
  return index;
}

Node* TweenEngine::Tracked(Node* node) const {
  return world_.ResolveNodeSlot(node->handle()) == node ? node : nullptr;
}

void TweenEngine::SetTargetOf(size_t index, Node* node) {
  Record& r = records_[index];
  r.target = node ? Tracked(node) : nullptr;
  if (node)
    r.flags |= kHasTarget;
  else
    r.flags &= ~kHasTarget;
  Relane(index);
  if (r.target) IndexTarget(index);
}

void TweenEngine::NodeGone(const Node& node) {
  const uint32_t slot = node.handle().slot;
  if (slot >= byTarget_.size()) return;
  // Nothing here runs game code; the entries of this slot all go with the node.
  std::vector<Id>& list = byTarget_[slot];
  for (const Id& id : list) {
    if (!TargetsStill(id, &node)) continue;
    const size_t i = Find(id);
    records_[i].target = nullptr;
    Relane(i);
  }
  list.clear();
}

void TweenEngine::Relane(size_t index) {
  Record& rec = records_[index];
  int32_t lane;
  // A curve outside the enum (broken data) takes the general way, which clamps it. Sequences and
  // colour values (a setter: game code) always do, and so does a tween whose node is gone (it
  // drops there).
  const bool hotKind = rec.kind <= kLastHot || rec.kind >= kFirstRest;
  if (!hotKind || static_cast<int>(rec.ease) >= kEaseCount || rec.loops != 1 ||
      (rec.flags & (kDead | kOwned | kPaused)) || ((rec.flags & kHasTarget) && !rec.target)) {
    lane = kGeneral;
  } else {
    lane = ((rec.flags & kUnscaled) ? kHotUnscaled : kHotScaled) |
           (rec.kind == Kind::Delay ? kTimer : kGeneral);
    rec.hotCase = CaseOf(rec);
  }
  if (clocks_.lane[index] == lane) return;
  clocks_.lane[index] = lane;
  ClockChanged(index);
}

// ---- start values

void TweenEngine::ApplyRelative(Record& rec, bool toAbsolute) const {
  switch (rec.kind) {
    case Kind::Move:
    case Kind::LocalMove:
    case Kind::MoveAxis:
    case Kind::LocalMoveAxis:
    case Kind::RotateEuler:
    case Kind::LocalRotateEuler:
    case Kind::Scale:
    case Kind::Jump:
    case Kind::LocalJump:
    case Kind::Float:
    case Kind::Vec3Value:
    case Kind::ColorValue:
      rec.to = toAbsolute ? rec.to + rec.from : rec.to - rec.from;
      break;
    case Kind::Rotate:
    case Kind::LocalRotate: {
      const Quat from = ToQuat(rec.from);
      rec.to = ToVec4(toAbsolute ? from * ToQuat(rec.to) : glm::inverse(from) * ToQuat(rec.to));
      PrepareTurn(rec);
      break;
    }
    default:
      break;  // punches are relative by nature; paths and look-at use points
  }
}

void TweenEngine::Capture(size_t index, Node* node) {
  // Getters are game code and may create tweens (moving records_): read first.
  Vec4 value = records_[index].from;
  const uint32_t aux = records_[index].aux;
  switch (records_[index].kind) {
    case Kind::Float:
      if (floats_[aux].get) value = Vec4(floats_[aux].get(), 0, 0, 0);
      break;
    case Kind::Vec3Value:
      if (vec3s_[aux].get) value = Vec4(vec3s_[aux].get(), 0);
      break;
    case Kind::ColorValue:
      if (colors_[aux].get) value = ToVec4(colors_[aux].get());
      break;
    default:
      break;
  }
  Record& rec = records_[index];
  switch (rec.kind) {
    case Kind::Move:
    case Kind::MoveAxis:
    case Kind::Jump:
    case Kind::Path:
      rec.from = Vec4(node->position(), 0);
      break;
    case Kind::LocalMove:
    case Kind::LocalMoveAxis:
    case Kind::LocalJump:
    case Kind::LocalPath:
    case Kind::PunchPosition:
      rec.from = Vec4(node->localPosition(), 0);
      break;
    case Kind::Rotate:
      rec.from = ToVec4(node->rotation());
      break;
    case Kind::LocalRotate:
    case Kind::PunchRotation:
      rec.from = ToVec4(node->localRotation());
      break;
    case Kind::RotateEuler:
      rec.from = Vec4(node->eulerAngles(), 0);
      break;
    case Kind::LocalRotateEuler:
      rec.from = Vec4(node->localEulerAngles(), 0);
      break;
    case Kind::LookAt: {
      const Quat from = node->rotation();
      const Vec3 toPoint = lookPoints_[rec.aux] - node->position();
      rec.from = ToVec4(from);
      rec.to = ToVec4(glm::length(toPoint) > 1e-6f ? LookRotation(toPoint) : from);
      break;
    }
    case Kind::Scale:
    case Kind::PunchScale:
      rec.from = Vec4(node->localScale(), 0);
      break;
    case Kind::Float:
    case Kind::Vec3Value:
    case Kind::ColorValue:
      rec.from = value;
      break;
    case Kind::Delay:
    case Kind::Sequence:
      break;
  }
  if (rec.kind == Kind::Path || rec.kind == Kind::LocalPath) {
    PathData& path = paths_[rec.aux];
    path.points[0] = Vec3(rec.from);
    path.distance[0] = 0;
    path.segment = 1;
    for (size_t k = 1; k < path.points.size(); ++k)
      path.distance[k] = path.distance[k - 1] + glm::length(path.points[k] - path.points[k - 1]);
  }
  if (rec.flags & kRelative) ApplyRelative(rec, true);
  if (rec.kind == Kind::Rotate || rec.kind == Kind::LocalRotate || rec.kind == Kind::LookAt)
    PrepareTurn(rec);
  rec.flags |= kCaptured;
}

// ---- turns (Rotate, LocalRotate, LookAt)

// Slerp along the shorter arc, with what depends only on the two ends worked out here, once per
// play: param = (arc angle, 1 / its sine, how): how 0 = the ends are equal, ±1 = ends so close that
// the normalized straight line is used, ±2 = the arc; a negative `how` turns the end round to
// the other sign (the shorter arc).
void TweenEngine::PrepareTurn(Record& rec) {
  const Quat a = ToQuat(rec.from), b = ToQuat(rec.to);
  float d = glm::dot(a, b);
  const float sign = d < 0 ? -1.f : 1.f;
  d *= sign;
  if (a == b) {  // most turns are to where the node already faces
    rec.param = Vec3(0, 1, 0);
  } else if (d > 0.9995f) {
    rec.param = Vec3(0, 1, sign);
  } else {
    const float theta = std::acos(d);
    rec.param = Vec3(theta, 1 / std::sin(theta), 2 * sign);
  }
  if (static_cast<int>(rec.ease) < kEaseCount) rec.hotCase = CaseOf(rec);
}

namespace {
constexpr float kLocalArcMax = 1.6f;  // radians
}  // namespace

uint8_t TweenEngine::CaseOf(const Record& rec) {
  static_assert(HotCase(kLastHot, Ease::InOutBounce) < kRestCase);
  if (rec.kind == Kind::LocalRotate && rec.param.z == 0) {
    // Ends the same to the bit (not only equal, as +0 and -0 are): whichever is written, the
    // curve does not matter.
    if (std::memcmp(&rec.from, &rec.to, sizeof rec.from) == 0) return kLocalHeldCase;
    return static_cast<uint8_t>(kLocalHoldCases + static_cast<int>(rec.ease));
  }
  // Along the arc inline only where the sines' series is known to hold: every curve stays
  // within a tenth past its ends (1.1 x 1.6 < the bound), and an arc is at most a quarter turn
  // (pi / 2). Ends so close that the straight line is used, or an arc out of that range (broken
  // data), take the general turn, out of line.
  static_assert(1.1003f * kLocalArcMax < kArcSeriesBound);
  if (rec.kind == Kind::LocalRotate && !(std::abs(rec.param.z) == 2 && rec.param.x <= kLocalArcMax))
    return kRestCase;
  // A timer is never played through PlayHot; were it, the rest's case writes nothing for it.
  if (rec.kind == Kind::Delay) return kRestCase;
  return rec.kind <= kLastHot ? static_cast<uint8_t>(HotCase(rec.kind, rec.ease)) : kRestCase;
}

// The turn at eased progress e; e outside 0..1 (a Back ease) extrapolates along the arc.
template <bool kInside>
inline Quat TweenEngine::ArcAt(const Record& rec, float e) {
  const Quat a = ToQuat(rec.from);
  const Quat b = rec.param.z < 0 ? -ToQuat(rec.to) : ToQuat(rec.to);
  const float theta = rec.param.x, overSin = rec.param.y;
  float wa, wb;
  ArcSines<kInside>((1 - e) * theta, e * theta, wa, wb);
  wa *= overSin;
  wb *= overSin;
  return Quat(a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb);
}

inline Quat TweenEngine::TurnAt(const Record& rec, float e) {
  const float how = rec.param.z;
  // The common case first: along the arc. e * (1 - e) is 0 exactly when e is 0 or 1 (neither
  // factor can be small while the other is), one compare for two.
  if (std::abs(how) == 2.f && e * (1 - e) != 0.f) return ArcAt<false>(rec, e);
  if (e == 1.f) return ToQuat(rec.to);
  const Quat a = ToQuat(rec.from);
  if (e == 0.f || how == 0) return a;
  const Quat b = how < 0 ? -ToQuat(rec.to) : ToQuat(rec.to);
  return glm::normalize(Quat(a.w * (1 - e) + b.w * e, a.x * (1 - e) + b.x * e,
                             a.y * (1 - e) + b.y * e, a.z * (1 - e) + b.z * e));
}

// Out of line: the turn is too long to copy into every case of the pass.
void TweenEngine::Turn(const Record& rec, Node* node, float e, bool local) {
  const Quat q = TurnAt(rec, e);
  if (local)
    node->SetLocalRotation(q);
  else
    node->SetRotation(q);
}

void TweenEngine::LocalArc(const Record& rec, Node* node, float e) {
  // An eased progress of exactly 0 or 1 (a curve rounding onto an end) writes the end itself.
  if (e * (1 - e) == 0.f) [[unlikely]]
    return Turn(rec, node, e, true);
  node->SetLocalRotation(ArcAt<true>(rec, e));
}

// ---- the per-tween update

// The kinds the game plays by the thousand are written inline in the pass; the rest out of line,
// so the pass keeps a small frame.
template <TweenEngine::Kind K>
inline bool TweenEngine::WriteAs(size_t index, Record& rec, Node* node, float e) {
  // Setters are game code: nothing may touch `rec` after them, and they may kill the tween.
  if constexpr (K == Kind::Float) {
    floats_[rec.aux].set(Lerp(rec.from.x, rec.to.x, e));
    return !(records_[index].flags & kDead);
  } else if constexpr (K == Kind::Vec3Value) {
    vec3s_[rec.aux].set(Lerp3(rec.from, rec.to, e));
    return !(records_[index].flags & kDead);
  } else if constexpr (K == Kind::Move) {
    node->SetPosition(Lerp3(rec.from, rec.to, e));
  } else if constexpr (K == Kind::LocalMove) {
    node->SetLocalPosition(Lerp3(rec.from, rec.to, e));
  } else if constexpr (K == Kind::Rotate || K == Kind::LookAt) {
    // Most turns hold the rotation the node already has: no arc to work out.
    if (rec.param.z == 0)
      node->SetRotation(ToQuat(e == 1.f ? rec.to : rec.from));
    else
      Turn(rec, node, e, false);
  } else if constexpr (K == Kind::LocalRotate) {
    // Played through WriteHot only (PlayHot has a case for each way of turning).
    if (rec.param.z == 0)
      node->SetLocalRotation(ToQuat(e == 1.f ? rec.to : rec.from));
    else
      Turn(rec, node, e, true);
  } else if constexpr (K == Kind::Scale) {
    node->SetLocalScale(Lerp3(rec.from, rec.to, e));
  } else if constexpr (K == Kind::Jump || K == Kind::LocalJump) {
    Vec3 p = Lerp3(rec.from, rec.to, e);
    // Each hop rises out-quad and falls in-quad; together that is the parabola 4·h·s·(1 − s)
    // over the hop's own progress s.
    const float hops = Clamp01(e) * rec.param.y;
    const float s = hops - FloorOfPositive(hops);
    p.y += 4 * rec.param.x * s * (1 - s);
    if constexpr (K == Kind::Jump)
      node->SetPosition(p);
    else
      node->SetLocalPosition(p);
  }
  return true;
}

inline bool TweenEngine::WriteHot(size_t index, Record& rec, Node* node, float e) {
  switch (rec.kind) {
    case Kind::Float:
      return WriteAs<Kind::Float>(index, rec, node, e);
    case Kind::Vec3Value:
      return WriteAs<Kind::Vec3Value>(index, rec, node, e);
    case Kind::Move:
      return WriteAs<Kind::Move>(index, rec, node, e);
    case Kind::LocalMove:
      return WriteAs<Kind::LocalMove>(index, rec, node, e);
    case Kind::Rotate:
      return WriteAs<Kind::Rotate>(index, rec, node, e);
    case Kind::LocalRotate:
      return WriteAs<Kind::LocalRotate>(index, rec, node, e);
    case Kind::LookAt:
      return WriteAs<Kind::LookAt>(index, rec, node, e);
    case Kind::Scale:
      return WriteAs<Kind::Scale>(index, rec, node, e);
    case Kind::Jump:
      return WriteAs<Kind::Jump>(index, rec, node, e);
    case Kind::LocalJump:
      return WriteAs<Kind::LocalJump>(index, rec, node, e);
    default:  // a timer writes nothing
      return true;
  }
}

// One jump for kind and ease together: every pair of a hot kind and a curve is its own case.
#define SY_TWEEN_CASE(K, E)       \
  case HotCase(Kind::K, Ease::E): \
    return WriteAs<Kind::K>(index, rec, node, EvaluateInside(Ease::E, t));
// A timer writes nothing, so its curve is not worked out.
// A local turn along its arc (the ends far enough apart), or holding the rotation it has.
#define SY_TWEEN_ARC(K, E)                                        \
  case HotCase(Kind::LocalRotate, Ease::E):                       \
    LocalArc(rec, node, EvaluateInside(Ease::E, t));              \
    return true;                                                  \
  case kLocalHoldCases + static_cast<int>(Ease::E): {             \
    const float e = EvaluateInside(Ease::E, t);                   \
    node->SetLocalRotation(ToQuat(e == 1.f ? rec.to : rec.from)); \
    return true;                                                  \
  }
#define SY_TWEEN_EASES(CASE, K) \
  CASE(K, Linear)               \
  CASE(K, InSine)               \
  CASE(K, OutSine)              \
  CASE(K, InOutSine)            \
  CASE(K, InQuad)               \
  CASE(K, OutQuad)              \
  CASE(K, InOutQuad)            \
  CASE(K, InCubic)              \
  CASE(K, OutCubic)             \
  CASE(K, InOutCubic)           \
  CASE(K, InQuart)              \
  CASE(K, OutQuart)             \
  CASE(K, InOutQuart)           \
  CASE(K, InExpo)               \
  CASE(K, OutExpo)              \
  CASE(K, InOutExpo)            \
  CASE(K, InBack)               \
  CASE(K, OutBack)              \
  CASE(K, InOutBack)            \
  CASE(K, InBounce)             \
  CASE(K, OutBounce)            \
  CASE(K, InOutBounce)

inline bool TweenEngine::PlayHot(size_t index, Record& rec, Node* node, float t) {
  static_assert(static_cast<int>(Ease::InOutBounce) + 1 == kEaseCount);
  switch (rec.hotCase) {
    SY_TWEEN_EASES(SY_TWEEN_CASE, Float)
    SY_TWEEN_EASES(SY_TWEEN_CASE, Vec3Value)
    SY_TWEEN_EASES(SY_TWEEN_CASE, Move)
    SY_TWEEN_EASES(SY_TWEEN_CASE, LocalMove)
    SY_TWEEN_EASES(SY_TWEEN_CASE, Rotate)
    SY_TWEEN_EASES(SY_TWEEN_ARC, LocalRotate)
    SY_TWEEN_EASES(SY_TWEEN_CASE, LookAt)
    SY_TWEEN_EASES(SY_TWEEN_CASE, Scale)
    SY_TWEEN_EASES(SY_TWEEN_CASE, Jump)
    SY_TWEEN_EASES(SY_TWEEN_CASE, LocalJump)
    case kLocalHeldCase:
      node->SetLocalRotation(ToQuat(rec.from));
      return true;
    case kRestCase:  // node writes only: nothing can kill the tween meanwhile
      WriteRest(rec, node, EvaluateInside(rec.ease, t));
      return true;
    default:  // Relane leaves every other pair to the general way
      __builtin_unreachable();
  }
}
#undef SY_TWEEN_EASES
#undef SY_TWEEN_ARC
#undef SY_TWEEN_CASE

inline void TweenEngine::Write(size_t index, Record& rec, Node* node, float t) {
  const float e = Evaluate(rec.ease, t);
  if (rec.kind <= kLastHot)
    WriteHot(index, rec, node, e);
  else if (rec.kind != Kind::Sequence)
    WriteRest(rec, node, e);
}

void TweenEngine::WriteRest(Record& rec, Node* node, float e) {
  switch (rec.kind) {
    case Kind::MoveAxis: {
      Vec3 p = node->position();
      p[rec.aux] = Lerp(rec.from[rec.aux], rec.to[rec.aux], e);
      node->SetPosition(p);
      break;
    }
    case Kind::LocalMoveAxis: {
      Vec3 p = node->localPosition();
      p[rec.aux] = Lerp(rec.from[rec.aux], rec.to[rec.aux], e);
      node->SetLocalPosition(p);
      break;
    }
    case Kind::RotateEuler:
      node->SetRotation(EulerToQuat(Lerp(Vec3(rec.from), Vec3(rec.to), e)));
      break;
    case Kind::LocalRotateEuler:
      node->SetLocalRotation(EulerToQuat(Lerp(Vec3(rec.from), Vec3(rec.to), e)));
      break;
    case Kind::PunchScale:
      node->SetLocalScale(Vec3(rec.from) +
                          Vec3(rec.to) * PunchOffset(Clamp01(e), rec.param.x, rec.param.y));
      break;
    case Kind::PunchPosition:
      node->SetLocalPosition(Vec3(rec.from) +
                             Vec3(rec.to) * PunchOffset(Clamp01(e), rec.param.x, rec.param.y));
      break;
    case Kind::PunchRotation: {
      const float k = PunchOffset(Clamp01(e), rec.param.x, rec.param.y);
      node->SetLocalRotation(k == 0 ? ToQuat(rec.from)
                                    : ToQuat(rec.from) * EulerToQuat(Vec3(rec.to) * k));
      break;
    }
    case Kind::Path:
    case Kind::LocalPath: {
      PathData& path = paths_[rec.aux];
      const size_t n = path.points.size();
      const float total = path.distance[n - 1];
      Vec3 p = path.points[n - 1];
      if (total > 0 && e < 1) {
        const float d = Clamp01(e) * total;
        // The first point past d (n for none), found from the last write's segment: a path is
        // mostly walked forward a little each frame.
        size_t seg = std::min(path.segment, n);
        while (seg > 1 && path.distance[seg - 1] > d) --seg;
        while (seg < n && path.distance[seg] <= d) ++seg;
        path.segment = seg;
        seg = std::min(seg, n - 1);
        const float len = path.distance[seg] - path.distance[seg - 1];
        const float u = len > 0 ? (d - path.distance[seg - 1]) / len : 1;
        p = Lerp(path.points[seg - 1], path.points[seg], u);
      }
      if (rec.kind == Kind::Path)
        node->SetPosition(p);
      else
        node->SetLocalPosition(p);
      break;
    }
    case Kind::LocalRotate:  // ends nearly equal: the straight line, normalized
      Turn(rec, node, e, true);
      break;
    case Kind::ColorValue:  // game code: nothing may touch `rec` after it
      colors_[rec.aux].set(ToColor(Lerp(rec.from, rec.to, e)));
      break;
    default:
      break;
  }
}

bool TweenEngine::PlayTo(size_t index, float elapsed) {
  Record& rec = records_[index];
  clocks_.elapsed[index] = elapsed;
  if (elapsed < 0) return true;  // still in its delay
  Node* const node = rec.target;
  if ((rec.flags & kHasTarget) && !node) {
    Finish(index, false);
    return false;
  }
  if (rec.kind == Kind::Sequence) return PlaySequence(index);

  const float duration = clocks_.duration[index];
  float t;
  bool done;
  if (duration <= 0) {
    t = 1;
    done = true;
  } else if (rec.loops == 1) {
    t = elapsed / duration;
    done = t >= 1;
    if (done) t = 1;
  } else {
    const float cycles = elapsed / duration;
    float whole = std::floor(cycles);
    t = cycles - whole;
    done = rec.loops > 0 && whole >= static_cast<float>(rec.loops);
    if (done) {
      whole = static_cast<float>(rec.loops - 1);
      t = 1;
    }
    if ((rec.flags & kYoyo) && (static_cast<int64_t>(whole) & 1)) t = 1 - t;
  }
  Write(index, rec, node, t);
  if (done) {
    Finish(index, true);
    return false;
  }
  return !(records_[index].flags & kDead);  // a setter may have killed it
}

bool TweenEngine::PlaySequence(size_t index) {
  const uint32_t seqSlot = records_[index].slot;
  const uint32_t seqSerial = slots_[seqSlot].serial;
  const uint32_t pool = records_[index].aux;
  const float now = clocks_.elapsed[index];
  auto alive = [&] { return slots_[seqSlot].serial == seqSerial; };
  // Callbacks may add steps or sequences: index afresh after each of them.
  for (size_t k = sequences_[pool].firstOpen; k < sequences_[pool].steps.size(); ++k) {
    const SequenceStep step = sequences_[pool].steps[k];
    if (step.state == 2) continue;
    if (now < step.start) break;
    if (step.tweenSerial == 0) {
      sequences_[pool].steps[k].state = 2;
      std::function<void()> callback = std::move(sequences_[pool].callbacks[step.callback]);
      if (callback) callback();
      if (!alive()) return false;
      continue;
    }
    const size_t ti = Find({this, step.tweenSlot, step.tweenSerial});
    if (ti == kNone || records_[ti].owner != seqSlot + 1) {  // killed on its own
      sequences_[pool].steps[k].state = 2;
      continue;
    }
    if (step.state == 0 && now < step.start + step.delay) continue;
    Node* const node = records_[ti].target;
    if ((records_[ti].flags & kHasTarget) && !node) {
      // The chain's actor is gone: the whole chain stops, silently.
      Finish(index, false);
      return false;
    }
    if (step.state == 0) {
      sequences_[pool].steps[k].state = 1;
      Capture(ti, node);  // may run a getter
      if (!alive()) return false;
      if (records_[ti].flags & kDead) {
        sequences_[pool].steps[k].state = 2;
        continue;
      }
    }
    const bool running = PlayTo(ti, now - step.start - step.delay);
    if (!alive()) return false;
    if (!running) sequences_[pool].steps[k].state = 2;
  }
  SequenceData& data = sequences_[pool];
  while (data.firstOpen < data.steps.size() && data.steps[data.firstOpen].state == 2)
    ++data.firstOpen;
  if (now >= clocks_.duration[index]) {
    Finish(index, true);
    return false;
  }
  return true;
}

void TweenEngine::CompleteNow(size_t index) {
  Record& rec = records_[index];
  Node* const node = rec.target;
  if ((rec.flags & kHasTarget) && !node) {
    Finish(index, false);
    return;
  }
  if (rec.kind == Kind::Sequence) {
    clocks_.elapsed[index] = std::max(clocks_.elapsed[index], clocks_.duration[index]);
    ClockChanged(index);
    PlaySequence(index);
    return;
  }
  if (!(rec.flags & kCaptured)) Capture(index, node);  // a sequence step not begun yet
  Record& r = records_[index];
  const bool endsAtStart = r.loops > 0 && (r.flags & kYoyo) && r.loops % 2 == 0;
  Write(index, r, node, endsAtStart ? 0.f : 1.f);
  Finish(index, true);
}

void TweenEngine::Finish(size_t index, bool runCallback) {
  Record& rec = records_[index];
  if (rec.flags & kDead) return;
  rec.flags |= kDead;
  // Dead: the general way, where the pass squeezes it out (what Relane would pick, directly).
  if (clocks_.lane[index] != kGeneral) {
    clocks_.lane[index] = kGeneral;
    ClockChanged(index);
  }
  const uint32_t slot = rec.slot;
  const Kind kind = rec.kind;
  const uint32_t aux = rec.aux;
  slots_[slot].serial = 0;
  freeSlots_.push_back(slot);
  // Moved out first: the callback may create a tween that takes this slot.
  std::function<void()> callback = std::move(onComplete_[slot]);
  onComplete_[slot] = nullptr;
  if (kind == Kind::Sequence) {
    --liveSequences_;
    for (const SequenceStep& step : sequences_[aux].steps) {
      if (step.tweenSerial == 0) continue;
      const size_t ti = Find({this, step.tweenSlot, step.tweenSerial});
      if (ti != kNone && records_[ti].owner == slot + 1) Finish(ti, false);
    }
  } else {
    --liveTweens_;
  }
  if (runCallback && callback) callback();
}

void TweenEngine::ReleaseAux(const Record& rec) {
  switch (rec.kind) {
    case Kind::Path:
    case Kind::LocalPath:
      paths_.Release(rec.aux);  // the vectors keep their capacity for the next path
      break;
    case Kind::LookAt:
      lookPoints_.Release(rec.aux);
      break;
    case Kind::Float:
      floats_[rec.aux] = {};
      floats_.Release(rec.aux);
      break;
    case Kind::Vec3Value:
      vec3s_[rec.aux] = {};
      vec3s_.Release(rec.aux);
      break;
    case Kind::ColorValue:
      colors_[rec.aux] = {};
      colors_.Release(rec.aux);
      break;
    case Kind::Sequence: {
      SequenceData& data = sequences_[rec.aux];
      data.steps.clear();
      data.callbacks.clear();
      data.firstOpen = 0;
      data.lastStart = 0;
      sequences_.Release(rec.aux);
      break;
    }
    default:
      break;
  }
}

// Plain arithmetic on the clocks, four records at a time; nothing here runs game code.
// A general record's sums are worked out too and never read, so every record takes the scaled
// step but those of the unscaled lane.
void TweenEngine::WorkAhead(Ahead& ahead, size_t base, size_t from, size_t to, float scaledDt,
                            float unscaledDt) const {
  using Int4 = int32_t __attribute__((vector_size(16)));
  const float* elapsed = clocks_.elapsed.data();
  const float* duration = clocks_.duration.data();
  const int32_t* lane = clocks_.lane.data();
  const Float4 scaled = Float4{} + scaledDt, unscaled = Float4{} + unscaledDt;
  const Float4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
  static_assert(kHotUnscaled == 2);
  // `from` is a multiple of four and the arrays run to one past `to`: the last four may reach
  // into padding or records made since (worked out, never read).
  for (size_t i = from; i < to; i += 4) {
    Float4 e, d;
    Int4 l;
    __builtin_memcpy(&e, elapsed + i, sizeof e);
    __builtin_memcpy(&d, duration + i, sizeof d);
    __builtin_memcpy(&l, lane + i, sizeof l);
    // All ones where the lane is unscaled (its bit moved to the sign, spread over the lane); the
    // step picked bit for bit.
    const Int4 useUnscaled = (l << 30) >> 31;
    e += (Float4)(((Int4)unscaled & useUnscaled) | ((Int4)scaled & ~useUnscaled));
    const Float4 t = e / d;
    const Int4 hot = l & ((e > zero) & (t < one));  // a general lane is 0 already
    __builtin_memcpy(ahead.elapsed + (i - base), &e, sizeof e);
    __builtin_memcpy(ahead.t + (i - base), &t, sizeof t);
    __builtin_memcpy(ahead.hot + (i - base), &hot, sizeof hot);
  }
}

// The same sums for one record.
void TweenEngine::WorkAheadOne(Ahead& ahead, size_t base, size_t i, float scaledDt,
                               float unscaledDt) const {
  const int32_t l = clocks_.lane[i];
  const float e = clocks_.elapsed[i] + ((l & kHotUnscaled) ? unscaledDt : scaledDt);
  const float t = e / clocks_.duration[i];
  ahead.elapsed[i - base] = e;
  ahead.t[i - base] = t;
  ahead.hot[i - base] = (e > 0 && t < 1) ? l : kGeneral;
}

void TweenEngine::ClockChanged(size_t index) {
  if (ahead_ && index >= aheadBase_ && index < aheadEnd_)
    WorkAheadOne(*ahead_, aheadBase_, index, aheadScaled_, aheadUnscaled_);
}

void TweenEngine::Advance(float scaledDt, float unscaledDt) {
  static_assert(sizeof(Record) <= 72);  // the pass walks every record: keep them small
  SY_ASSERT(!inPass_, "TweenEngine::Advance called from inside a tween pass");
  inPass_ = true;
  // Records are squeezed down in place: survivors keep their creation order.
  // Tweens created during the pass are appended past `n` and wait for the next one.
  const size_t n = records_.size();
  // Survivors wait in place, a run of them at a time, and move down only when a record before
  // them goes: most passes lose nothing, and a run moves in one copy rather than record by record.
  // Until it moves, a waiting record's slot still names where it is.
  size_t w = 0;    // records before w are in their final place
  size_t run = 0;  // survivors [run, r) wait to move down to w
  const auto moveRun = [&](size_t to) {
    const size_t count = to - run;
    if (w != run && count != 0) {
      std::copy(records_.begin() + static_cast<ptrdiff_t>(run),
                records_.begin() + static_cast<ptrdiff_t>(to),
                records_.begin() + static_cast<ptrdiff_t>(w));
      clocks_.Move(run, count, w);
      for (size_t i = w; i < w + count; ++i)
        slots_[records_[i].slot].index = static_cast<uint32_t>(i);
    }
    w += count;
  };
  // Record r is gone: its side-table entries are released, the run before it moves down.
  const auto drop = [&](size_t r) {
    moveRun(r);
    ReleaseAux(records_[r]);
    run = r + 1;
  };
  // The clocks of a block of records are advanced ahead of its writes, into scratch: a record's
  // own clock moves on only when its turn comes. The writes run game code (setters, callbacks) in
  // creation order, which may pause, kill or re-time a later record: ClockChanged works that one
  // out again.
  Ahead ahead;
  ahead_ = &ahead;
  // Gone with the pass, also when game code throws out of it.
  struct AheadScope {
    TweenEngine& engine;
    ~AheadScope() { engine.ahead_ = nullptr; }
  } aheadScope{*this};
  aheadScaled_ = scaledDt;
  aheadUnscaled_ = unscaledDt;
  for (size_t base = 0; base < n; base += kAhead) {
    const size_t end = std::min(n, base + kAhead);
    WorkAhead(ahead, base, base, end, scaledDt, unscaledDt);
    aheadBase_ = base;
    aheadEnd_ = end;
    for (size_t r = base; r < end; ++r) {
      const size_t k = r - base;
      bool gone;
      // A hot kind inside its single loop: the common case, played here. The rest (a tween still
      // waiting out its delay, the first and last moments, completion, the other kinds) goes the
      // general way.
      // A hot record's node is live (one that is gone takes the general way, where it drops).
      const int32_t hot = ahead.hot[k];
      if (hot & kTimer) {  // a timer inside its loop: nothing to write
        clocks_.elapsed[r] = ahead.elapsed[k];
        continue;
      }
      if (hot) {
        clocks_.elapsed[r] = ahead.elapsed[k];
        Record& rec = records_[r];
        gone = !PlayHot(r, rec, rec.target, ahead.t[k]);
      } else {
        const uint8_t flags = records_[r].flags;
        gone = (flags & kDead) != 0;
        if (!gone && !(flags & (kOwned | kPaused)))
          gone = !PlayTo(r, clocks_.elapsed[r] + ((flags & kUnscaled) ? unscaledDt : scaledDt));
      }
      if (gone) [[unlikely]]
        drop(r);
    }
  }
  for (size_t r = n; r < records_.size(); ++r)
    if (records_[r].flags & kDead) drop(r);
  moveRun(records_.size());
  records_.resize(w);
  clocks_.Resize(w);
  inPass_ = false;
}

// ---------------------------------------------------------------- creation

Tween TweenEngine::Move(Node* node, Vec3 worldEnd, float duration) {
  return MakeNodeTween(Kind::Move, node, Vec4(worldEnd, 0), duration);
}

Tween TweenEngine::LocalMove(Node* node, Vec3 localEnd, float duration) {
  return MakeNodeTween(Kind::LocalMove, node, Vec4(localEnd, 0), duration);
}

Tween TweenEngine::MoveAxis(Node* node, int axis, float end, float duration, bool local) {
  if (!node) return {};
  const size_t i = NewRecord(local ? Kind::LocalMoveAxis : Kind::MoveAxis, node, duration);
  records_[i].aux = static_cast<uint32_t>(axis);
  records_[i].to[axis] = end;
  Capture(i, node);
  return Tween(IdOf(i));
}

Tween TweenEngine::MakeNodeTween(Kind kind, Node* node, Vec4 end, float duration) {
  if (!node) return {};
  const size_t i = NewRecord(kind, node, duration);
  records_[i].to = end;
  Capture(i, node);
  return Tween(IdOf(i));
}

Tween TweenEngine::Rotate(Node* node, Vec3 worldEndDegrees, float duration, RotateMode mode) {
  return mode == RotateMode::Literal
             ? MakeNodeTween(Kind::RotateEuler, node, Vec4(worldEndDegrees, 0), duration)
             : MakeNodeTween(Kind::Rotate, node, ToVec4(EulerToQuat(worldEndDegrees)), duration);
}
Tween TweenEngine::Rotate(Node* node, Quat worldEnd, float duration) {
  return MakeNodeTween(Kind::Rotate, node, ToVec4(glm::normalize(worldEnd)), duration);
}
Tween TweenEngine::LocalRotate(Node* node, Vec3 localEndDegrees, float duration, RotateMode mode) {
  return mode == RotateMode::Literal
             ? MakeNodeTween(Kind::LocalRotateEuler, node, Vec4(localEndDegrees, 0), duration)
             : MakeNodeTween(Kind::LocalRotate, node, ToVec4(EulerToQuat(localEndDegrees)),
                             duration);
}
Tween TweenEngine::LocalRotate(Node* node, Quat localEnd, float duration) {
  return MakeNodeTween(Kind::LocalRotate, node, ToVec4(glm::normalize(localEnd)), duration);
}

Tween TweenEngine::LookAt(Node* node, Vec3 worldPoint, float duration) {
  if (!node) return {};
  const uint32_t point = lookPoints_.Acquire();
  lookPoints_[point] = worldPoint;
  const size_t i = NewRecord(Kind::LookAt, node, duration);
  records_[i].aux = point;
  Capture(i, node);
  return Tween(IdOf(i));
}

Tween TweenEngine::Scale(Node* node, Vec3 localEnd, float duration) {
  return MakeNodeTween(Kind::Scale, node, Vec4(localEnd, 0), duration);
}

Tween TweenEngine::Punch(Kind kind, Node* node, Vec3 punch, float duration, int vibrato,
                         float elasticity) {
  if (!node) return {};
  const size_t i = NewRecord(kind, node, duration);
  Record& rec = records_[i];
  rec.to = Vec4(punch, 0);
  // At least a swing out and one back, however short the punch.
  rec.param = Vec3(std::max(2.f, std::round(static_cast<float>(vibrato) * clocks_.duration[i])),
                   std::clamp(elasticity, 0.f, 1.f), 0);
  Capture(i, node);
  return Tween(IdOf(i));
}
Tween TweenEngine::PunchScale(Node* node, Vec3 punch, float duration, int vibrato,
                              float elasticity) {
  return Punch(Kind::PunchScale, node, punch, duration, vibrato, elasticity);
}
Tween TweenEngine::PunchPosition(Node* node, Vec3 punch, float duration, int vibrato,
                                 float elasticity) {
  return Punch(Kind::PunchPosition, node, punch, duration, vibrato, elasticity);
}
Tween TweenEngine::PunchRotation(Node* node, Vec3 punchDegrees, float duration, int vibrato,
                                 float elasticity) {
  return Punch(Kind::PunchRotation, node, punchDegrees, duration, vibrato, elasticity);
}

Tween TweenEngine::MakeJump(Kind kind, Node* node, Vec3 end, float height, int numJumps,
                            float duration) {
  if (!node) return {};
  const size_t i = NewRecord(kind, node, duration);
  records_[i].to = Vec4(end, 0);
  records_[i].param = Vec3(height, static_cast<float>(std::max(numJumps, 1)), 0);
  Capture(i, node);
  return Tween(IdOf(i));
}
Tween TweenEngine::Jump(Node* node, Vec3 worldEnd, float height, int numJumps, float duration) {
  return MakeJump(Kind::Jump, node, worldEnd, height, numJumps, duration);
}
Tween TweenEngine::LocalJump(Node* node, Vec3 localEnd, float height, int numJumps,
                             float duration) {
  return MakeJump(Kind::LocalJump, node, localEnd, height, numJumps, duration);
}

Tween TweenEngine::MakePath(Kind kind, Node* node, std::span<const Vec3> points, float duration) {
  if (!node) return {};
  const uint32_t pool = paths_.Acquire();
  PathData& path = paths_[pool];
  path.points.assign(1, Vec3(0));
  path.points.insert(path.points.end(), points.begin(), points.end());
  path.distance.assign(path.points.size(), 0);
  const size_t i = NewRecord(kind, node, duration);
  records_[i].aux = pool;
  Capture(i, node);
  return Tween(IdOf(i));
}
Tween TweenEngine::Path(Node* node, std::span<const Vec3> worldPoints, float duration,
                        int /*resolution*/) {
  return MakePath(Kind::Path, node, worldPoints, duration);
}
Tween TweenEngine::LocalPath(Node* node, std::span<const Vec3> localPoints, float duration,
                             int /*resolution*/) {
  return MakePath(Kind::LocalPath, node, localPoints, duration);
}

template <class T>
Tween TweenEngine::MakeValue(Kind kind, Pool<ValueAccess<T>>& pool, Vec4 start, Vec4 end,
                             float duration, std::function<void(T)> set, std::function<T()> get) {
  if (!set) return Delay(duration);
  const uint32_t entry = pool.Acquire();
  pool[entry] = {std::move(set), std::move(get)};
  const size_t i = NewRecord(kind, nullptr, duration);
  records_[i].aux = entry;
  records_[i].from = start;
  records_[i].to = end;
  Capture(i, nullptr);
  return Tween(IdOf(i));
}

Tween TweenEngine::To(float start, std::function<void(float)> setter, float end, float duration) {
  return MakeValue<float>(Kind::Float, floats_, Vec4(start, 0, 0, 0), Vec4(end, 0, 0, 0), duration,
                          std::move(setter), nullptr);
}
Tween TweenEngine::To(std::function<float()> getter, std::function<void(float)> setter, float end,
                      float duration) {
  return MakeValue<float>(Kind::Float, floats_, Vec4(0), Vec4(end, 0, 0, 0), duration,
                          std::move(setter), std::move(getter));
}
Tween TweenEngine::To(Vec3 start, std::function<void(Vec3)> setter, Vec3 end, float duration) {
  return MakeValue<Vec3>(Kind::Vec3Value, vec3s_, Vec4(start, 0), Vec4(end, 0), duration,
                         std::move(setter), nullptr);
}
Tween TweenEngine::To(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 end,
                      float duration) {
  return MakeValue<Vec3>(Kind::Vec3Value, vec3s_, Vec4(0), Vec4(end, 0), duration,
                         std::move(setter), std::move(getter));
}
Tween TweenEngine::To(Color start, std::function<void(Color)> setter, Color end, float duration) {
  return MakeValue<Color>(Kind::ColorValue, colors_, ToVec4(start), ToVec4(end), duration,
                          std::move(setter), nullptr);
}
Tween TweenEngine::To(std::function<Color()> getter, std::function<void(Color)> setter, Color end,
                      float duration) {
  return MakeValue<Color>(Kind::ColorValue, colors_, Vec4(0), ToVec4(end), duration,
                          std::move(setter), std::move(getter));
}

Tween TweenEngine::Delay(float duration) {
  const size_t i = NewRecord(Kind::Delay, nullptr, duration);
  records_[i].flags |= kCaptured;
  return Tween(IdOf(i));
}

// ---------------------------------------------------------------- sequences

Sequence TweenEngine::NewSequence() {
  const uint32_t pool = sequences_.Acquire();
  const size_t i = NewRecord(Kind::Sequence, nullptr, 0);
  records_[i].aux = pool;
  records_[i].flags |= kCaptured;
  return Sequence(IdOf(i));
}

void TweenEngine::AddStep(const Id& seq, StepAt at, float time, const Tween& tween) {
  const size_t si = Find(seq);
  const size_t ti = Find(tween.id_);
  if (si == kNone || ti == kNone || records_[si].kind != Kind::Sequence) return;
  Record& t = records_[ti];
  SY_ASSERT(t.kind != Kind::Sequence, "a sequence cannot be a step of another sequence");
  SY_ASSERT(t.owner == 0, "the tween is a step of a sequence already");
  if (t.kind == Kind::Sequence || t.owner != 0) return;
  // Its start values are read again when its step begins.
  if ((t.flags & kCaptured) && (t.flags & kRelative)) ApplyRelative(t, false);
  t.flags = static_cast<uint8_t>((t.flags | kOwned) & ~kCaptured);
  t.owner = records_[si].slot + 1;
  if (t.loops < 0) t.loops = 1;
  Relane(ti);

  Record& s = records_[si];
  SequenceData& data = sequences_[s.aux];
  float& length = clocks_.duration[si];
  SequenceStep step;
  step.start = at == StepAt::End ? length : (at == StepAt::Join ? data.lastStart : time);
  step.delay = std::max(-clocks_.elapsed[ti], 0.f);
  step.length = step.delay + clocks_.duration[ti] * static_cast<float>(t.loops);
  step.tweenSlot = t.slot;
  step.tweenSerial = slots_[t.slot].serial;
  clocks_.elapsed[ti] = 0;
  ClockChanged(ti);
  data.lastStart = step.start;
  const auto pos =
      std::upper_bound(data.steps.begin(), data.steps.end(), step.start,
                       [](float start, const SequenceStep& other) { return start < other.start; });
  data.steps.insert(pos, step);
  length = std::max(length, step.start + step.length);
  ClockChanged(si);
}

void TweenEngine::AddCallbackStep(const Id& seq, bool atEnd, float time,
                                  std::function<void()> callback) {
  const size_t si = Find(seq);
  if (si == kNone || records_[si].kind != Kind::Sequence) return;
  Record& s = records_[si];
  SequenceData& data = sequences_[s.aux];
  float& length = clocks_.duration[si];
  SequenceStep step;
  step.start = atEnd ? length : time;
  step.callback = static_cast<uint32_t>(data.callbacks.size());
  data.callbacks.push_back(std::move(callback));
  const auto pos =
      std::upper_bound(data.steps.begin(), data.steps.end(), step.start,
                       [](float start, const SequenceStep& other) { return start < other.start; });
  data.steps.insert(pos, step);
  length = std::max(length, step.start);
  ClockChanged(si);
}

// ---------------------------------------------------------------- queries

void TweenEngine::IndexTarget(size_t index) {
  Node* const target = records_[index].target;
  const uint32_t slot = target->handle().slot;
  if (slot >= byTarget_.size()) byTarget_.resize(slot + 1);
  std::vector<Id>& list = byTarget_[slot];
  // Prune at each doubling: a node tweened again and again keeps a short list.
  if (list.size() >= 8 && (list.size() & (list.size() - 1)) == 0)
    std::erase_if(list, [&](const Id& id) { return !TargetsStill(id, target); });
  list.push_back(IdOf(index));
}

bool TweenEngine::TargetsStill(const Id& id, const Node* target) const {
  const size_t i = Find(id);
  if (i == kNone) return false;
  const Record& r = records_[i];
  return !(r.flags & kDead) && (r.flags & kHasTarget) && r.target == target;
}

int TweenEngine::KillAll(Node* target, bool complete) {
  if (!target) return 0;
  const uint32_t slot = target->handle().slot;
  if (slot >= byTarget_.size()) return 0;
  std::vector<std::pair<size_t, Id>> victims;
  victims.swap(killed_);
  victims.clear();
  for (const Id& id : byTarget_[slot]) {
    if (!TargetsStill(id, target)) continue;
    const size_t i = Find(id);
    const Record& r = records_[i];
    if (r.owner)
      victims.emplace_back(i, Id{this, r.owner - 1, slots_[r.owner - 1].serial});
    else
      victims.emplace_back(i, id);
  }
  // In creation order, as the tweens themselves run (SetTarget may index an older tween late).
  std::sort(victims.begin(), victims.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // The list stays in place while completions run: one may destroy the node, and NodeGone must
  // still find the victims not killed yet; another may give the node new tweens.
  int killed = 0;
  for (const auto& [at, id] : victims) {
    const size_t i = Find(id);
    if (i == kNone) continue;
    ++killed;
    if (complete)
      CompleteNow(i);
    else
      Finish(i, false);
  }
  victims.clear();
  if (victims.capacity() > killed_.capacity()) victims.swap(killed_);
  // Completions may have given the slot to another node by now: keep what targets its node.
  std::erase_if(byTarget_[slot], [&](const Id& id) {
    const size_t i = Find(id);
    if (i == kNone) return true;
    const Record& r = records_[i];
    return (r.flags & kDead) || !r.target || r.target->handle().slot != slot;
  });
  return killed;
}

}  // namespace sy
