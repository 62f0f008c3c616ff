/*
 * Feeds the input to the engine either as scene text, which runs two ticks of 1/60 s once it
 * loads, or as a template file, which is instantiated, ticked once and then checked as a scene
 * file. The template folder is filled once per process and shared by later inputs, which replace
 * just Fuzz.json in it.
 */
#include <fstream>
#include <string_view>

#include "engine/scene_loader.h"
#include "engine/sinks.h"
#include "engine/template_store.h"
#include "engine/world.h"
#include "tests/fuzz/fuzz_dir.h"
#include "tests/fuzz/harnesses.h"

namespace sy::fuzz {

void Scene(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  World world;
  LoadOptions options;
  options.templateDir = STACKYARD_SOURCE_DIR "/assets/templates";
  const LoadResult result = LoadSceneFromString(world, text, "fuzz.json", options);
  (void)result.Message();
  if (!result) return;
  world.Tick(1.f / 60);
  world.Tick(1.f / 60);
}

void Template(const uint8_t* data, size_t size) {
  // The game's templates beside it, so the ones it names exist.
  static const std::filesystem::path dir = [] {
    // A subdirectory, because ClearScratchDir removes plain files and leaves directories standing.
    const auto d = ScratchDir() / "templates";
    std::filesystem::create_directories(d);
    std::filesystem::copy(STACKYARD_SOURCE_DIR "/assets/templates", d,
                          std::filesystem::copy_options::overwrite_existing);
    return d;
  }();
  {
    std::ofstream file(dir / "Fuzz.json", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  World world;
  UseTemplateDir(world, dir);
  std::string error;
  if (world.templates().Instantiate("Fuzz", nullptr, &error)) world.Tick(1.f / 60);
  (void)CheckSceneFile(dir / "Fuzz.json").Message();
}

}  // namespace sy::fuzz
