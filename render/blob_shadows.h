#pragma once
// Blob shadows: a soft dark patch on the ground (y = 0) under every shadow
// caster, shaped like its footprint and pushed along the light's direction
// by its height, so a stack's blobs line up into a cast shadow. The patches
// merge by taking the darkest value per pixel, so piles never darken twice.
// Costs one instanced draw and a full-screen blend, which a software
// rasteriser can afford where a shadow map's depth pass and lookups are not.
#include <vector>

#include "render/draw_list.h"

namespace sy::render {

inline constexpr float kBlobStrength = 0.38f;  // darkness at the centre, 0..1
inline constexpr float kBlobGroundLift = 0.02f;

// One flat instance (for the unit Plane mesh) per caster of `list` whose
// batch wants blobs, plus the list's own blobs, appended to `out`; colour
// alpha is the blob's darkness.
void AppendBlobs(const DrawList& list, Vec3 lightDirection, std::vector<Instance>& out);

// A round blob of `radius` on the ground under `position` (a character's feet).
Instance RoundBlob(Vec3 position, float radius);

}  // namespace sy::render
