#include "webview/https.h"

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <memory>

namespace quarvel {

namespace {

using Clock = std::chrono::steady_clock;

bool curl_ready() {
  // curl_global_init is safe to call from any thread in the libcurl we build against; doing it once
  // keeps the easy handles from doing it on their own.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// One request and what it has used of its limits. libcurl calls back into it from inside
// curl_easy_perform; the callbacks record a failure here and answer libcurl's "stop", and never let
// an exception pass through libcurl.
struct Transfer {
  Transfer(const HttpsOptions& o, const HttpsLimits& l) : options(o), limits(l) {}

  const HttpsOptions& options;
  const HttpsLimits& limits;
  Easy curl;
  char error[CURL_ERROR_SIZE] = {};
  std::optional<Error> failure;
  Clock::time_point start = Clock::now();
  Clock::time_point window_start = start;
  std::uint64_t window_bytes = 0;
  std::uint64_t body_bytes = 0;  // after content decoding

  // Records the first failure; answers false, libcurl's "stop". Never throws: even a failure to
  // make the text stops the transfer.
  template <class MakeText>
  bool fail(MakeText make_text) noexcept {
    if (failure) return false;
    try {
      failure = make_error(make_text());
    } catch (...) {
      failure = Error{"out of memory"};  // short enough to need no allocation
    }
    return false;
  }
  bool too_large() noexcept {
    return fail(
        [&] { return limits.subject + " is larger than " + size_text(limits.max_wire_bytes); });
  }

  // The body's bytes as they travel, so far: the time and size limits.
  bool within_limits(std::uint64_t wire_bytes) noexcept {
    const auto now = Clock::now();
    if (now - start >= std::chrono::seconds(limits.deadline_seconds)) {
      return fail([&] {
        return limits.subject + " did not arrive within " +
               std::to_string(limits.deadline_seconds) + " seconds";
      });
    }
    if (limits.max_wire_bytes != 0 && wire_bytes > limits.max_wire_bytes) return too_large();
    if (options.low_speed_seconds > 0 &&
        now - window_start >= std::chrono::seconds(options.low_speed_seconds)) {
      const auto wanted = static_cast<std::uint64_t>(options.low_speed_bytes) *
                          static_cast<std::uint64_t>(options.low_speed_seconds);
      if (wire_bytes - window_bytes < wanted) {
        return fail([&] {
          return limits.subject + " came too slowly: less than " +
                 std::to_string(options.low_speed_bytes) + " bytes a second for " +
                 std::to_string(options.low_speed_seconds) + " seconds";
        });
      }
      window_start = now;
      window_bytes = wire_bytes;
    }
    return true;
  }

  // An announced length over the limit is refused before its body is read.
  bool announced_within_limits() noexcept {
    curl_off_t length = -1;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (limits.max_wire_bytes != 0 && length > 0 &&
        static_cast<std::uint64_t>(length) > limits.max_wire_bytes) {
      return too_large();
    }
    return true;
  }
};

Expected<std::unique_ptr<Transfer>> start(const std::string& url, const HttpsOptions& options,
                                          const HttpsLimits& limits) {
  if (!curl_ready()) return make_error("the HTTP client could not start");
  auto transfer = std::make_unique<Transfer>(options, limits);
  transfer->curl.reset(curl_easy_init());
  CURL* curl = transfer->curl.get();
  if (!curl) return make_error("the HTTP client could not start");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer->error);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
  // The deadline and the lowest speed are watched by the progress callback below, which names
  // which of them ran out; libcurl's own time-out is only a backstop a little after the deadline.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, (limits.deadline_seconds + 5) * 1000L);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, transfer.get());
  curl_easy_setopt(
      curl, CURLOPT_XFERINFOFUNCTION,
      +[](void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) noexcept -> int {
        auto* t = static_cast<Transfer*>(user);
        return t->within_limits(static_cast<std::uint64_t>(now < 0 ? 0 : now)) ? 0 : 1;
      });
  if (limits.max_wire_bytes != 0) {
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(limits.max_wire_bytes));
  }
  if (!options.user_agent.empty())
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
  if (!options.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());
  return transfer;
}

Error client_error(Transfer& transfer, CURLcode code) {
  if (transfer.failure) return std::move(*transfer.failure);
  if (code == CURLE_FILESIZE_EXCEEDED) {
    transfer.too_large();
    return std::move(*transfer.failure);
  }
  if (transfer.error[0] != '\0') return make_error(transfer.error);
  return make_error(curl_easy_strerror(code));
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kib = 1024, mib = 1024 * 1024;
  if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
  if (bytes >= kib && bytes % kib == 0) return std::to_string(bytes / kib) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

Expected<HttpsResponse> https_get(const std::string& url, const HttpsOptions& options,
                                  const HttpsLimits& limits) {
  auto started = start(url, options, limits);
  if (!started) return std::move(started).take_error();
  Transfer& transfer = **started;
  CURL* curl = transfer.curl.get();

  struct State {
    Transfer& transfer;
    HttpsResponse response;
    bool checked_length = false;
  } state{transfer, {}, false};

  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION,
      +[](char* data, std::size_t size, std::size_t count, void* user) noexcept -> std::size_t {
        auto* s = static_cast<State*>(user);
        Transfer& t = s->transfer;
        const std::size_t n = size * count;
        if (!s->checked_length) {
          s->checked_length = true;
          if (!t.announced_within_limits()) return 0;
        }
        t.body_bytes += n;
        // What arrived so far may be over the limit as it travels too: that is the text then.
        curl_off_t wire = 0;
        curl_easy_getinfo(t.curl.get(), CURLINFO_SIZE_DOWNLOAD_T, &wire);
        if (!t.within_limits(static_cast<std::uint64_t>(wire < 0 ? 0 : wire))) return 0;
        if (t.limits.max_body_bytes != 0 && t.body_bytes > t.limits.max_body_bytes) {
          t.fail([&] {
            return t.limits.subject + " unpacks to more than " + size_text(t.limits.max_body_bytes);
          });
          return 0;
        }
        try {
          s->response.body.append(data, n);
        } catch (const std::exception& error) {
          t.fail([&] { return t.limits.subject + " could not be read: " + error.what(); });
          return 0;
        }
        return n;
      });
  // The manifest may come compressed; a package comes as it is, byte for byte.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  struct curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  if (code != CURLE_OK || transfer.failure) return client_error(transfer, code);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &state.response.status);
  return std::move(state.response);
}

Status https_download(const std::string& url, const HttpsOptions& options,
                      const HttpsLimits& limits, DownloadSink& sink) {
  auto started = start(url, options, limits);
  if (!started) return std::move(started).take_error();
  Transfer& transfer = **started;
  CURL* curl = transfer.curl.get();

  struct State {
    Transfer& transfer;
    DownloadSink& sink;
    bool started = false;

    bool begin() {
      if (started) return true;
      started = true;
      long status = 0;
      curl_easy_getinfo(transfer.curl.get(), CURLINFO_RESPONSE_CODE, &status);
      if (status < 200 || status > 299) {
        return transfer.fail(
            [&] { return "Download request failed with status: " + std::to_string(status); });
      }
      if (!transfer.announced_within_limits()) return false;
      curl_off_t length = -1;
      curl_easy_getinfo(transfer.curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (sink.started) {
        sink.started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                 : std::nullopt);
      }
      return true;
    }

    bool take(std::span<const std::uint8_t> piece) {
      if (!begin()) return false;
      // Without content decoding the body's bytes are the wire's: the size limit holds here too,
      // before a piece over it reaches the sink.
      transfer.body_bytes += piece.size();
      if (transfer.limits.max_wire_bytes != 0 &&
          transfer.body_bytes > transfer.limits.max_wire_bytes) {
        return transfer.too_large();
      }
      if (!sink.piece) return true;
      Status written = sink.piece(piece);
      if (!written) return transfer.fail([&] { return std::move(written).take_error().text; });
      return true;
    }
  } state{transfer, sink, false};

  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION,
      +[](char* data, std::size_t size, std::size_t count, void* user) noexcept -> std::size_t {
        auto* s = static_cast<State*>(user);
        const std::size_t n = size * count;
        try {
          return s->take(std::span(reinterpret_cast<const std::uint8_t*>(data), n)) ? n : 0;
        } catch (const std::exception& error) {
          s->transfer.fail([&] {
            return s->transfer.limits.subject + " could not be received: " + error.what();
          });
          return 0;
        } catch (...) {
          s->transfer.fail([&] { return s->transfer.limits.subject + " could not be received"; });
          return 0;
        }
      });
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK || transfer.failure) return client_error(transfer, code);
  if (!state.begin()) return std::move(*transfer.failure);  // an empty body
  return ok_status();
}

}  // namespace quarvel
