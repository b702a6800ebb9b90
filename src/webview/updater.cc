/*
 * Carries an update from the feed to the executable's place on disk. check turns the first usable
 * manifest into an UpdateOffer, download turns that offer into a DownloadedPackage that owns its
 * private folder, and install needs both. Download and install each begin with claim_holds, so
 * neither relies on an earlier call having vetted the offer. The Updater's methods change no
 * member; what they share on disk is the download root, where flock on each folder keeps several
 * instances of the program apart.
 */
#include "webview/updater.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "command/args.h"
#include "util/os_error.h"

namespace quarvel {

namespace {

// The answer when no endpoint left an error of its own, which happens when they all gave an
// unsuccessful status.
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
  // Hands the descriptor to the caller, who must now close it; this object is left empty (-1), so
  // its destructor does nothing.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep -1.
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  // Answers close's result, because a write error may surface only there; the destructor ignores
  // it, so a caller that cares must call reset itself. The member becomes -1 even when close
  // fails, so the number is not closed a second time after the system may have reused it. An empty
  // Fd answers 0.
  int reset() {
    int rc = 0;
    if (fd_ >= 0) rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// write may take fewer bytes than it is given, so the rest is offered again: if 4 of 10 bytes go
// out, the next round starts at the fifth. An interrupted call is repeated; another error ends the
// loop with part of the data possibly written.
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

// Copies a file's content (read from its start) to out, and answers the digest of what was copied.
Expected<FileDigest> copy_hashing(int in, int out, const std::string& read_what,
                                  const std::string& write_what) {
  crypto_generichash_state state;
  // No key, and the longest output. install compares this digest with those of
  // verify_minisign_file and file_digest, so a change to these parameters would make equal
  // contents look different.
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<std::uint8_t> buffer(256 * 1024);
  off_t offset = 0;
  while (true) {
    // pread takes its own offset and ignores the descriptor's position, so the copy starts at byte
    // 0 even if the same descriptor has been read before, as it has in install.
    const ssize_t n = ::pread(in, buffer.data(), buffer.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(read_what, errno);
    }
    if (n == 0) break;
    const std::span<const std::uint8_t> piece(buffer.data(), static_cast<std::size_t>(n));
    if (Status written = write_all(out, piece, write_what); !written)
      return std::move(written).take_error();
    crypto_generichash_update(&state, piece.data(), piece.size());
    offset += n;
  }
  FileDigest digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

constexpr const char* kFolderPrefix = "update-";

// Holds an exclusive lock on a folder for as long as it lives: a download's folder is locked while
// its download or its package lives, so that another instance's clean-up leaves it alone.
Fd lock_folder(const std::filesystem::path& path) {
  // O_NOFOLLOW and O_DIRECTORY make the open fail on a symbolic link or a plain file. The lock
  // belongs to this open descriptor and ends when it is closed, also when the process dies, so a
  // crashed download does not keep its folder locked.
  Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return Fd();
  // LOCK_NB fails at once instead of waiting for the holder. The empty Fd answered here means "not
  // locked", whatever the cause.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return Fd();
  return fd;
}

// What earlier downloads left when this program (or another instance of it) stopped before it could
// remove them: every download folder that no running download holds. Answers how many went.
std::size_t remove_stale_downloads(const std::filesystem::path& root) {
  std::size_t removed = 0;
  std::error_code ec;
  // A root that does not exist yet sets ec, so the loop does not run and the answer is 0.
  for (auto it = std::filesystem::directory_iterator(root, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path path = it->path();
    if (path.filename().string().rfind(kFolderPrefix, 0) != 0) continue;
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    // Held until the end of this round, so the folder stays locked while its content is being
    // removed.
    Fd lock = lock_folder(path);
    if (lock.get() < 0) continue;  // a download under way holds it
    std::error_code removing;
    std::filesystem::remove_all(path, removing);
    if (!removing) ++removed;
  }
  return removed;
}

}  // namespace

// A folder only this user can enter, made afresh, locked while it lives and removed with everything
// in it at the end.
struct DownloadedPackage::Folder {
  static Expected<std::unique_ptr<Folder>> create(const std::filesystem::path& root) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec)
      return make_error("could not make the download folder " + root.string() + ": " +
                        ec.message());
    ::chmod(root.c_str(), 0700);
    // Another instance's clean-up may take a new folder in the moment before it is locked; such a
    // folder is gone by the time the lock is held, and another is made.
    for (int attempt = 0; attempt < 5; ++attempt) {
      std::string pattern = (root / (std::string(kFolderPrefix) + "XXXXXX")).string();
      // mkdtemp replaces the X's in `pattern` itself and makes the folder with mode 0700, so from
      // here on `pattern` is the real path.
      if (!::mkdtemp(pattern.data()))
        return os_failure("could not make the download folder", errno);
      Fd lock = lock_folder(pattern);
      struct stat info {};
      // A removed folder can still be open and locked, but its link count is then 0. Without this
      // test, a folder that a clean-up deleted between our open and our flock would be taken for a
      // good one, and saving the package in it would fail.
      if (lock.get() >= 0 && ::fstat(lock.get(), &info) == 0 && info.st_nlink > 0) {
        auto folder = std::make_unique<Folder>();
        folder->path = pattern;
        folder->file = folder->path / kPackageName;
        folder->lock = std::move(lock);
        return folder;
      }
    }
    return make_error("could not make the download folder " + root.string());
  }
  // Members are destroyed after this body, so the lock is still held while the files go and is
  // given up last.
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }

  std::filesystem::path path;
  std::filesystem::path file;
  Fd lock;
};

DownloadedPackage::DownloadedPackage(std::unique_ptr<Folder> folder, FileDigest digest)
    : folder_(std::move(folder)), digest_(digest) {}
// Defaulted here and not in the header, because unique_ptr can destroy a Folder only where its
// definition is known.
DownloadedPackage::DownloadedPackage(DownloadedPackage&&) noexcept = default;
DownloadedPackage& DownloadedPackage::operator=(DownloadedPackage&&) noexcept = default;
DownloadedPackage::~DownloadedPackage() = default;
// Needs a live folder: a package that has been moved from has none and must not be asked.
const std::filesystem::path& DownloadedPackage::file() const { return folder_->file; }

Expected<UpdaterConfig> read_updater_config(const Json& section) {
  if (!section.is_object()) return make_error(invalid_type(section, "struct Config"));
  UpdaterConfig config;
  // An absent or null list is accepted and leaves endpoints empty, which check later refuses with
  // its own message.
  if (auto it = section.find("endpoints"); it != section.end() && !it->is_null()) {
    if (!it->is_array()) return make_error(invalid_type(*it, "a sequence") + " for `endpoints`");
    for (const Json& endpoint : *it) {
      if (!endpoint.is_string())
        return make_error(invalid_type(endpoint, "a string") + " for `endpoints`");
      // An empty address is a build without a feed.
      if (!endpoint.get_ref<const std::string&>().empty()) config.endpoints.push_back(endpoint);
    }
  }
  // Only the type is checked here; whether the text is a usable key shows when claim_holds parses
  // it.
  auto key = section.find("pubkey");
  if (key == section.end() || !key->is_string()) return make_error("missing field `pubkey`");
  config.pubkey = key->get<std::string>();
  return config;
}

Expected<std::optional<UpdateOffer>> Updater::check() const {
  if (settings_.config.endpoints.empty())
    return make_error("Updater does not have any endpoints set.");
  remove_stale_downloads(settings_.download_root);
  HttpsLimits limits;
  limits.subject = "the update feed's answer";
  limits.deadline_seconds = settings_.manifest_deadline_seconds;
  limits.max_wire_bytes = settings_.max_manifest_bytes;
  limits.max_body_bytes = settings_.max_manifest_bytes;
  std::optional<Error> last_error;
  std::optional<ReleaseManifest> release;
  // Endpoints are tried in order and the first readable manifest wins, even if a later one would
  // offer a newer release. A failure moves on to the next and is remembered; a bad status moves on
  // without replacing it. So if the first endpoint times out and the second answers 500, the
  // timeout is what gets reported.
  for (const std::string& endpoint : settings_.config.endpoints) {
    auto response = https_get(endpoint, settings_.http, limits);
    if (!response) {
      last_error = std::move(response).take_error();
      continue;
    }
    if (response->status < 200 || response->status > 299) continue;
    // "No update" is a full answer: it ends the search, and errors from earlier endpoints are
    // dropped.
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
  // Build metadata does not count here: with 0.4.0 running, a feed at 0.4.0+b7 gives no offer. The
  // platform is looked up only afterwards, so a manifest that lacks it is an error only when its
  // release is newer.
  if (compare_versions(release->version, settings_.current_version) <= 0) {
    return std::optional<UpdateOffer>();
  }
  auto package = package_for(*release, settings_.target, settings_.installer_kind);
  if (!package) return std::move(package).take_error();
  UpdateOffer offer;
  offer.current_version = to_string(settings_.current_version);
  // Written back from the parsed version, so a feed's "v0.4.0" becomes "0.4.0", the form
  // claim_holds compares with.
  offer.version = to_string(release->version);
  offer.date = release->pub_date;
  offer.body = release->notes;
  offer.raw_json = std::move(release->raw);
  offer.package = std::move(*package);
  return std::optional<UpdateOffer>(std::move(offer));
}

Expected<Updater::Signed> Updater::claim_holds(const UpdateOffer& offer) const {
  auto key = parse_minisign_key(settings_.config.pubkey);
  if (!key) return std::move(key).take_error();
  auto signature = parse_minisign_signature(offer.package.signature);
  if (!signature) return std::move(signature).take_error();
  // The comment is the key's word only once its global signature holds.
  if (Status comment = verify_minisign_comment(*key, *signature); !comment)
    return std::move(comment).take_error();
  auto claim = parse_release_claim(signature->trusted_comment);
  if (!claim) return std::move(claim).take_error();
  const std::string offered_file = package_file_name(offer.package.url);
  // An address that ends in "/" yields an empty name, which can never match, since a claim with an
  // empty file name is refused by the parser.
  if (claim->file != offered_file) {
    return make_error("the package's signature names the file `" + claim->file +
                      "`, but the update feed offers `" + offered_file + "`");
  }
  const std::string claimed = to_string(claim->version);
  // Compared as text, which is stricter than compare_versions: a claim of 0.4.0+b7 does not match
  // an offer of 0.4.0, though the two rank equal.
  if (claimed != offer.version) {
    return make_error("the package's signature names version " + claimed +
                      ", but the update feed offers version " + offer.version);
  }
  // check compared the version the feed stated; this compares the signed one, so a correctly
  // signed older release cannot be installed over a newer one.
  if (compare_versions(claim->version, settings_.current_version) <= 0) {
    return make_error("the package's signature names version " + claimed +
                      ", which is not newer than the running version " +
                      to_string(settings_.current_version));
  }
  return Signed{*key, std::move(*signature)};
}

Expected<DownloadedPackage> Updater::download(const UpdateOffer& offer,
                                              const Progress& progress) const {
  // The key and what the signature claims are checked before anything is fetched: a build without
  // a usable key, or an offer that is not the release its signature names, installs nothing.
  auto signed_claim = claim_holds(offer);
  if (!signed_claim) return std::move(signed_claim).take_error();
  remove_stale_downloads(settings_.download_root);
  auto folder = DownloadedPackage::Folder::create(settings_.download_root);
  if (!folder) return std::move(folder).take_error();
  const std::filesystem::path file = (*folder)->file;
  {
    // The folder is new, so the file must not exist yet; O_EXCL turns an existing one into an
    // error instead of writing into it.
    Fd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) return os_failure("could not save the update", errno);
    DownloadSink sink;
    sink.started = [&](std::optional<std::uint64_t> length) {
      if (progress) {
        progress(Json{{"event", "Started"},
                      {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
      }
    };
    // Progress is reported only once the piece has been written. Both callbacks hold references to
    // locals of this block, so the sink must not be used after it.
    sink.piece = [&](std::span<const std::uint8_t> piece) -> Status {
      Status written = write_all(out.get(), piece, "could not save the update");
      if (!written) return written;
      if (progress)
        progress(Json{{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
      return ok_status();
    };
    HttpsLimits limits;
    limits.subject = "the update package";
    limits.deadline_seconds = settings_.package_deadline_seconds;
    limits.max_wire_bytes = settings_.max_package_bytes;
    limits.max_body_bytes = settings_.max_package_bytes;
    Status fetched = https_download(offer.package.url, settings_.http, limits, sink);
    if (!fetched) return std::move(fetched).take_error();
    // Both results count, since delayed write errors can appear at either call. If fsync fails,
    // reset is skipped and the destructor closes the file.
    if (::fsync(out.get()) != 0 || out.reset() != 0) {
      return os_failure("could not save the update", errno);
    }
  }
  // Tells only that the bytes are saved: the signature is checked after this event, and the call
  // may still fail.
  if (progress) progress(Json{{"event", "Finished"}});
  // What was saved is what is checked, and what is checked is what gets installed.
  Fd in(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0) return os_failure("could not read the downloaded update", errno);
  auto digest = verify_minisign_file(signed_claim->key, signed_claim->signature, in.get(),
                                     "the downloaded update");
  if (!digest) return std::move(digest).take_error();
  // The folder passes to the package here. On each earlier return the local unique_ptr still owns
  // it and removes it with the file.
  return DownloadedPackage(std::move(*folder), *digest);
}

Status Updater::install(const UpdateOffer& offer, const DownloadedPackage& package) const {
  auto signed_claim = claim_holds(offer);
  if (!signed_claim) return std::move(signed_claim).take_error();
  Fd in(::open(package.file().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0) return os_failure("could not read the downloaded update", errno);
  auto checked = verify_minisign_file(signed_claim->key, signed_claim->signature, in.get(),
                                      "the downloaded update");
  if (!checked) return std::move(checked).take_error();
  // Ties this file to the one download checked: the digest was stored in memory then, and the file
  // on disk must still produce it.
  if (*checked != package.digest())
    return make_error("the downloaded update was changed after its signature was checked");

  const std::filesystem::path& target = settings_.executable;
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0)
    return os_failure("could not find " + target.string(), errno);

  // Written beside the executable, so that the rename below stays on one file system.
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  // mkostemp writes the chosen name into `temp` and creates the file with mode 0600, so it is not
  // executable until the fchmod below. For /opt/quarvel the name has the form
  // /opt/.quarvel.update-XXXXXX with the X's replaced.
  Fd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0)
    return os_failure("could not write the update beside " + target.string(), errno);
  // Deletes the temporary file on every return before the rename. It copies the path, so it must
  // be set up after mkostemp has filled in the name.
  struct Cleanup {
    std::string path;
    bool keep = false;
    ~Cleanup() {
      if (!keep) ::unlink(path.c_str());
    }
  } cleanup{temp};

  const std::string what = "could not write the update beside " + target.string();
  // Reads through the descriptor that was just verified; opening the path again could reach a
  // different file.
  auto copied = copy_hashing(in.get(), out.get(), "could not read the downloaded update", what);
  if (!copied) return std::move(copied).take_error();
  // The old permissions are kept and the owner's read, write and execute bits added: 0555 becomes
  // 0755, while 0755 stays as it is. The fsync must come before the rename, or a crash could leave
  // the executable's name on content that never reached the disk.
  if (::fchmod(out.get(), (info.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IXUSR) != 0 ||
      ::fsync(out.get()) != 0 || out.reset() != 0) {
    return os_failure(what, errno);
  }
  Fd back(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (back.get() < 0) return os_failure(what, errno);
  auto written = file_digest(back.get(), what);
  if (!written) return std::move(written).take_error();
  // `copied` covers what was read from the package during the copy, `written` what the new file
  // holds when read back. The first differs if the package changed after its check, the second if
  // the copy went wrong on its way to disk.
  if (*copied != *checked || *written != *checked)
    return make_error(what + ": the written file differs from the checked package");
  // rename swaps the name in one step, so the path leads to either the old program or the new one,
  // never to a partial file. The running process keeps its old file open.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return os_failure("could not put the update in place of " + target.string(), errno);
  }
  // The temporary name is gone after the rename, so there is nothing left to unlink.
  cleanup.keep = true;
  return ok_status();
}

// The package is a local, so its private folder is removed on return, whether or not the
// installation succeeded.
Status Updater::download_and_install(const UpdateOffer& offer, const Progress& progress) const {
  auto package = download(offer, progress);
  if (!package) return std::move(package).take_error();
  return install(offer, *package);
}

}  // namespace quarvel
