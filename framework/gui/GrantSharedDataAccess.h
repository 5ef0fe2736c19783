#pragma once
// The data folders are per user here, so nothing is widened: the call only tells whether the
// file or folder exists, as callers use the answer.
#include <string>

namespace zr {
namespace gui {

bool GrantSharedDataAccess(const std::string& path);

} // namespace gui
} // namespace zr
