#include "engine/navmesh_file.h"

#include <unistd.h>

#include <DetourNavMesh.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <vector>

namespace sy {
namespace {

constexpr std::array<char, 8> kMagic = {'S', 'Y', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr uint32_t kVersion = 2;  // 2: tiled meshes

// Fixed-size fields in native byte order: the cache belongs to one machine.
struct FileHeader {
  std::array<char, 8> magic;
  uint32_t version;
  uint32_t detourVersion;
  uint64_t inputHash;
  uint64_t inputSize;  // bytes of the input record that follows the header
  uint64_t tileSize;   // bytes of the tiles after that: each a 32-bit size, then Detour tile data
  uint64_t checksum;   // over the input record and the tiles
};

uint64_t Fnv1a(uint64_t h, const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}
constexpr uint64_t kFnvBasis = 1469598103934665603ull;

// The whole input, so a file is used only for exactly the input it was built from (a hash
// collision cannot hand out a wrong mesh). -0 is written as +0, as the input compares them equal.
std::vector<unsigned char> InputRecord(const NavBuildInput& in) {
  std::vector<unsigned char> out;
  out.reserve(8 + (in.walkable.size() + in.obstacles.size()) * 28 + 24);
  const auto put = [&](const void* p, size_t n) {
    // resize + memcpy: g++ 12 sees a false overflow in insert() of a few bytes here.
    const size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, p, n);
  };
  const auto f = [&](float v) {
    if (v == 0.0f) v = 0.0f;
    put(&v, sizeof v);
  };
  const auto boxes = [&](const std::vector<NavBox>& list) {
    const uint32_t n = static_cast<uint32_t>(list.size());
    put(&n, sizeof n);
    for (const NavBox& b : list) {
      for (int i = 0; i < 3; ++i) f(b.center[i]);
      for (int i = 0; i < 3; ++i) f(b.size[i]);
      f(b.yawDeg);
    }
  };
  boxes(in.walkable);
  boxes(in.obstacles);
  f(in.agent.radius);
  f(in.agent.height);
  f(in.agent.maxClimb);
  f(in.agent.maxSlopeDeg);
  f(in.cellSize);
  f(in.cellHeight);
  return out;
}

std::string HexName(uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(text) + ".bin";
}

}  // namespace

std::filesystem::path NavMeshFilePath(const std::filesystem::path& dir,
                                      const NavBuildInput& input) {
  return dir / HexName(input.Hash());
}

std::unique_ptr<NavMesh> LoadNavMeshFile(const std::filesystem::path& dir,
                                         const NavBuildInput& input, const NavFileLog& log) {
  const std::filesystem::path path = NavMeshFilePath(dir, input);
  std::ifstream file(path, std::ios::binary);
  if (!file) return nullptr;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
  const auto damaged = [&](const std::string& why) -> std::unique_ptr<NavMesh> {
    if (log) log("navmesh cache: " + path.string() + " is damaged (" + why + "); rebuilding");
    return nullptr;
  };
  FileHeader h;
  if (bytes.size() < sizeof h) return nullptr;  // cut short while written by a killed run
  std::memcpy(&h, bytes.data(), sizeof h);
  if (h.magic != kMagic) return damaged("not a navmesh cache file");
  if (h.version != kVersion || h.detourVersion != DT_NAVMESH_VERSION) return nullptr;
  if (h.inputHash != input.Hash()) return nullptr;
  const uint64_t body = bytes.size() - sizeof h;
  if (h.inputSize > body || h.tileSize > body - h.inputSize) return nullptr;  // cut short
  if (h.inputSize + h.tileSize != body) return damaged("size does not match its header");
  const unsigned char* record = bytes.data() + sizeof h;
  const unsigned char* tile = record + h.inputSize;
  if (Fnv1a(Fnv1a(kFnvBasis, record, h.inputSize), tile, h.tileSize) != h.checksum)
    return damaged("checksum mismatch");
  const std::vector<unsigned char> want = InputRecord(input);
  if (want.size() != h.inputSize || std::memcmp(want.data(), record, want.size()) != 0)
    return nullptr;  // another input with the same hash
  std::vector<std::span<const unsigned char>> tiles;
  for (uint64_t at = 0; at < h.tileSize;) {
    uint32_t size = 0;
    if (h.tileSize - at < sizeof size) return damaged("a tile is cut short");
    std::memcpy(&size, tile + at, sizeof size);
    at += sizeof size;
    if (size > h.tileSize - at) return damaged("a tile is cut short");
    tiles.emplace_back(tile + at, size);
    at += size;
  }
  std::string why;
  std::unique_ptr<NavMesh> mesh = NavMesh::FromTiles(tiles, input, &why);
  if (!mesh) return damaged(why);
  return mesh;
}

bool SaveNavMeshFile(const std::filesystem::path& dir, const NavBuildInput& input,
                     const NavMesh& mesh, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail("navmesh cache: cannot create " + dir.string() + ": " + ec.message());
  const std::vector<unsigned char> record = InputRecord(input);
  std::vector<unsigned char> tiles;
  for (const std::span<const unsigned char> t : mesh.Tiles()) {
    const uint32_t size = static_cast<uint32_t>(t.size());
    const auto* p = reinterpret_cast<const unsigned char*>(&size);
    tiles.insert(tiles.end(), p, p + sizeof size);
    tiles.insert(tiles.end(), t.begin(), t.end());
  }
  const std::span<const unsigned char> tile = tiles;
  FileHeader h{};
  h.magic = kMagic;
  h.version = kVersion;
  h.detourVersion = DT_NAVMESH_VERSION;
  h.inputHash = input.Hash();
  h.inputSize = record.size();
  h.tileSize = tile.size();
  h.checksum = Fnv1a(Fnv1a(kFnvBasis, record.data(), record.size()), tile.data(), tile.size());

  // A name of its own per writer, so runs building the same mesh at once never share a file.
  static std::atomic<uint64_t> counter{0};
  const std::filesystem::path path = NavMeshFilePath(dir, input);
  const std::filesystem::path temp =
      path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    out.write(reinterpret_cast<const char*>(record.data()),
              static_cast<std::streamsize>(record.size()));
    out.write(reinterpret_cast<const char*>(tile.data()),
              static_cast<std::streamsize>(tile.size()));
    out.flush();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return fail("navmesh cache: cannot write " + temp.string());
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return fail("navmesh cache: cannot replace " + path.string() + ": " + ec.message());
  }
  return true;
}

}  // namespace sy
