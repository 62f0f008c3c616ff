// `stackyard scene check FILE...` and `stackyard scene fields`.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/scene_loader.h"
#include "engine/scene_writer.h"
#include "engine/type_registry.h"
#include "tools/cli/commands.h"

namespace sy::cli {

namespace {

// Implements the scene subcommands, one that loads scene files and reports their errors and one
// that lists the registered component types. SceneCommand picks the handler from the first
// argument and passes on the rest. Check reads all its arguments before it opens a file, so a bad
// option stops the run before any result is printed. Fields walks the type registry and prints it
// as aligned text or as JSON, and the two forms are built separately, so a new property has to be
// added to both.
const char* const kCheckUsage = "stackyard scene check [--templates DIR] FILE...";
const char* const kFieldsUsage = "stackyard scene fields [--json]";
const char* const kSceneUsage =
    "stackyard scene check [--templates DIR] FILE...\n"
    "       stackyard scene fields [--json]";

// Compact one-line JSON. The replace handler substitutes invalid UTF-8, where the default handler
// would throw out of the command.
std::string Show(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

int Check(const Args& args) {
  std::filesystem::path templates;
  std::vector<std::string> files;
  OptionReader reader(args);
  while (!reader.Done()) {
    const std::string arg(reader.Next());
    if (arg == "--templates") {
      std::string value, error;
      if (!reader.Value(arg, &value, &error)) return UsageError(error, kCheckUsage);
      // A repeated --templates overwrites the earlier one, and the directory applies to every
      // file, including those named before it.
      templates = value;
    } else if (arg.starts_with("--") && arg.size() > 2) {
      std::string message = "unknown option \"" + arg + "\"";
      if (const std::string near = NearOption(arg, {"--templates"}); !near.empty())
        message += " (did you mean " + near + "?)";
      return UsageError(message, kCheckUsage);
    } else {
      // A bare "--" or a single-dash word such as "-x" also lands here and is treated as a file
      // name.
      files.push_back(arg);
    }
  }
  if (files.empty()) return UsageError("no files to check", kCheckUsage);
  int failed = 0;
  // A failing file does not end the loop, so one run reports the errors of all files. With three
  // files and one bad, the last line reads "1 of 3 files have errors".
  for (const std::string& file : files) {
    const LoadResult r = CheckSceneFile(file, templates);
    if (r.ok()) {
      std::printf("%s: ok\n", file.c_str());
      continue;
    }
    ++failed;
    for (const LoadError& e : r.errors) std::printf("%s\n", e.ToString().c_str());
  }
  if (failed) {
    std::printf("%d of %zu files have errors\n", failed, files.size());
    return kExitScene;
  }
  return kExitOk;
}

Json FieldsJson() {
  Json types = Json::array();
  for (const ComponentType* t : Registry().All()) {
    Json fields = Json::array();
    for (const FieldInfo& f : t->fields)
      fields.push_back(
          {{"name", f.name}, {"type", f.typeName}, {"default", ShortestFloats(f.defaultValue)}});
    Json rules = Json::array();
    for (const LayoutRule& r : t->layout) rules.push_back(r.description);
    Json methods = Json::array();
    for (const MethodInfo& m : t->methods) methods.push_back(m.name);
    // Each inner pair starts with a string, which is what makes the JSON library build an object
    // here and not an array of arrays.
    types.push_back({{"type", t->name},
                     {"executionOrder", t->executionOrder},
                     {"fields", fields},
                     {"requires", rules},
                     {"methods", methods}});
  }
  return types;
}

void PrintFields() {
  for (const ComponentType* t : Registry().All()) {
    std::printf("%s", t->name.c_str());
    // Text output leaves out an order of 0, while the JSON form always carries it.
    if (t->executionOrder != 0) std::printf("  (execution order %d)", t->executionOrder);
    std::printf("\n");
    // Widths are measured per type before any row is printed. With fields "x" and "speed"
    // nameWidth is 5, so "x" gets four spaces of padding. The star in the format takes an int,
    // hence the casts below.
    size_t nameWidth = 0, typeWidth = 0;
    for (const FieldInfo& f : t->fields) {
      nameWidth = std::max(nameWidth, f.name.size());
      typeWidth = std::max(typeWidth, f.typeName.size());
    }
    if (t->fields.empty()) std::printf("  (no fields)\n");
    for (const FieldInfo& f : t->fields)
      std::printf("  %-*s  %-*s  = %s\n", static_cast<int>(nameWidth), f.name.c_str(),
                  static_cast<int>(typeWidth), f.typeName.c_str(),
                  Show(ShortestFloats(f.defaultValue)).c_str());
    for (const LayoutRule& r : t->layout) std::printf("  requires: %s\n", r.description.c_str());
    if (!t->methods.empty()) {
      std::printf("  operations:");
      for (const MethodInfo& m : t->methods) std::printf(" %s", m.name.c_str());
      std::printf("\n");
    }
  }
}

int Fields(const Args& args) {
  bool json = false;
  for (std::string_view a : args) {
    if (a == "--json") {
      json = true;
    } else {
      return UsageError("unexpected argument \"" + std::string(a) + "\"", kFieldsUsage);
    }
  }
  if (json) {
    std::printf("%s\n", FieldsJson().dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    PrintFields();
  }
  return kExitOk;
}

}  // namespace

int SceneCommand(const Args& args) {
  // This must come first, since the code below reads args[0] and forms args.begin() + 1.
  if (args.empty()) return UsageError("scene needs a subcommand: check or fields", kSceneUsage);
  const Args rest(args.begin() + 1, args.end());
  if (args[0] == "check") return Check(rest);
  if (args[0] == "fields") return Fields(rest);
  if (args[0] == "--help" || args[0] == "-h") {
    std::printf("usage: %s\n", kSceneUsage);
    return kExitOk;
  }
  std::string message = "unknown scene subcommand \"" + std::string(args[0]) + "\"";
  if (const std::string near = NearOption(args[0], {"check", "fields"}); !near.empty())
    message += " (did you mean \"" + near + "\"?)";
  return UsageError(message, kSceneUsage);
}

}  // namespace sy::cli
