/*
 * Opens an allowed web, mail or phone address with the system's default handler.
 */
#pragma once

#include <string>

#include "common/result.hpp"

namespace vandel {

Status open_url(const std::string& url);

}  // namespace vandel
