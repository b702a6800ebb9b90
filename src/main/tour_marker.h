// The first-run tour marker: an empty file in the application's data folder.
#pragma once

#include <filesystem>

#include "main/app_handle.h"
#include "util/expected.h"

namespace quarvel {

inline constexpr const char* kTourMarkerName = "tour_offered_v2";

// The marker's path inside the application's data folder.
Expected<std::filesystem::path> tour_marker_path(const AppHandle& app);

// Whether the welcome dialog was offered already (anything at the marker's path).
Expected<bool> check_tour_offered(const AppHandle& app);

// Records that the welcome dialog was offered.
Status mark_tour_offered(const AppHandle& app);

}  // namespace quarvel
