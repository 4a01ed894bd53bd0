#pragma once
// The folder the station works in: config.ini, the change logs and recording
// paths typed without a folder all land in the current folder. Started from
// a terminal that is the terminal's folder, as always. Started from the
// desktop menu there is no meaningful one (it is the home folder), so the
// menu entry says so by setting kFromMenuVariable to 1, and the station then
// works in its own data folder, "$XDG_DATA_HOME/fbg-station" (by default
// "~/.local/share/fbg-station"), created on first start.
//
// Main thread, before anything opens a file.

#include <string>

namespace fbg {

inline constexpr const char* kFromMenuVariable = "FBG_STATION_FROM_MENU";
inline constexpr const char* kDataFolderName = "fbg-station";

// The folder to move into, from the values of kFromMenuVariable,
// XDG_DATA_HOME and HOME (each may be null). Empty: stay where started (not
// from the menu, or no home to put the folder in). An XDG_DATA_HOME that is
// not an absolute path is ignored, as the desktop's rules say.
std::string MenuWorkingFolder(const char* fromMenu, const char* xdgDataHome, const char* home);

// Creates folder (with its parents, private to the user) and makes it the
// current folder. false: nothing changed, error says why (with the system's
// reason).
bool EnterWorkingFolder(const std::string& folder, std::string& error);

// Both, from the process's environment. false: the data folder could not be
// used; error says why and the station stays in the folder it started in.
bool EnterMenuWorkingFolder(std::string& error);

}  // namespace fbg
