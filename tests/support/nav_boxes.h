#pragma once
// Boxes for navigation tests: a flat floor and an upright block standing on it.
#include "engine/navmesh.h"

namespace stackyard_test {

// A flat floor whose top face is at y = 0.
inline sy::NavBox Floor(float minX, float minZ, float maxX, float maxZ) {
  return {
      {(minX + maxX) * 0.5f, -0.05f, (minZ + maxZ) * 0.5f}, {maxX - minX, 0.1f, maxZ - minZ}, 0.0f};
}

// A block of the given footprint and height on the floor, turned by yawDeg about y.
inline sy::NavBox Block(float x, float z, float sx, float sz, float height, float yawDeg = 0.0f) {
  return {{x, height * 0.5f, z}, {sx, height, sz}, yawDeg};
}

}  // namespace stackyard_test
