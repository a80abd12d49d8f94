#pragma once

#include <atomic>

namespace tickwell {

// How many controls of the library exist; it must stay loaded while any does.
extern std::atomic<int> liveTickBoxes;

} // namespace tickwell
