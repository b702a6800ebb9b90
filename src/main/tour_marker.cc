#include "main/tour_marker.h"

#include "util/platform.h"

namespace quarvel {

Expected<std::filesystem::path> tour_marker_path(const AppHandle& app) {
  auto dir = app.app_data_dir();
  if (!dir) return make_error("unknown path");
  if (auto made = create_dir_all(*dir); !made) return std::move(made).take_error();
  return *dir / kTourMarkerName;
}

Expected<bool> check_tour_offered(const AppHandle& app) {
  auto path = tour_marker_path(app);
  if (!path) return std::move(path).take_error();
  // Anything there counts, a folder included; a marker that cannot be examined counts as absent.
  return path_exists(*path);
}

Status mark_tour_offered(const AppHandle& app) {
  auto path = tour_marker_path(app);
  if (!path) return std::move(path).take_error();
  return create_empty_file(*path);
}

}  // namespace quarvel
