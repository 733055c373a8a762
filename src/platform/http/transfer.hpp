#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/http/http_client.hpp"

namespace vandel::http::detail {

// Internal to the HTTP layer. Follows the heads libcurl sees (1xx, followed redirects, the final
// one) and hands the final head and the body pieces to the caller's handlers.
class Transfer {
 public:
  using Clock = std::chrono::steady_clock;

  Transfer(const HeadHandler& on_head, const ChunkHandler& on_chunk,
           std::chrono::milliseconds stall_limit);

  // libcurl's callbacks; `user` is the Transfer. No exception leaves them: a throwing
  // handler aborts the transfer instead.
  static std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* user);
  static int progress_callback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  // Hands a final head that libcurl ended the transfer on (an unfollowed redirect).
  void deliver_last_head();
  // After libcurl returns, however it ended: hands over the body bytes still held, so the
  // caller has every byte that arrived. False when the handler threw.
  bool hand_rest();

  const ResponseHead& head() const { return current_; }
  bool delivered() const { return delivered_; }  // the caller has the final head
  bool head_complete() const { return head_complete_; }
  bool stopped() const { return stopped_; }     // a handler asked to stop
  bool held_redirect() const { return held_; }  // a redirect libcurl may follow

 private:
  bool on_header_line(std::string_view line);
  bool on_body(std::string_view data);
  bool deliver();
  bool hand_held();

  // libcurl hands the body over in pieces of one TLS record (16 KiB); the caller gets
  // them gathered into pieces of up to kGather bytes, held at most kHoldLimit, so that
  // per-piece work (a progress event each) stays small on fast links and timely on slow
  // ones.
  static constexpr std::size_t kGather = 256 * 1024;
  static constexpr std::chrono::milliseconds kHoldLimit{100};

  const HeadHandler& on_head_;
  const ChunkHandler& on_chunk_;
  std::chrono::milliseconds stall_limit_;
  Clock::time_point last_byte_;
  std::string held_body_;
  Clock::time_point last_handed_;

  ResponseHead current_;
  bool current_has_location_ = false;
  bool head_complete_ = false;
  bool held_ = false;
  bool delivered_ = false;
  bool stopped_ = false;
};

}  // namespace vandel::http::detail
