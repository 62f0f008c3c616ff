#pragma once
// Record files in the persistent data folder and typed access to a fixed set
// of preference keys. File names come only from a fixed kind and an integer
// index ("normal3.json"), never from text handed in from outside.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace game {

// Kind of a save file; the member's name starts the file name.
enum class JsonName { normal = 0, special = 1 };
// Preference keys reachable through GameData; the member's name is the key.
enum class Prefs { Level = 0 };

std::string_view NameOf(JsonName jsonName);
std::string_view NameOf(Prefs prefs);

// Record types kept through GameData; they carry no fields yet.
struct NormalData {};
struct SpecialData {};
void to_json(nlohmann::json& j, const NormalData&);
void from_json(const nlohmann::json& j, NormalData&);
void to_json(nlohmann::json& j, const SpecialData&);
void from_json(const nlohmann::json& j, SpecialData&);

class GameData {
 public:
  // "<data folder>/<kind><index>.json"; empty when the world has no data folder.
  static std::filesystem::path SavePath(JsonName jsonName, int indx);

  // Writes the record as indented JSON, replacing the file atomically (a crash
  // mid-write leaves the previous file whole). Returns false with `error` set
  // (and a log line naming the file) when it could not be written.
  template <class T>
  static bool SaveNormalData(const T& normal, JsonName jsonName, int indx,
                             std::string* error = nullptr) {
    return WriteRecord(nlohmann::json(normal), jsonName, indx, error);
  }

  // The record, or none when the file does not exist. A file that cannot be
  // read or decoded also gives none, with `error` set and a log line naming the
  // file and the fault; the file is moved aside to "<file>.corrupt" (or
  // ".corrupt-N") so a later save cannot overwrite what it held.
  template <class T>
  static std::optional<T> LoadNormalData(JsonName jsonName, int indx,
                                         std::string* error = nullptr) {
    std::optional<nlohmann::json> j = ReadRecord(jsonName, indx, error);
    if (!j) return std::nullopt;
    try {
      return j->template get<T>();
    } catch (const nlohmann::json::exception& e) {
      RejectRecord(jsonName, indx, e.what(), error);
      return std::nullopt;
    }
  }

  // Stores the value and saves the store at once.
  static void SavaPlayerPrefs(Prefs prefs, int value);
  static void SavaPlayerPrefs(Prefs prefs, float value);
  static void SavaPlayerPrefs(Prefs prefs, const std::string& value);
  // The stored value when the key exists (with that type), otherwise `a`.
  static int GetPlayerPrefs(Prefs prefs, int a);
  static float GetPlayerPrefs(Prefs prefs, float a);
  static std::string GetPlayerPrefs(Prefs prefs, const std::string& a);

 private:
  static bool WriteRecord(const nlohmann::json& record, JsonName jsonName, int indx,
                          std::string* error);
  static std::optional<nlohmann::json> ReadRecord(JsonName jsonName, int indx, std::string* error);
  static void RejectRecord(JsonName jsonName, int indx, const std::string& what,
                           std::string* error);
};

}  // namespace game
