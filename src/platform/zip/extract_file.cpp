#include "platform/zip/extract_file.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "platform/zip/zip_errors.hpp"

namespace vandel::zip {
namespace {

// Deeper paths are walked from the last kept level each time, so a hostile path of
// thousands of components holds no more than this many folders open.
constexpr std::size_t kKeptLevels = 32;

// The decompressed bytes between the two threads: enough for the reader to run well ahead
// of a burst of small files, small enough to keep the install's memory flat.
constexpr std::size_t kRingSize = std::size_t{4} << 20;
// Bytes per write: large enough that a big file costs few system calls.
constexpr std::size_t kPieceSize = std::size_t{256} << 10;
// Messages queued for the writer at most; folder entries take no buffer space.
constexpr std::size_t kMaxQueued = 4096;
// The reader hands messages over in batches, unless the writer is waiting for them.
constexpr std::size_t kBatch = 32;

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

struct Message {
  enum class Kind : std::uint8_t {
    folder,   // make `relative`
    file,     // start writing `relative`
    data,     // `length` bytes of the file at ring offset `offset`
    end,      // the file's content is complete; `failure` when it was refused
    failure,  // the entry could not be read; nothing after it comes
  };
  Kind kind = Kind::folder;
  bool executable = false;
  std::size_t index = 0;
  std::string relative;
  std::size_t offset = 0;
  std::size_t length = 0;
  std::size_t charge = 0;  // ring bytes freed once the data is written
  std::optional<ExtractFailure> failure;
};

// Hands messages and decompressed bytes from the reading thread to the writing one. The
// bytes live in one ring, taken and freed in order, so the reader blocks once it is a ring
// ahead and the memory used stays fixed.
class Channel {
 public:
  Channel() : ring_(new char[kRingSize]) {}

  // --- reading thread ---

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
    if (kRingSize - used_ < need) {
      publish_locked();
      writable_.wait(lock, [&] { return stopped_ || kRingSize - used_ >= need; });
    }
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
    pending_.push_back(std::move(message));
    if (pending_.size() < kBatch && !writer_idle_.load(std::memory_order_relaxed)) return true;
    std::unique_lock lock(mutex_);
    if (queue_.size() >= kMaxQueued) {
      writable_.wait(lock, [&] { return stopped_ || queue_.size() < kMaxQueued; });
    }
    publish_locked();
    return !stopped_;
  }

  // Ends the stream; `exception` is rethrown on the writing thread after the messages sent.
  void finish(std::exception_ptr exception) noexcept {
    std::lock_guard lock(mutex_);
    try {
      publish_locked();
    } catch (...) {
      // Out of memory while handing over: the failure below still ends the extraction.
      if (!exception) exception = std::current_exception();
    }
    exception_ = exception;
    finished_ = true;
    readable_.notify_one();
  }

  bool stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

  // --- writing thread ---

  // The messages sent since the last call, into `batch`; false once the stream ended.
  // Rethrows the reader's exception after the messages before it.
  bool receive(std::vector<Message>& batch) {
    batch.clear();
    std::unique_lock lock(mutex_);
    if (queue_.empty() && !finished_) {
      writer_idle_.store(true, std::memory_order_relaxed);
      readable_.wait(lock, [&] { return !queue_.empty() || finished_; });
      writer_idle_.store(false, std::memory_order_relaxed);
    }
    if (queue_.empty()) {
      if (exception_) std::rethrow_exception(exception_);
      return false;
    }
    std::swap(batch, queue_);
    writable_.notify_one();
    return true;
  }

  std::string_view bytes(const Message& message) const {
    return {ring_.get() + message.offset, message.length};
  }

  void release(std::size_t charge) {
    std::lock_guard lock(mutex_);
    used_ -= charge;
    writable_.notify_one();
  }

  // The writer is done (or failed): the reader gives up at its next step.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    writable_.notify_one();
  }

 private:
  void publish_locked() {
    if (pending_.empty()) return;
    if (queue_.empty()) {
      std::swap(queue_, pending_);
    } else {
      queue_.insert(queue_.end(), std::make_move_iterator(pending_.begin()),
                    std::make_move_iterator(pending_.end()));
      pending_.clear();
    }
    readable_.notify_one();
  }

  std::unique_ptr<char[]> ring_;

  // Reader's own.
  std::vector<Message> pending_;
  std::size_t head_ = 0;       // where the next data goes
  std::size_t reserved_ = 0;   // bytes from head_ counted in used_ but not sent yet
  std::size_t uncharged_ = 0;  // skipped bytes, freed with the next data

  std::mutex mutex_;
  std::condition_variable readable_;  // the writer waits for messages
  std::condition_variable writable_;  // the reader waits for room
  std::vector<Message> queue_;
  std::size_t used_ = 0;
  bool stopped_ = false;
  bool finished_ = false;
  std::exception_ptr exception_;
  std::atomic<bool> writer_idle_{false};
};

ExtractFailure read_failure(Error error) {
  const bool from_disk = errors::is_io(error.message);
  return {std::move(error), !from_disk};
}

// Decompresses one file entry into the channel; false when nothing may follow it.
bool read_file(Channel& channel, const Entry& entry) {
  auto reader = entry.reader();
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

void read_entries(Channel& channel, const Archive& archive, const PlaceEntry& place) {
  for (std::size_t index = 0; index < archive.size(); ++index) {
    if (channel.stopped()) return;
    auto entry = archive.entry(index);
    if (!entry) {
      channel.send(
          {.kind = Message::Kind::failure, .failure = read_failure(std::move(entry).take_error())});
      return;
    }
    const std::optional<std::string_view> relative = place(entry->name);
    if (!relative) continue;
    Message message{.kind = entry->is_directory ? Message::Kind::folder : Message::Kind::file,
                    .executable = entry->executable,
                    .index = index,
                    .relative = std::string(*relative)};
    if (!channel.send(std::move(message))) return;
    if (!entry->is_directory && !read_file(channel, *entry)) return;
  }
}

// The reading thread, stopped and joined on every way out of extract_entries.
class ReadingThread {
 public:
  ReadingThread(Channel& channel, const Archive& archive, const PlaceEntry& place)
      : channel_(channel), thread_([&channel, &archive, &place] {
          std::exception_ptr exception;
          try {
            read_entries(channel, archive, place);
          } catch (...) {
            exception = std::current_exception();
          }
          channel.finish(exception);
        }) {}
  ReadingThread(const ReadingThread&) = delete;
  ReadingThread& operator=(const ReadingThread&) = delete;
  ~ReadingThread() {
    channel_.stop();
    thread_.join();
  }

 private:
  Channel& channel_;
  std::thread thread_;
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
  Channel channel;
  ReadingThread reading(channel, archive, place);
  Extractor extractor(root);
  std::optional<os::StagedFile> staged;  // gone before the extractor: it uses its folder
  std::size_t staged_index = 0;
  std::vector<Message> batch;
  while (channel.receive(batch)) {
    for (Message& message : batch) {
      switch (message.kind) {
        case Message::Kind::folder:
          extractor.make_folder(message.relative);
          written(message.index);
          break;
        case Message::Kind::file: {
          auto file = extractor.stage_file(message.relative, message.executable);
          if (!file) return disk_failure(std::move(file).take_error());
          staged.emplace(std::move(*file));
          staged_index = message.index;
          break;
        }
        case Message::Kind::data: {
          auto wrote = staged->write_all(channel.bytes(message));
          channel.release(message.charge);
          if (!wrote) return disk_failure(std::move(wrote).take_error());
          break;
        }
        case Message::Kind::end: {
          if (message.failure) return std::move(message.failure);
          auto committed = staged->commit();
          staged.reset();
          if (!committed) return disk_failure(std::move(committed).take_error());
          written(staged_index);
          break;
        }
        case Message::Kind::failure:
          return std::move(message.failure);
      }
    }
  }
  return std::nullopt;
}

}  // namespace vandel::zip
