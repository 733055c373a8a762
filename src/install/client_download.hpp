#pragma once

#include "common/config.hpp"
#include "common/result.hpp"
#include "common/app_handle.hpp"
#include "platform/os/folder.hpp"

namespace vandel {

// Brings the partial file up to the whole client archive: resumes it with a Range request
// (and If-Range, when the validator of the answer that started it is known) when it has
// bytes, restarts it on 200, and leaves it as it is on a 416 that names its length. A 416
// naming another length, or a 206 starting elsewhere, drops the partial file and starts
// again from zero, once. Ok means the archive is ready for extraction. On any failure the
// partial file still holds every byte received, in order, so the next run continues from
// its length.
// The partial file (Vandel.zip.tmp) lies in `folder` and is reached without following a link.
Status download_client_archive(const Config& config, AppHandle& app, const os::Folder& folder);

}  // namespace vandel
