/*
 * Joins a patch URL as plain text and downloads its whole body. Each call makes a fresh HTTP
 * client from the configuration's default options.
 */
#include "updates/download_patch.hpp"

#include "platform/http/http_client.hpp"
#include "state/http_options.hpp"

namespace vandel {

std::string patch_url(const Config& config, const std::string& file) {
  return config.patch_base_url + "/" + file;
}

Result<std::string> download_patch(const Config& config, const std::string& file) {
  auto client = http::Client::make(default_http_options(config));
  if (!client) return std::move(client).take_error();
  auto response = client->get({patch_url(config, file)});
  if (!response) return std::move(response).take_error();
  // The response status is never looked at, so an error page comes back as the body.
  return std::move(response->body);
}

}  // namespace vandel
