/*
 * Moves records between JSON files and memory, and single values to and from the preference store
 * of the current world. Saving writes a temporary file and renames it; loading parses the whole
 * text, and the header's template converts the result to a record type. Text that fails either
 * step ends in RejectRecord, which renames the file aside. Without a current world no file or
 * preference is touched, and the getters return the caller's default.
 */
#include "core/game_data.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/prefs.h"
#include "engine/sinks.h"
#include "engine/world.h"

namespace game {
namespace fs = std::filesystem;

std::string_view NameOf(JsonName jsonName) {
  switch (jsonName) {
    case JsonName::normal:
      return "normal";
    case JsonName::special:
      return "special";
  }
  // Reached only by a value cast to the enum that matches no enumerator.
  return "unknown";
}

std::string_view NameOf(Prefs prefs) {
  switch (prefs) {
    case Prefs::Level:
      // LevelManager uses the same key, so both work on one stored level number.
      return "Level";
  }
  return "unknown";
}

namespace {

// The record types have no fields to read, so without this check an array or a number would pass
// as a record. The exception thrown derives from json::exception, which LoadNormalData catches and
// turns into a rejected file.
void RequireObject(const nlohmann::json& j, const char* type) {
  if (!j.is_object())
    throw nlohmann::json::type_error::create(
        302, std::string("a ") + type + " record must be a JSON object, found " + j.type_name(),
        &j);
}

// Reports a failure: into `error` for the caller and as one log line.
void Fail(const std::string& message, std::string* error) {
  // Callers that pass no `error` still get the log line, provided that a world is current.
  if (error) *error = message;
  if (sy::World* w = sy::World::Current()) w->log().Log(message);
}

sy::PrefStore* Store() {
  sy::World* w = sy::World::Current();
  return w ? &w->prefs() : nullptr;
}

}  // namespace

void to_json(nlohmann::json& j, const NormalData&) {
  j = nlohmann::json::object();
}
void from_json(const nlohmann::json& j, NormalData&) {
  RequireObject(j, "NormalData");
}
void to_json(nlohmann::json& j, const SpecialData&) {
  j = nlohmann::json::object();
}
void from_json(const nlohmann::json& j, SpecialData&) {
  RequireObject(j, "SpecialData");
}

fs::path GameData::SavePath(JsonName jsonName, int indx) {
  const sy::World* w = sy::World::Current();
  // The empty path is the signal for "no data folder"; WriteRecord and ReadRecord both test for it
  // before touching the disk.
  if (!w || w->dataDir().empty()) return {};
  return w->dataDir() / (std::string(NameOf(jsonName)) + std::to_string(indx) + ".json");
}

bool GameData::WriteRecord(const nlohmann::json& record, JsonName jsonName, int indx,
                           std::string* error) {
  const fs::path path = SavePath(jsonName, indx);
  if (path.empty()) {
    Fail("save file " + std::string(NameOf(jsonName)) + std::to_string(indx) +
             ".json not written: no persistent data folder",
         error);
    return false;
  }
  std::error_code ec;
  // An existing folder is not an error here, so the first save and later ones take the same path.
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    Fail("save file " + path.string() + " not written: cannot create its folder (" + ec.message() +
             ")",
         error);
    return false;
  }
  // Write beside the file, then rename over it: the old file stays whole
  // until the new text is complete.
  const fs::path tmp = path.string() + ".tmp";
  {
    // The enclosing block closes the stream before the rename, because some platforms refuse to
    // rename an open file.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << record.dump(4) << '\n';
    // Forces buffered text out now, so a full disk shows up in the test below instead of being
    // lost in the destructor.
    out.flush();
    if (!out) {
      // Closed before the removal, since an open file cannot be deleted on every platform.
      out.close();
      fs::remove(tmp, ec);
      Fail("save file " + path.string() + " not written: writing " + tmp.string() + " failed",
           error);
      return false;
    }
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    Fail("save file " + path.string() + " not written: " + ec.message(), error);
    return false;
  }
  return true;
}

std::optional<nlohmann::json> GameData::ReadRecord(JsonName jsonName, int indx,
                                                   std::string* error) {
  const fs::path path = SavePath(jsonName, indx);
  std::error_code ec;
  // A file that was never saved is a normal case: no log line, and `error` stays as the caller
  // left it.
  if (path.empty() || !fs::exists(path, ec)) return std::nullopt;
  // Unreadable files are reported but left where they are: nothing was decoded
  // from them, so there is nothing to judge as corrupt.
  if (!fs::is_regular_file(path, ec)) {
    Fail("save file " + path.string() + " could not be read: not a regular file", error);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // Inserting an empty buffer sets the fail bit on `text`, not on `in`. An empty file therefore
  // passes the read check and is rejected by the parser as invalid JSON.
  if (in.is_open()) text << in.rdbuf();
  if (!in.is_open() || in.bad()) {
    Fail("save file " + path.string() + " could not be read", error);
    return std::nullopt;
  }
  // With exceptions off, a syntax error comes back as a discarded value, which the next test
  // catches.
  nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) {
    RejectRecord(jsonName, indx, "not valid JSON", error);
    return std::nullopt;
  }
  return j;
}

void GameData::RejectRecord(JsonName jsonName, int indx, const std::string& what,
                            std::string* error) {
  const fs::path path = SavePath(jsonName, indx);
  std::error_code ec;
  fs::path aside = path.string() + ".corrupt";
  // Finds a free name so that earlier kept copies are not overwritten: with ".corrupt" and
  // ".corrupt-1" present, the loop stops at ".corrupt-2".
  for (int n = 1; fs::exists(aside, ec); ++n)
    aside = path.string() + ".corrupt-" + std::to_string(n);
  fs::rename(path, aside, ec);
  // At this point `ec` holds the result of the rename, so the message tells whether the file was
  // moved or still sits under its save name.
  const std::string kept = ec ? "; it was left in place (" + ec.message() + ")"
                              : "; its text was kept as " + aside.filename().string();
  Fail("save file " + path.string() + " is unreadable: " + what + kept, error);
}

void GameData::SavaPlayerPrefs(Prefs prefs, int value) {
  if (sy::PrefStore* s = Store()) {
    s->SetInt(NameOf(prefs), value);
    s->Save();
  }
}
void GameData::SavaPlayerPrefs(Prefs prefs, float value) {
  if (sy::PrefStore* s = Store()) {
    s->SetFloat(NameOf(prefs), value);
    s->Save();
  }
}
void GameData::SavaPlayerPrefs(Prefs prefs, const std::string& value) {
  if (sy::PrefStore* s = Store()) {
    s->SetString(NameOf(prefs), value);
    s->Save();
  }
}

int GameData::GetPlayerPrefs(Prefs prefs, int a) {
  const sy::PrefStore* s = Store();
  return s && s->HasKey(NameOf(prefs)) ? s->GetInt(NameOf(prefs), a) : a;
}
float GameData::GetPlayerPrefs(Prefs prefs, float a) {
  const sy::PrefStore* s = Store();
  return s && s->HasKey(NameOf(prefs)) ? s->GetFloat(NameOf(prefs), a) : a;
}
std::string GameData::GetPlayerPrefs(Prefs prefs, const std::string& a) {
  const sy::PrefStore* s = Store();
  return s && s->HasKey(NameOf(prefs)) ? s->GetString(NameOf(prefs), a) : a;
}

}  // namespace game
