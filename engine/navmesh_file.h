// The navmesh on disk: the Detour tiles of one build, keyed by its input, so a run can skip
// Recast when an earlier run already built the same scene. A file is only ever trusted whole:
// anything missing, stale, damaged or built for other input reads as "not there".
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/navmesh.h"

namespace sy {

using NavFileLog = std::function<void(const std::string&)>;

// <dir>/<input hash as 16 hex digits>.bin
std::filesystem::path NavMeshFilePath(const std::filesystem::path& dir, const NavBuildInput& input);

// The mesh stored for `input`, or nullptr when there is none that fits. A damaged file (bad
// magic, wrong checksum, tile data Detour refuses) is reported through `log`; a missing, cut
// short, older-format or other-input file is not.
std::unique_ptr<NavMesh> LoadNavMeshFile(const std::filesystem::path& dir,
                                         const NavBuildInput& input, const NavFileLog& log);

// Writes the file atomically (temporary file, then rename). False with *error on failure.
bool SaveNavMeshFile(const std::filesystem::path& dir, const NavBuildInput& input,
                     const NavMesh& mesh, std::string* error);

}  // namespace sy
