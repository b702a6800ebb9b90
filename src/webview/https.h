// HTTPS requests of the updater (libcurl): only https addresses, redirects followed only to https,
// the peer's certificate and host name always checked. Every request is bounded: in time (an
// overall deadline and a lowest speed) and in size (before and after any content coding is undone),
// so that no feed can hold the caller for long or make it read without end.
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
  long connect_timeout_seconds = 15;
  // A transfer during which fewer than low_speed_bytes a second arrive, on average over
  // low_speed_seconds, is given up.
  long low_speed_bytes = 1024;
  long low_speed_seconds = 20;
};

// What one request may take. The subject names the answer in the error texts, as in "the update
// feed's answer is larger than 1 MiB".
struct HttpsLimits {
  std::string subject;
  // From the start of the request to its last byte.
  long deadline_seconds = 60;
  // The body as it travels (and as its Content-Length announces it).
  std::uint64_t max_wire_bytes = 0;
  // The body once its content coding (gzip, deflate, ...) is undone.
  std::uint64_t max_body_bytes = 0;
};

struct HttpsResponse {
  long status = 0;
  std::string body;
};

// One GET, redirects followed, a compressed answer accepted and unpacked. Fails with the HTTP
// client's text when there is no answer, and with one of these when a limit is hit:
//   "{subject} is larger than {max_wire_bytes}"       (announced or received)
//   "{subject} unpacks to more than {max_body_bytes}"
//   "{subject} did not arrive within {deadline_seconds} seconds"
//   "{subject} came too slowly: less than {low_speed_bytes} bytes a second for {low_speed_seconds}
//    seconds"
Expected<HttpsResponse> https_get(const std::string& url, const HttpsOptions& options,
                                  const HttpsLimits& limits);

struct DownloadSink {
  // Once, before the first piece: the body's length when the server gave it.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // Each piece as it arrives; an error ends the transfer with that text.
  std::function<Status(std::span<const std::uint8_t> piece)> piece;
};

// Streams one GET's body, byte for byte, into the sink. Fails with "Download request failed with
// status: {status}" on an unsuccessful status (before any piece), with the sink's error, with the
// texts of a limit above (max_wire_bytes bounds the body; checked against an announced length
// before any piece), or with the HTTP client's text (no answer, a cut transfer). A sink that throws
// ends the transfer with "{subject} could not be received: {what}"; nothing escapes.
Status https_download(const std::string& url, const HttpsOptions& options,
                      const HttpsLimits& limits, DownloadSink& sink);

// "1 MiB", "64 KiB", "1000 bytes": a size as the error texts write it.
std::string size_text(std::uint64_t bytes);

}  // namespace quarvel
