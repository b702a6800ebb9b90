// HTTPS requests of the updater (libcurl): only https addresses, redirects followed only to https,
// the peer's certificate and host name always checked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "util/expected.h"

namespace quarvel {

struct HttpsOptions {
  std::string user_agent;
  // Certificates to trust instead of the system's (a test feed's); empty: the system's.
  std::string ca_file;
  long connect_timeout_seconds = 30;
  // A transfer that moves no byte for this long is given up.
  long stall_timeout_seconds = 30;
};

struct HttpsResponse {
  long status = 0;
  std::string body;
};

// One GET, redirects followed. Fails with the HTTP client's text when there is no answer.
Expected<HttpsResponse> https_get(const std::string& url, const HttpsOptions& options);

struct DownloadSink {
  // Once, before the first piece: the body's length when the server gave it.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // Each piece as it arrives; an error ends the transfer with that text.
  std::function<Status(std::span<const std::uint8_t> piece)> piece;
};

// Streams one GET's body into the sink. Fails with "Download request failed with status: {status}"
// on an unsuccessful status (before any piece), with the sink's error, or with the HTTP client's
// text (no answer, a cut transfer).
Status https_download(const std::string& url, const HttpsOptions& options, DownloadSink& sink);

}  // namespace quarvel
