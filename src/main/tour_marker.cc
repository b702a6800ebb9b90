#include "main/tour_marker.h"

// Placeholder until the tour marker lands: see tour_marker.h for the contract.
namespace quarvel {

Expected<std::filesystem::path> tour_marker_path(const AppHandle& app) {
  auto dir = app.app_data_dir();
  if (!dir) return std::move(dir).take_error();
  return *dir / kTourMarkerName;
}

Expected<bool> check_tour_offered(const AppHandle& app) {
  auto path = tour_marker_path(app);
  if (!path) return std::move(path).take_error();
  std::error_code ec;
  return std::filesystem::exists(*path, ec);
}

Status mark_tour_offered(const AppHandle& app) {
  (void)app;
  return make_error("not yet");
}

}  // namespace quarvel
