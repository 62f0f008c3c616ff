#pragma once
// Removal of every file in the game's persistent data folder (save files,
// screenshots), leaving the preference store's own files alone.
#include <filesystem>

namespace sy {
class DebugLog;
}

namespace game {

// Deletes every file in `dataDir` and the folders below it, except the
// preference store file `prefsFile` and its siblings "<prefsFile>.*" (temp,
// backup and kept-corrupt copies). Folder links are not followed and a link is
// removed as a link, so nothing outside `dataDir` is touched. An empty or
// missing `dataDir` does nothing. Logs the number of files found, then one line
// per file: "<name> has been deleted", or why it could not be.
void WipeDataFolder(const std::filesystem::path& dataDir, const std::filesystem::path& prefsFile,
                    sy::DebugLog& log);

}  // namespace game
