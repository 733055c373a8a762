#include "install/client_download.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "install/client_download_validator.hpp"
#include "install/download_progress.hpp"
#include "install/write_buffer.hpp"
#include "platform/http/http_client.hpp"
#include "platform/os/file.hpp"
#include "state/http_options.hpp"
#include "state/partial_file.hpp"
#include "state/progress.hpp"

namespace vandel {
namespace {

enum class Outcome {
  kDownloaded,       // the body is in the partial file
  kAlreadyComplete,  // the server says the partial file is the whole archive
  kStartAgain,       // the partial file is no prefix of the server's archive
};

std::string http_status_error(const http::ResponseHead& head) {
  return "Erro HTTP: " + std::to_string(head.status) + " " +
         head.reason.value_or("<unknown status code>");
}

// Continues the partial file when it has bytes, only while the archive is the one that
// started it (If-Range, when its validator is known).
http::Request archive_request(const std::string& url, const os::Folder& client,
                              std::uint64_t resume_offset) {
  http::Request request{.url = url};
  if (resume_offset != 0) {
    request.headers.push_back("Range: bytes=" + std::to_string(resume_offset) + "-");
    if (auto validator = read_validator(client)) {
      request.headers.push_back("If-Range: " + *validator);
    }
  }
  return request;
}

// The one place the partial file is opened.
Result<os::OutputFile> open_partial_file(const os::Folder& client, bool resuming) {
  auto opened =
      resuming ? client.open_append(kPartialFileName) : client.create_file(kPartialFileName);
  if (!opened) {
    return make_error((resuming ? "Erro ao abrir arquivo temp: " : "Erro ao criar arquivo temp: ") +
                      opened.error());
  }
  return opened;
}

// The partial file and its buffer, opened once the answer's head says how to open it.
struct PartialWriter {
  os::OutputFile file;
  WriteBuffer buffer;

  explicit PartialWriter(os::OutputFile opened) : file(std::move(opened)), buffer(file) {}
  PartialWriter(const PartialWriter&) = delete;
  PartialWriter& operator=(const PartialWriter&) = delete;

  // Writes out what is buffered and closes; used on every way out, so the file keeps
  // every byte received even when the transfer ends early.
  Status finish() {
    auto flushed = buffer.flush();
    auto closed = file.close();
    if (!flushed) return flushed;
    return closed;
  }
};

// One request for the archive: decides by the answer's head what happens to the partial
// file, then carries the body into it and reports progress.
class ArchiveRequest {
 public:
  ArchiveRequest(AppHandle& app, const os::Folder& client, std::uint64_t resume_offset,
                 bool may_start_again)
      : app_(app),
        client_(client),
        resume_offset_(resume_offset),
        may_start_again_(may_start_again) {}

  bool on_head(const http::ResponseHead& head);
  bool on_chunk(std::string_view chunk);
  Result<Outcome> finish(Result<http::ResponseHead> streamed);

 private:
  bool is_complete(const http::ResponseHead& head) const;
  bool continues_partial_file(const http::ResponseHead& head) const;
  bool start_again(const http::ResponseHead& head);
  bool open(const http::ResponseHead& head);

  AppHandle& app_;
  const os::Folder& client_;
  const std::uint64_t resume_offset_;
  const bool may_start_again_;

  std::optional<PartialWriter> writer_;
  std::optional<Error> failure_;
  std::optional<Outcome> decided_;  // set when the head ends the request without a body
  bool resuming_ = false;
  std::uint64_t total_ = 0;
  std::uint64_t received_ = 0;
};

// A 416 proves the partial file complete only when the server names its own length and
// that length is the file's. Without a Range there is nothing to prove: the extraction
// then judges the file.
bool ArchiveRequest::is_complete(const http::ResponseHead& head) const {
  if (resume_offset_ == 0) return true;
  const auto range =
      head.content_range ? http::parse_content_range(*head.content_range) : std::nullopt;
  return range && !range->first && range->total == resume_offset_;
}

// A 206 must carry on exactly where the partial file ends. One without Content-Range is
// taken at its word, as servers that omit it have always been.
bool ArchiveRequest::continues_partial_file(const http::ResponseHead& head) const {
  if (!head.content_range) return true;
  const auto range = http::parse_content_range(*head.content_range);
  return range && range->first == resume_offset_;
}

bool ArchiveRequest::start_again(const http::ResponseHead& head) {
  if (may_start_again_) {
    decided_ = Outcome::kStartAgain;
  } else {
    failure_ = make_error(http_status_error(head));
  }
  return false;
}

bool ArchiveRequest::on_head(const http::ResponseHead& head) {
  if (head.status == 416) {
    if (!is_complete(head)) return start_again(head);
    decided_ = Outcome::kAlreadyComplete;
    return false;
  }
  if (head.status == 206 && !continues_partial_file(head)) return start_again(head);
  if (head.status != 200 && head.status != 206) {
    failure_ = make_error(http_status_error(head));
    return false;
  }
  return open(head);
}

bool ArchiveRequest::open(const http::ResponseHead& head) {
  resuming_ = head.status == 206 && resume_offset_ != 0;
  // The old validator goes first: a crash before the new one is written leaves none.
  if (!resuming_) forget_validator(client_);
  auto opened = open_partial_file(client_, resuming_);
  if (!opened) {
    failure_ = std::move(opened).take_error();
    return false;
  }
  writer_.emplace(std::move(opened).value());
  if (!resuming_) save_validator(client_, head);
  total_ = head.content_length.value_or(0) + (resuming_ ? resume_offset_ : 0);
  received_ = resuming_ ? resume_offset_ : 0;
  return true;
}

bool ArchiveRequest::on_chunk(std::string_view chunk) {
  if (chunk.empty()) return true;
  received_ += chunk.size();
  if (auto written = writer_->buffer.write(chunk); !written) {
    failure_ = make_error("Erro ao escrever: " + written.error());
    return false;
  }
  if (total_ != 0) {
    emit_progress(app_, {.patch_id = 0,
                         .description = download_text(resuming_, received_, total_),
                         .percent = download_percent(received_, total_)});
  }
  return true;
}

Result<Outcome> ArchiveRequest::finish(Result<http::ResponseHead> streamed) {
  if (decided_) return *decided_;
  if (!streamed || failure_) {
    // Keep what arrived; a failure of this last write would only hide the real error.
    if (writer_) (void)writer_->finish();
    if (failure_) return std::move(*failure_);
    return std::move(streamed).take_error();
  }
  if (!writer_) return http::body_error();  // no head: not expected
  if (auto finished = writer_->finish(); !finished) {
    return make_error("Erro ao escrever: " + finished.error());
  }
  return Outcome::kDownloaded;
}

Result<Outcome> request_archive(const http::Client& client, const std::string& url, AppHandle& app,
                                const os::Folder& folder, bool may_start_again) {
  const std::uint64_t resume_offset = partial_file_length(folder);
  ArchiveRequest request(app, folder, resume_offset, may_start_again);
  auto streamed = client.stream(
      archive_request(url, folder, resume_offset),
      [&request](const http::ResponseHead& head) { return request.on_head(head); },
      [&request](std::string_view chunk) { return request.on_chunk(chunk); });
  return request.finish(std::move(streamed));
}

}  // namespace

Status download_client_archive(const Config& config, AppHandle& app, const os::Folder& folder) {
  auto options = default_http_options(config);
  options.connect_timeout = std::chrono::seconds(30);
  options.keepalive_idle = std::chrono::seconds(15);
  auto client = http::Client::make(options);
  if (!client) return std::move(client).take_error();

  auto outcome = request_archive(*client, config.client_archive_url, app, folder, true);
  if (outcome && *outcome == Outcome::kStartAgain) {
    // The server's answer shows the partial file is not a prefix of its archive (a planted
    // or overlong file, a range elsewhere): drop it and download from zero, once.
    remove_partial_file(folder);
    outcome = request_archive(*client, config.client_archive_url, app, folder, false);
  }
  if (!outcome) return std::move(outcome).take_error();
  return {};
}

}  // namespace vandel
