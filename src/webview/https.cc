#include "webview/https.h"

#include <curl/curl.h>

#include <memory>

namespace quarvel {

namespace {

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

struct Transfer {
  Easy curl;
  char error[CURL_ERROR_SIZE] = {};
};

Expected<std::unique_ptr<Transfer>> start(const std::string& url, const HttpsOptions& options) {
  if (!curl_ready()) return make_error("the HTTP client could not start");
  auto transfer = std::make_unique<Transfer>();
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
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stall_timeout_seconds);
  if (!options.user_agent.empty())
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
  if (!options.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());
  return transfer;
}

Error client_error(const Transfer& transfer, CURLcode code) {
  if (transfer.error[0] != '\0') return make_error(transfer.error);
  return make_error(curl_easy_strerror(code));
}

}  // namespace

Expected<HttpsResponse> https_get(const std::string& url, const HttpsOptions& options) {
  auto transfer = start(url, options);
  if (!transfer) return std::move(transfer).take_error();
  CURL* curl = (*transfer)->curl.get();
  HttpsResponse response;
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION,
      +[](char* data, std::size_t size, std::size_t count, void* out) -> std::size_t {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
      });
  // The manifest may come compressed; a package comes as it is, byte for byte.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  struct curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  if (code != CURLE_OK) return client_error(**transfer, code);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

Status https_download(const std::string& url, const HttpsOptions& options, DownloadSink& sink) {
  auto transfer = start(url, options);
  if (!transfer) return std::move(transfer).take_error();
  CURL* curl = (*transfer)->curl.get();

  struct State {
    CURL* curl;
    DownloadSink& sink;
    bool started = false;
    std::optional<Error> failure;

    bool begin() {
      if (started) return true;
      started = true;
      long status = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      if (status < 200 || status > 299) {
        failure = make_error("Download request failed with status: " + std::to_string(status));
        return false;
      }
      curl_off_t length = -1;
      curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (sink.started) {
        sink.started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                 : std::nullopt);
      }
      return true;
    }
  } state{curl, sink, false, std::nullopt};

  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION,
      +[](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
        auto* s = static_cast<State*>(user);
        if (!s->begin()) return 0;
        const std::size_t n = size * count;
        if (s->sink.piece) {
          Status written = s->sink.piece(std::span(reinterpret_cast<const std::uint8_t*>(data), n));
          if (!written) {
            s->failure = std::move(written).take_error();
            return 0;
          }
        }
        return n;
      });
  const CURLcode code = curl_easy_perform(curl);
  if (state.failure) return std::move(*state.failure);
  if (code != CURLE_OK) return client_error(**transfer, code);
  if (!state.begin()) return std::move(*state.failure);  // an empty body
  return ok_status();
}

}  // namespace quarvel
