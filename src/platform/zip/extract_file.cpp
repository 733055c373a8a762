#include "platform/zip/extract_file.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>

#include "platform/zip/zip_errors.hpp"

namespace vandel::zip {
namespace {

// Deeper paths are walked from the last kept level each time, so a hostile path of
// thousands of components holds no more than this many folders open.
constexpr std::size_t kKeptLevels = 32;

// Decompression takes most of the time, so two threads share it, each taking the next
// entry when done with its last; the calling thread writes their output in index order.
constexpr std::size_t kDecoders = 2;
// Each decoder's output waiting to be written: room for many small files and a good stretch
// of a big one, and still flat memory whatever the archive's size.
constexpr std::size_t kRingSize = std::size_t{2} << 20;
// Bytes per write: large enough that a big file costs few system calls.
constexpr std::size_t kPieceSize = std::size_t{256} << 10;
// Messages queued per decoder at most; folder entries take no ring space.
constexpr std::size_t kMaxQueued = 4096;

// Components of a relative path, without empty and "." ones.
std::vector<std::string_view> components_of(std::string_view relative) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// What a decoder tells the writer about one entry: `skip`, `folder` or `failure` alone, or
// `file`, its `data` and `end`.
struct Message {
  enum class Kind : std::uint8_t {
    skip,     // nothing to write
    folder,   // make `relative`
    file,     // start writing `relative`
    data,     // `length` bytes of the file at ring offset `offset`
    end,      // the file's content is complete; `failure` when it was refused
    failure,  // the entry could not be read; nothing after it comes
  };
  Kind kind = Kind::skip;
  bool executable = false;
  std::size_t index = 0;
  std::string relative;
  std::uint32_t crc32 = 0;  // of a file's content, checked by the writer
  std::size_t offset = 0;
  std::size_t length = 0;
  std::size_t charge = 0;  // ring bytes freed once the data is written
  std::optional<ExtractFailure> failure;
};

// Hands one decoder's messages and bytes to the writer. The bytes live in a ring, taken and
// freed in order, so the decoder waits once it is a ring ahead.
class Channel {
 public:
  Channel() : ring_(new char[kRingSize]) {}

  // --- decoding thread ---

  // At least `least` (at most kPieceSize) contiguous bytes to decompress into; empty once
  // the writer stopped.
  std::span<char> space(std::size_t least) {
    if (reserved_ >= least) return {ring_.get() + head_, reserved_};
    std::size_t gap = 0;
    if (kRingSize - head_ < least) {
      // Too little room before the ring's end: it is skipped, and freed with the next data.
      gap = kRingSize - head_ - reserved_;
      uncharged_ += kRingSize - head_;
      head_ = 0;
      reserved_ = 0;
    }
    std::unique_lock lock(mutex_);
    const std::size_t need = gap + least - reserved_;
    writable_.wait(lock, [&] { return stopped_ || kRingSize - used_ >= need; });
    if (stopped_) return {};
    const std::size_t grow =
        std::min({kRingSize - used_ - gap, kPieceSize - reserved_, kRingSize - head_ - reserved_});
    used_ += gap + grow;
    reserved_ += grow;
    return {ring_.get() + head_, reserved_};
  }

  // The first `length` bytes of the last space() hold data of the current file.
  void send_data(std::size_t length) {
    Message message{.kind = Message::Kind::data};
    message.offset = head_;
    message.length = length;
    message.charge = length + uncharged_;
    uncharged_ = 0;
    head_ = (head_ + length) % kRingSize;
    reserved_ -= length;
    send(std::move(message));
  }

  // False once the writer stopped.
  bool send(Message message) {
    std::unique_lock lock(mutex_);
    writable_.wait(lock, [&] { return stopped_ || queue_.size() < kMaxQueued; });
    queue_.push_back(std::move(message));
    readable_.notify_one();
    return !stopped_;
  }

  // Ends the stream; `exception` comes out of next() after the messages sent.
  void finish(std::exception_ptr exception) noexcept {
    std::lock_guard lock(mutex_);
    exception_ = exception;
    finished_ = true;
    readable_.notify_one();
  }

  // --- writing thread ---

  // The next message, waiting for it.
  Message& next() {
    if (taken_ == batch_.size()) {
      batch_.clear();
      taken_ = 0;
      std::unique_lock lock(mutex_);
      readable_.wait(lock, [&] { return !queue_.empty() || finished_; });
      if (queue_.empty()) {
        if (exception_) std::rethrow_exception(exception_);
        throw std::logic_error("a decoder ended inside an entry");
      }
      std::swap(batch_, queue_);
      writable_.notify_one();
    }
    return batch_[taken_++];
  }

  std::string_view bytes(const Message& message) const {
    return {ring_.get() + message.offset, message.length};
  }

  void release(std::size_t charge) {
    std::lock_guard lock(mutex_);
    used_ -= charge;
    writable_.notify_one();
  }

  // The writer is done (or failed): the decoder gives up at its next step.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    writable_.notify_one();
  }

  void rethrow_failure() {
    std::lock_guard lock(mutex_);
    if (exception_) std::rethrow_exception(exception_);
  }

 private:
  std::unique_ptr<char[]> ring_;

  // The decoder's own.
  std::size_t head_ = 0;       // where the next data goes
  std::size_t reserved_ = 0;   // bytes from head_ counted in used_ but not sent yet
  std::size_t uncharged_ = 0;  // skipped bytes, freed with the next data

  // The writer's own.
  std::vector<Message> batch_;
  std::size_t taken_ = 0;

  std::mutex mutex_;
  std::condition_variable readable_;  // the writer waits for messages
  std::condition_variable writable_;  // the decoder waits for room
  std::vector<Message> queue_;
  std::size_t used_ = 0;
  bool stopped_ = false;
  bool finished_ = false;
  std::exception_ptr exception_;
};

// Which decoder took each entry, in index order: the writer follows it to write the
// entries in order whoever decoded them.
class Claims {
 public:
  explicit Claims(std::size_t total) : total_(total) {}

  // The next entry for `decoder`; nullopt when none is left or claiming closed.
  std::optional<std::size_t> claim(std::size_t decoder) {
    std::lock_guard lock(mutex_);
    if (closed_ || next_ == total_) return std::nullopt;
    order_.push_back(decoder);
    claimed_.notify_one();
    return next_++;
  }

  // Nothing more is handed out: an entry failed, or the writer stopped.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    claimed_.notify_one();
  }

  // The decoder that took the next entry; nullopt once every entry handed out was taken.
  std::optional<std::size_t> next() {
    std::unique_lock lock(mutex_);
    claimed_.wait(lock, [&] { return !order_.empty() || closed_ || next_ == total_; });
    if (order_.empty()) return std::nullopt;
    const std::size_t decoder = order_.front();
    order_.pop_front();
    return decoder;
  }

 private:
  std::mutex mutex_;
  std::condition_variable claimed_;
  const std::size_t total_;
  std::size_t next_ = 0;
  bool closed_ = false;
  std::deque<std::size_t> order_;
};

ExtractFailure read_failure(Error error) {
  const bool from_disk = errors::is_io(error.message);
  return {std::move(error), !from_disk};
}

// Decompresses one file entry into the channel; false when nothing may follow it.
bool decode_file(Channel& channel, const Entry& entry) {
  // The writer checks the CRC-32: it has time to spare, the decoders have none.
  auto reader = entry.reader(false);
  std::uint64_t produced = 0;
  for (;;) {
    // One byte past the declared size is asked for, to notice content that runs over.
    const std::uint64_t left = entry.size - std::min(entry.size, produced);
    const std::size_t least = left < kPieceSize ? static_cast<std::size_t>(left) + 1 : kPieceSize;
    const std::span<char> space = channel.space(least);
    if (space.empty()) return false;
    const std::size_t limit = std::min(space.size(), kPieceSize);
    std::size_t filled = 0;
    std::optional<Error> failure;
    bool complete = false;
    while (filled < limit) {
      auto got = reader.read(space.subspan(filled, limit - filled));
      if (!got) {
        failure = std::move(got).take_error();
        break;
      }
      if (*got == 0) {
        complete = true;
        break;
      }
      filled += *got;
    }
    produced += filled;
    if (filled > 0) channel.send_data(filled);
    if (failure) {
      channel.send({.kind = Message::Kind::end, .failure = read_failure(std::move(*failure))});
      return false;
    }
    if (complete) return channel.send({.kind = Message::Kind::end});
  }
}

// Decodes entry `index` into the channel; false when nothing may follow it.
bool decode_entry(Channel& channel, const Archive& archive, const PlaceEntry& place,
                  std::size_t index) {
  auto entry = archive.entry(index);
  if (!entry) {
    channel.send({.kind = Message::Kind::failure,
                  .index = index,
                  .failure = read_failure(std::move(entry).take_error())});
    return false;
  }
  const std::optional<std::string_view> relative = place(entry->name);
  if (!relative) return channel.send({.kind = Message::Kind::skip, .index = index});
  Message message{.kind = entry->is_directory ? Message::Kind::folder : Message::Kind::file,
                  .executable = entry->executable,
                  .index = index,
                  .relative = std::string(*relative),
                  .crc32 = entry->crc32};
  if (!channel.send(std::move(message))) return false;
  return entry->is_directory || decode_file(channel, *entry);
}

// The decoding threads, stopped and joined on every way out of extract_entries.
class Decoders {
 public:
  Decoders(std::array<Channel, kDecoders>& channels, Claims& claims, const Archive& archive,
           const PlaceEntry& place)
      : channels_(channels), claims_(claims) {
    try {
      for (std::size_t d = 0; d < kDecoders; ++d) {
        threads_.emplace_back([this, d, &archive, &place] { run(d, archive, place); });
      }
    } catch (...) {
      stop();
      throw;
    }
  }
  Decoders(const Decoders&) = delete;
  Decoders& operator=(const Decoders&) = delete;
  ~Decoders() { stop(); }

  // Waits for the decoders to end once every entry was handed out.
  void join() {
    claims_.close();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  void run(std::size_t d, const Archive& archive, const PlaceEntry& place) noexcept {
    Channel& channel = channels_[d];
    std::exception_ptr exception;
    try {
      while (auto index = claims_.claim(d)) {
        if (!decode_entry(channel, archive, place, *index)) break;
      }
    } catch (...) {
      exception = std::current_exception();
    }
    // Nothing more is claimed after a failure; the entries other decoders took before it
    // are still written first.
    channel.finish(exception);
    claims_.close();
  }

  void stop() {
    for (Channel& channel : channels_) channel.stop();
    join();
  }

  std::array<Channel, kDecoders>& channels_;
  Claims& claims_;
  std::vector<std::thread> threads_;
};

}  // namespace

void Extractor::make_folder(std::string_view relative) {
  (void)folder_of(relative);
}

Result<const os::Folder*> Extractor::folder_of(std::string_view relative) {
  const std::vector<std::string_view> parts = components_of(relative);
  std::size_t kept = 0;
  while (kept < levels_.size() && kept < parts.size() && levels_[kept].name == parts[kept]) ++kept;
  levels_.erase(levels_.begin() + static_cast<std::ptrdiff_t>(kept), levels_.end());
  deeper_.reset();
  path_ = levels_.empty() ? std::string() : levels_.back().path;

  const os::Folder* at = levels_.empty() ? &root_ : &levels_.back().folder;
  for (std::size_t i = kept; i < parts.size(); ++i) {
    if (!path_.empty()) path_ += '/';
    if (levels_.size() == kKeptLevels) {
      std::string rest;
      for (std::size_t j = i; j < parts.size(); ++j) {
        if (j > i) rest += '/';
        rest += parts[j];
      }
      path_ += rest;
      auto folder = at->open_folder(rest, true);
      if (!folder) return std::move(folder).take_error();
      deeper_.emplace(std::move(*folder));
      return &*deeper_;
    }
    path_ += parts[i];
    bool created = false;
    auto folder = at->make_folder(parts[i], created);
    if (!folder) return std::move(folder).take_error();
    // A folder made just now holds nothing a killed run could have left.
    if (created) cleared_.insert(path_);
    levels_.push_back({std::string(parts[i]), path_, std::move(*folder)});
    at = &levels_.back().folder;
  }
  return at;
}

Result<os::StagedFile> Extractor::stage_file(std::string_view relative, bool executable) {
  const auto slash = relative.rfind('/');
  const std::string_view parent = slash == std::string_view::npos ? "" : relative.substr(0, slash);
  const std::string_view name =
      slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  auto folder = folder_of(parent);
  if (!folder) return std::move(folder).take_error();
  if (cleared_.insert(path_).second) (*folder)->remove_stale_staged_files();
  return (*folder)->stage_file(name, executable, names_);
}

std::optional<ExtractFailure> extract_entries(const Archive& archive, const os::Folder& root,
                                              const PlaceEntry& place,
                                              const EntryWritten& written) {
  auto disk_failure = [](Error error) { return ExtractFailure{std::move(error), false}; };
  std::array<Channel, kDecoders> channels;
  Claims claims(archive.size());
  Decoders decoders(channels, claims, archive, place);
  Extractor extractor(root);
  while (const auto decoder = claims.next()) {
    Channel& channel = channels[*decoder];
    const Message& first = channel.next();
    switch (first.kind) {
      case Message::Kind::skip:
        continue;
      case Message::Kind::folder:
        extractor.make_folder(first.relative);
        written(first.index);
        continue;
      case Message::Kind::failure:
        return first.failure;
      default:
        break;
    }
    const std::size_t index = first.index;
    const std::uint32_t expected_crc = first.crc32;
    auto staged = extractor.stage_file(first.relative, first.executable);
    if (!staged) return disk_failure(std::move(staged).take_error());
    uLong crc = 0;
    for (;;) {
      const Message& message = channel.next();
      if (message.kind == Message::Kind::end) {
        if (message.failure) return message.failure;
        break;
      }
      const std::string_view bytes = channel.bytes(message);
      crc = crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
      auto wrote = staged->write_all(bytes);
      channel.release(message.charge);
      if (!wrote) return disk_failure(std::move(wrote).take_error());
    }
    if (crc != expected_crc) return ExtractFailure{errors::plain(errors::kInvalidChecksum), true};
    if (auto committed = staged->commit(); !committed) {
      return disk_failure(std::move(committed).take_error());
    }
    written(index);
  }
  // Every entry was written; a decoder may still have failed between two of them.
  decoders.join();
  for (Channel& channel : channels) channel.rethrow_failure();
  return std::nullopt;
}

}  // namespace vandel::zip
