#include "player/arrow.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/node.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(Arrow);

float Arrow::YawAt(double t) const {
  return static_cast<float>(std::fmod(t / kSecondsPerDegree, 360.0));
}

float Arrow::HeightAt(double t) const {
  // A period of 0 or less would divide by zero: the marker then rests.
  if (!(moveSpeed > 0)) return kBaseHeight;
  const float p = static_cast<float>(std::fmod(t, 2.0 * moveSpeed));
  // The falling side joins the rising one only with the default half period.
  return p <= moveSpeed ? kBaseHeight + moveRange * p : 4 * moveRange + kBaseHeight - moveRange * p;
}

void Arrow::Update() {
  const double t = world().time().time;
  // A turn about y alone: the Euler conversion's other two turns are identities.
  node().SetLocalRotation(glm::angleAxis(glm::radians(YawAt(t)), sy::kUp));
  sy::Vec3 p = node().localPosition();
  p.y = HeightAt(t);
  node().SetLocalPosition(p);
}

}  // namespace game
