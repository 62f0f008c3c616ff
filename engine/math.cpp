/*
 * Converts between Euler angles, quaternions and directions, limits turns, and reads hex colours.
 * QuatToEuler takes apart the rotation order that EulerToQuat builds, so the two must change
 * together.
 */
#include "engine/math.h"

#include <algorithm>
#include <cmath>

namespace sy {

namespace {
float Wrap360(float deg) {
  float d = std::fmod(deg, 360.f);
  if (d < 0) d += 360.f;
  // In float, -1e-6 plus 360 rounds to 360 itself, so values this near the top become 0.
  if (d >= 360.f - 1e-4f) d = 0;
  return d;
}
}  // namespace

Quat EulerToQuat(Vec3 degrees) {
  const Vec3 r = glm::radians(degrees);
  const Quat qx = glm::angleAxis(r.x, kRight);
  const Quat qy = glm::angleAxis(r.y, kUp);
  const Quat qz = glm::angleAxis(r.z, kForward);
  return qy * qx * qz;
}

Vec3 QuatToEuler(const Quat& q) {
  // R = Ry * Rx * Rz; m(row, col) with glm's column-major storage m[col][row].
  const Mat3 m = glm::mat3_cast(glm::normalize(q));
  const float m12 = m[2][1];
  const float sx = std::clamp(-m12, -1.f, 1.f);
  float x = std::asin(sx), y, z;
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // With x at 90 degrees either way, y and z turn about the same axis, so z is set to 0 and y
    // takes the whole turn.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

Quat LookRotation(Vec3 forward, Vec3 up) {
  const float len = glm::length(forward);
  if (len < 1e-6f) return Quat(1, 0, 0, 0);
  const Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) {
    // Looking straight along the up hint: pick any perpendicular right axis.
    r = glm::cross(std::abs(f.x) < 0.9f ? kRight : kForward, f);
    r = glm::cross(f, r);
  }
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  return glm::normalize(glm::quat_cast(Mat3(r, u, f)));
}

float AngleBetween(const Quat& a, const Quat& b) {
  // q and -q are the same rotation, hence the abs; rounding may push the dot past 1, where acos
  // gives NaN.
  const float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.f);
  return glm::degrees(2.f * std::acos(d));
}

Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
  const float angle = AngleBetween(from, to);
  if (angle <= maxDegrees || angle < 1e-5f) return to;
  // With 90 degrees to go and 30 allowed, this goes a third of the way.
  return glm::slerp(from, to, maxDegrees / angle);
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<Color> ParseHexColor(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  float channels[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Two digits make one channel: "80" is 8 * 16 + 0 = 128, about 0.502. Six digits leave alpha
    // at 1.
    channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.f;
  }
  return Color{channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace sy
