#pragma once
// Scene checks on a few objects written out in a test: loads them as a whole
// scene into a world of their own.
#include <string>

#include "engine/scene_loader.h"
#include "engine/world.h"

namespace stackyard_test {

// Loads a scene whose object list is `objects` (JSON text), named `file` in
// messages. The world is gone afterwards, so the result keeps only its errors.
inline sy::LoadResult LoadObjects(const std::string& objects, const std::string& file) {
  sy::World w;
  sy::LoadResult r =
      sy::LoadSceneFromString(w, R"({"format": 1, "objects": [)" + objects + "]}", file);
  r.roots.clear();
  return r;
}

}  // namespace stackyard_test
