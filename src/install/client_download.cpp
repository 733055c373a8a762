#include "install/client_download.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "install/download_progress.hpp"
#include "install/write_buffer.hpp"
#include "platform/http/http_client.hpp"
#include "platform/os/file.hpp"
#include "state/partial_file.hpp"
#include "state/progress.hpp"

namespace vandel {
namespace {

std::string http_status_error(const ResponseHead& head) {
  return "Erro HTTP: " + std::to_string(head.status) + " " +
         head.reason.value_or("<unknown status code>");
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

}  // namespace

Status download_client_archive(const Config& config, AppHandle& app, const os::Folder& folder) {
  auto options = default_http_options(config);
  options.connect_timeout = std::chrono::seconds(30);
  options.keepalive_idle = std::chrono::seconds(15);
  auto client = HttpClient::make(options);
  if (!client) return std::move(client).take_error();

  const std::uint64_t resume_offset = partial_file_length(folder);
  HttpRequest request{.url = config.client_archive_url};
  if (resume_offset != 0) request.header = "Range: bytes=" + std::to_string(resume_offset) + "-";

  std::optional<PartialWriter> writer;
  std::optional<Error> failure;
  bool already_complete = false;
  bool resuming = false;
  std::uint64_t total = 0;
  std::uint64_t received = 0;

  auto on_head = [&](const ResponseHead& head) {
    if (head.status == 416) {
      already_complete = true;
      return false;
    }
    if (head.status != 200 && head.status != 206) {
      failure = make_error(http_status_error(head));
      return false;
    }
    resuming = head.status == 206 && resume_offset != 0;
    auto opened =
        resuming ? folder.open_append(kPartialFileName) : folder.create_file(kPartialFileName);
    if (!opened) {
      failure =
          make_error((resuming ? "Erro ao abrir arquivo temp: " : "Erro ao criar arquivo temp: ") +
                     opened.error());
      return false;
    }
    writer.emplace(std::move(opened).value());
    total = head.content_length.value_or(0) + (resuming ? resume_offset : 0);
    received = resuming ? resume_offset : 0;
    return true;
  };

  auto on_chunk = [&](std::string_view chunk) {
    if (chunk.empty()) return true;
    received += chunk.size();
    if (auto written = writer->buffer.write(chunk); !written) {
      failure = make_error("Erro ao escrever: " + written.error());
      return false;
    }
    if (total != 0) {
      emit_progress(app, {.patch_id = 0,
                          .description = download_text(resuming, received, total),
                          .percent = download_percent(received, total)});
    }
    return true;
  };

  auto streamed = client->stream(request, on_head, on_chunk);
  if (already_complete) return {};
  if (!streamed || failure) {
    // Keep what arrived; a failure of this last write would only hide the real error.
    if (writer) (void)writer->finish();
    if (failure) return std::move(*failure);
    return std::move(streamed).take_error();
  }
  if (!writer) return make_error("error decoding response body");  // no head: not expected
  if (auto finished = writer->finish(); !finished) {
    return make_error("Erro ao escrever: " + finished.error());
  }
  return {};
}

}  // namespace vandel
