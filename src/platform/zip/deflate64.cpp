/*
 * Decodes a Deflate64 stream into the caller's buffer as a resumable state machine. A bit reader
 * pulls pieces from CompressedInput; each block header selects stored bytes, the fixed codes or
 * codes read from the stream, and HuffmanCode turns bits into symbols. Literals and copied matches
 * both go through emit, which also writes a 64 KiB ring window that later matches copy from.
 * Because the state, the match in progress and the stored count live in members, read() may stop
 * whenever `out` is full and continue on the next call. The first error is kept and returned again
 * by every later read.
 */
#include "platform/zip/deflate64.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/zip/zip_errors.hpp"

namespace vandel::zip {
namespace {

// Must stay a power of two, since positions in the window are taken with a mask instead of a
// modulo.
constexpr std::size_t kWindowSize = 64 * 1024;
constexpr unsigned kMaxCodeBits = 15;
// Codes up to this length are found with one table lookup; longer ones take the slow walk in
// decode.
constexpr unsigned kFastBits = 10;
constexpr unsigned kLitLenSymbols = 288;
constexpr unsigned kDistanceSymbols = 32;

// Index i belongs to length symbol 257 + i; the last entry is symbol 285, whose 16 extra bits give
// lengths 3 to 65538.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Symbol 31 with 14 extra bits reaches 49153 + 16383 = 65536, exactly the window size.
constexpr std::array<std::uint32_t, 32> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                                         4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                                         10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which the 3-bit lengths of the code-length alphabet are stored; lengths that are
// not sent stay 0.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Reads bits least significant first. Past the end of the input it reads zeros
// and remembers that it ran short, which the decoder checks after each step.
class BitReader {
 public:
  explicit BitReader(CompressedInput input) : input_(std::move(input)) {}

  // Keeps at least 57 bits buffered while input lasts, so any take of up to 16 bits or a 15-bit
  // code after one refill needs no second read.
  void refill() {
    while (count_ <= 56) {
      if (position_ < piece_.size()) {
        bits_ |= static_cast<std::uint64_t>(piece_[position_++]) << count_;
        count_ += 8;
        continue;
      }
      if (input_done_) return;
      auto piece = input_.next();
      if (!piece) {
        failure_ = std::move(piece).take_error();
        input_done_ = true;
        return;
      }
      piece_ = *piece;
      position_ = 0;
      if (piece_.empty()) input_done_ = true;
    }
  }

  // Only the low 32 buffered bits are returned; past the end of input they are zeros.
  std::uint32_t peek() const { return static_cast<std::uint32_t>(bits_); }

  // Asking for more bits than are buffered marks the stream short and clears the buffer, so later
  // reads see zeros and the decoder reports truncation.
  void consume(unsigned n) {
    if (n > count_) {
      short_ = true;
      bits_ = 0;
      count_ = 0;
      return;
    }
    bits_ >>= n;
    count_ -= n;
  }

  // take(0) returns 0 and consumes nothing, which the length and distance tables use for codes
  // without extra bits.
  std::uint32_t take(unsigned n) {  // n <= 16
    if (count_ < n) refill();
    auto value = static_cast<std::uint32_t>(bits_ & ((1u << n) - 1));
    consume(n);
    return value;
  }

  // Refill adds whole bytes only, so dropping count_ % 8 bits leaves the buffer on a byte boundary
  // of the input.
  void align_to_byte() { consume(count_ % 8); }
  unsigned buffered() const { return count_; }
  bool ran_short() const { return short_; }
  std::optional<Error>& failure() { return failure_; }

 private:
  CompressedInput input_;
  std::span<const std::uint8_t> piece_;
  std::size_t position_ = 0;
  bool input_done_ = false;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
  bool short_ = false;
  std::optional<Error> failure_;
};

// A canonical Huffman code: a table for codes up to kFastBits long, and a
// walk over the code lengths for the longer ones.
class HuffmanCode {
 public:
  // False when the lengths over-subscribe the code space. An incomplete code is
  // accepted; its unused bit patterns are refused when met.
  bool build(const std::uint8_t* lengths, unsigned n) {
    counts_.fill(0);
    fast_.fill(0);
    // Symbols of length 0 are counted and then dropped, since they have no code.
    for (unsigned s = 0; s < n; ++s) counts_[lengths[s]]++;
    counts_[0] = 0;
    // Counts the free code space level by level; three codes of length 1 give 2 - 3 = -1 and are
    // refused.
    int left = 1;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      left <<= 1;
      left -= counts_[len];
      if (left < 0) return false;
    }
    // offsets[len] is where symbols of that length begin in symbols_, so symbols come out sorted
    // by length and then by value, as canonical codes need.
    std::array<std::uint16_t, kMaxCodeBits + 2> offsets{};
    for (unsigned len = 1; len <= kMaxCodeBits; ++len)
      offsets[len + 1] = offsets[len] + counts_[len];
    for (unsigned s = 0; s < n; ++s) {
      if (lengths[s] != 0) symbols_[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
    }
    // Fill the fast table from the canonical codes, bit-reversed.
    std::uint32_t code = 0;
    unsigned index = 0;
    for (unsigned len = 1; len <= kFastBits; ++len) {
      for (unsigned i = 0; i < counts_[len]; ++i, ++index, ++code) {
        std::uint32_t reversed = 0;
        for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
        // Length goes above bit 9 and the symbol into the low 9 bits; the length is at least 1, so
        // an entry is never 0 and 0 can mean no short code.
        auto entry = static_cast<std::uint16_t>((len << 9) | symbols_[index]);
        // A code of length 3 is stored at its reversed value and every 8th slot after it, 128
        // slots in all, so any following bits hit it.
        for (std::uint32_t fill = reversed; fill < (1u << kFastBits); fill += 1u << len) {
          fast_[fill] = entry;
        }
      }
      // Moving to the next length doubles the running code, which is how canonical codes of that
      // length begin.
      code <<= 1;
    }
    return true;
  }

  // The next symbol, or -1 for a bit pattern that is no code.
  int decode(BitReader& bits) const {
    // Below 15 buffered bits the longest code might not fit, so the buffer is refilled first.
    if (bits.buffered() < kMaxCodeBits) bits.refill();
    std::uint32_t window = bits.peek();
    std::uint16_t entry = fast_[window & ((1u << kFastBits) - 1)];
    if (entry != 0) {
      bits.consume(entry >> 9);
      return entry & 0x1FF;
    }
    // The slow walk builds the code one bit at a time and compares it with the first code of each
    // length.
    int code = 0;
    int first = 0;
    int index = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      code |= static_cast<int>((window >> (len - 1)) & 1u);
      int count = counts_[len];
      // The code belongs to this length when it lies below first + count; its place among that
      // length's symbols is code - first.
      if (code - count < first) {
        bits.consume(len);
        return symbols_[static_cast<std::size_t>(index + (code - first))];
      }
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    // No length matched: the bits form a pattern left unused by an incomplete code.
    return -1;
  }

 private:
  std::array<std::uint16_t, kMaxCodeBits + 1> counts_{};
  std::array<std::uint16_t, kLitLenSymbols> symbols_{};
  std::array<std::uint16_t, 1u << kFastBits> fast_{};
};

class Deflate64Decoder final : public Decoder {
 public:
  explicit Deflate64Decoder(CompressedInput input)
      : bits_(std::move(input)), window_(kWindowSize) {}

  // A decoder that failed once returns the same message on every later call.
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (failed_) return errors::plain(*failed_);
    std::size_t n = 0;
    // Each step ends on a state change or a full `out`; the loop stops once `out` is full or the
    // stream is done.
    while (n < out.size() && state_ != State::kDone) {
      std::optional<std::string_view> problem;
      switch (state_) {
        case State::kBlockHeader:
          problem = read_block_header();
          break;
        case State::kStored:
          // After the header was aligned, each stored byte is taken as 8 bits from the same
          // buffer, which may already hold some of them.
          while (stored_left_ > 0 && n < out.size()) {
            emit(out[n++], static_cast<std::uint8_t>(bits_.take(8)));
            --stored_left_;
          }
          if (stored_left_ == 0) state_ = State::kBlockHeader;
          break;
        case State::kHuffman:
          problem = decode_symbols(out, n);
          break;
        case State::kCopy:
          copy_match(out, n);
          break;
        case State::kDone:
          break;
      }
      // A read failure of the source comes first, so its own text is kept instead of the
      // truncation message.
      if (bits_.failure()) return fail_with(std::move(*bits_.failure()));
      // Running short of input is checked after every step, since the bit reader goes on returning
      // zeros.
      if (!problem && bits_.ran_short()) problem = errors::kTruncatedStream;
      if (problem) return fail_with(errors::plain(*problem));
    }
    return n;
  }

 private:
  enum class State { kBlockHeader, kStored, kHuffman, kCopy, kDone };

  Result<std::size_t> fail_with(Error error) {
    failed_ = error.message;
    return error;
  }

  // total_ counts every byte ever produced, so its low 16 bits give the next window slot.
  void emit(std::uint8_t& slot, std::uint8_t byte) {
    slot = byte;
    window_[static_cast<std::size_t>(total_ & (kWindowSize - 1))] = byte;
    ++total_;
  }

  std::optional<std::string_view> read_block_header() {
    // The final flag is checked only at the header after the final block, so that block's content
    // is fully produced first.
    if (last_block_) {
      state_ = State::kDone;
      return std::nullopt;
    }
    last_block_ = bits_.take(1) != 0;
    switch (bits_.take(2)) {
      case 0: {
        // A stored block's two 16-bit lengths begin on a byte boundary.
        bits_.align_to_byte();
        std::uint32_t length = bits_.take(16);
        std::uint32_t complement = bits_.take(16);
        if (bits_.ran_short()) return errors::kTruncatedStream;
        // The second length must be the bitwise complement of the first.
        if ((length ^ 0xFFFFu) != complement) return errors::kDeflateBadStoredLength;
        stored_left_ = length;
        state_ = State::kStored;
        return std::nullopt;
      }
      case 1:
        build_fixed_codes();
        state_ = State::kHuffman;
        return std::nullopt;
      case 2: {
        auto problem = read_dynamic_codes();
        if (!problem) state_ = State::kHuffman;
        return problem;
      }
      default:
        return errors::kDeflateBadBlockType;
    }
  }

  void build_fixed_codes() {
    std::array<std::uint8_t, kLitLenSymbols> lengths{};
    for (unsigned s = 0; s < 144; ++s) lengths[s] = 8;
    for (unsigned s = 144; s < 256; ++s) lengths[s] = 9;
    for (unsigned s = 256; s < 280; ++s) lengths[s] = 7;
    for (unsigned s = 280; s < 288; ++s) lengths[s] = 8;
    literal_lengths_.build(lengths.data(), kLitLenSymbols);
    std::array<std::uint8_t, kDistanceSymbols> distances;
    distances.fill(5);
    distances_.build(distances.data(), kDistanceSymbols);
  }

  // Five bits of count never name more symbols than the tables hold.
  static_assert(31 + 257 <= kLitLenSymbols && 31 + 1 <= kDistanceSymbols);

  std::optional<std::string_view> read_dynamic_codes() {
    // The counts come as 5, 5 and 4 bits, giving 257 to 288 literal/length codes, 1 to 32 distance
    // codes and 4 to 19 code-length codes.
    unsigned literal_count = bits_.take(5) + 257;
    unsigned distance_count = bits_.take(5) + 1;
    unsigned code_length_count = bits_.take(4) + 4;

    std::array<std::uint8_t, 19> code_lengths{};
    for (unsigned i = 0; i < code_length_count; ++i) {
      code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(bits_.take(3));
    }
    if (bits_.ran_short()) return errors::kTruncatedStream;
    HuffmanCode code_length_code;
    if (!code_length_code.build(code_lengths.data(), 19)) return errors::kDeflateBadCodeLengths;

    std::array<std::uint8_t, kLitLenSymbols + kDistanceSymbols> lengths{};
    unsigned total = literal_count + distance_count;
    unsigned i = 0;
    // Literal and distance lengths are decoded into one array, so a repeat may run across from one
    // table into the other.
    while (i < total) {
      int symbol = code_length_code.decode(bits_);
      if (bits_.ran_short()) return errors::kTruncatedStream;
      if (symbol < 0) return errors::kDeflateBadCodeLengths;
      if (symbol < 16) {
        lengths[i++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t value = 0;
      unsigned repeat = 0;
      if (symbol == 16) {
        // Symbol 16 repeats the previous length 3 to 6 times and so needs a length before it.
        if (i == 0) return errors::kDeflateBadRepeat;
        value = lengths[i - 1];
        repeat = 3 + bits_.take(2);
      } else if (symbol == 17) {
        repeat = 3 + bits_.take(3);
      } else {
        repeat = 11 + bits_.take(7);
      }
      // A repeat may not go past the number of lengths the header declared.
      if (i + repeat > total) return errors::kDeflateBadRepeat;
      while (repeat-- > 0) lengths[i++] = value;
    }
    // Without a code for symbol 256 the block could never end.
    if (lengths[256] == 0) return errors::kDeflateBadLitLen;
    if (!literal_lengths_.build(lengths.data(), literal_count)) return errors::kDeflateBadLitLen;
    if (!distances_.build(lengths.data() + literal_count, distance_count)) {
      return errors::kDeflateBadDistances;
    }
    return std::nullopt;
  }

  std::optional<std::string_view> decode_symbols(std::span<std::uint8_t> out, std::size_t& n) {
    while (n < out.size()) {
      int symbol = literal_lengths_.decode(bits_);
      if (bits_.ran_short()) return errors::kTruncatedStream;
      if (symbol < 0) return errors::kDeflateBadCode;
      if (symbol < 256) {
        emit(out[n++], static_cast<std::uint8_t>(symbol));
        continue;
      }
      if (symbol == 256) {
        state_ = State::kBlockHeader;
        return std::nullopt;
      }
      // Symbols 286 and 287 have codes only in the fixed table and are refused here as lengths.
      unsigned length_index = static_cast<unsigned>(symbol) - 257;
      if (length_index >= kLengthBase.size()) return errors::kDeflateBadCode;
      // Symbol 265, for example, is index 8: base 11 plus one extra bit, so a length of 11 or 12.
      copy_left_ = kLengthBase[length_index] + bits_.take(kLengthExtra[length_index]);
      int distance_symbol = distances_.decode(bits_);
      if (bits_.ran_short()) return errors::kTruncatedStream;
      if (distance_symbol < 0) return errors::kDeflateBadCode;
      auto d = static_cast<unsigned>(distance_symbol);
      distance_ = kDistanceBase[d] + bits_.take(kDistanceExtra[d]);
      if (bits_.ran_short()) return errors::kTruncatedStream;
      // A match may not reach back before the first byte produced.
      if (distance_ > total_) return errors::kDeflateTooFarBack;
      state_ = State::kCopy;
      // The match is copied at once, and may fill `out` part of the way through.
      copy_match(out, n);
      // copy_match left the state at kCopy, so the rest of the match is copied on the next read.
      if (state_ == State::kCopy) return std::nullopt;  // out is full
    }
    return std::nullopt;
  }

  // Copies one byte at a time, so a match longer than its distance repeats bytes it has just
  // written; distance 1 and length 5 repeat the last byte five times.
  void copy_match(std::span<std::uint8_t> out, std::size_t& n) {
    while (copy_left_ > 0 && n < out.size()) {
      std::uint8_t byte =
          window_[static_cast<std::size_t>((total_ - distance_) & (kWindowSize - 1))];
      emit(out[n++], byte);
      --copy_left_;
    }
    if (copy_left_ == 0) state_ = State::kHuffman;
  }

  BitReader bits_;
  std::vector<std::uint8_t> window_;
  std::uint64_t total_ = 0;
  State state_ = State::kBlockHeader;
  bool last_block_ = false;
  std::uint32_t stored_left_ = 0;
  std::uint32_t copy_left_ = 0;
  std::uint32_t distance_ = 0;
  HuffmanCode literal_lengths_;
  HuffmanCode distances_;
  std::optional<std::string> failed_;
};

}  // namespace

// Only the Decoder interface leaves this file; the input moves into the decoder's bit reader.
std::unique_ptr<Decoder> make_deflate64_decoder(CompressedInput input) {
  return std::make_unique<Deflate64Decoder>(std::move(input));
}

}  // namespace vandel::zip
