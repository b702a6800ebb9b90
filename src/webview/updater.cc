#include "webview/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "command/args.h"
#include "util/os_error.h"
#include "webview/minisign.h"

namespace quarvel {

namespace {

constexpr const char* kNoRelease = "Could not fetch a valid release JSON from the remote";
constexpr const char* kPackageName = "package";  // the fixed name inside the private folder

Error os_failure(const std::string& what, int err) {
  return make_error(what + ": " + os_error_text(err));
}

// A file descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int reset() {
    int rc = 0;
    if (fd_ >= 0) rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

Status write_all(int fd, std::span<const std::uint8_t> bytes, const std::string& what) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(what, errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return ok_status();
}

Expected<std::vector<std::uint8_t>> read_all(const std::filesystem::path& path,
                                             const std::string& what) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return os_failure(what, errno);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(what, errno);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

// A folder only this user can enter, made afresh and removed with everything in it at the end.
class PrivateFolder {
 public:
  static Expected<PrivateFolder> create(const std::filesystem::path& root) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec)
      return make_error("could not make the download folder " + root.string() + ": " +
                        ec.message());
    ::chmod(root.c_str(), 0700);
    std::string pattern = (root / "update-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return os_failure("could not make the download folder", errno);
    return PrivateFolder(pattern);
  }
  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  ~PrivateFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace

Expected<UpdaterConfig> read_updater_config(const Json& section) {
  if (!section.is_object()) return make_error(invalid_type(section, "struct Config"));
  UpdaterConfig config;
  if (auto it = section.find("endpoints"); it != section.end() && !it->is_null()) {
    if (!it->is_array()) return make_error(invalid_type(*it, "a sequence") + " for `endpoints`");
    for (const Json& endpoint : *it) {
      if (!endpoint.is_string())
        return make_error(invalid_type(endpoint, "a string") + " for `endpoints`");
      // An empty address is a build without a feed.
      if (!endpoint.get_ref<const std::string&>().empty()) config.endpoints.push_back(endpoint);
    }
  }
  auto key = section.find("pubkey");
  if (key == section.end() || !key->is_string()) return make_error("missing field `pubkey`");
  config.pubkey = key->get<std::string>();
  return config;
}

Expected<std::optional<UpdateOffer>> Updater::check() const {
  if (settings_.config.endpoints.empty())
    return make_error("Updater does not have any endpoints set.");
  std::optional<Error> last_error;
  std::optional<ReleaseManifest> release;
  for (const std::string& endpoint : settings_.config.endpoints) {
    auto response = https_get(endpoint, settings_.http);
    if (!response) {
      last_error = std::move(response).take_error();
      continue;
    }
    if (response->status < 200 || response->status > 299) continue;
    if (response->status == 204) return std::optional<UpdateOffer>();
    auto manifest = parse_release_manifest(response->body);
    if (!manifest) {
      last_error = std::move(manifest).take_error();
      continue;
    }
    release = std::move(*manifest);
    break;
  }
  if (!release) return last_error ? std::move(*last_error) : make_error(kNoRelease);
  if (compare_versions(release->version, settings_.current_version) <= 0) {
    return std::optional<UpdateOffer>();
  }
  auto package = package_for(*release, settings_.target, settings_.installer_kind);
  if (!package) return std::move(package).take_error();
  UpdateOffer offer;
  offer.current_version = to_string(settings_.current_version);
  offer.version = to_string(release->version);
  offer.date = release->pub_date;
  offer.body = release->notes;
  offer.raw_json = std::move(release->raw);
  offer.package = std::move(*package);
  return std::optional<UpdateOffer>(std::move(offer));
}

Status Updater::verify(const UpdateOffer& offer, std::span<const std::uint8_t> package) const {
  return verify_minisign(settings_.config.pubkey, offer.package.signature, package);
}

Expected<std::vector<std::uint8_t>> Updater::download(const UpdateOffer& offer,
                                                      const Progress& progress) const {
  // The key is read before anything is fetched: a build without a usable key installs nothing.
  if (auto key = parse_minisign_key(settings_.config.pubkey); !key)
    return std::move(key).take_error();
  auto folder = PrivateFolder::create(settings_.download_root);
  if (!folder) return std::move(folder).take_error();
  const std::filesystem::path file = folder->path() / kPackageName;
  {
    Fd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) return os_failure("could not save the update", errno);
    DownloadSink sink;
    sink.started = [&](std::optional<std::uint64_t> length) {
      if (progress) {
        progress(Json{{"event", "Started"},
                      {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
      }
    };
    sink.piece = [&](std::span<const std::uint8_t> piece) -> Status {
      Status written = write_all(out.get(), piece, "could not save the update");
      if (!written) return written;
      if (progress)
        progress(Json{{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
      return ok_status();
    };
    Status fetched = https_download(offer.package.url, settings_.http, sink);
    if (!fetched) return std::move(fetched).take_error();
    if (::fsync(out.get()) != 0 || out.reset() != 0) {
      return os_failure("could not save the update", errno);
    }
  }
  if (progress) progress(Json{{"event", "Finished"}});
  // What was saved is what is checked, and what is checked is what gets installed.
  auto bytes = read_all(file, "could not read the downloaded update");
  if (!bytes) return bytes;
  Status signed_ok = verify(offer, *bytes);
  if (!signed_ok) return std::move(signed_ok).take_error();
  return bytes;
}

Status Updater::install(const UpdateOffer& offer, const std::vector<std::uint8_t>& package) const {
  Status signed_ok = verify(offer, package);
  if (!signed_ok) return signed_ok;
  const std::filesystem::path& target = settings_.executable;
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0)
    return os_failure("could not find " + target.string(), errno);

  // Written beside the executable, so that the rename below stays on one file system.
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  Fd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0)
    return os_failure("could not write the update beside " + target.string(), errno);
  struct Cleanup {
    std::string path;
    bool keep = false;
    ~Cleanup() {
      if (!keep) ::unlink(path.c_str());
    }
  } cleanup{temp};

  const std::string what = "could not write the update beside " + target.string();
  Status written = write_all(out.get(), package, what);
  if (!written) return written;
  if (::fchmod(out.get(), (info.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IXUSR) != 0 ||
      ::fsync(out.get()) != 0 || out.reset() != 0) {
    return os_failure(what, errno);
  }
  auto back = read_all(temp, what);
  if (!back) return std::move(back).take_error();
  if (*back != package)
    return make_error(what + ": the written file differs from the checked package");
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return os_failure("could not put the update in place of " + target.string(), errno);
  }
  cleanup.keep = true;
  return ok_status();
}

Status Updater::download_and_install(const UpdateOffer& offer, const Progress& progress) const {
  auto package = download(offer, progress);
  if (!package) return std::move(package).take_error();
  return install(offer, *package);
}

}  // namespace quarvel
