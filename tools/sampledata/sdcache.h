// Sets already made, kept for test runs (TORVANE_SAMPLE_CACHE): see sdcache.cpp.
#pragma once

#include <functional>
#include <string>

// Runs build() to make the set from src into out, unless TORVANE_SAMPLE_CACHE names a folder that
// holds the set of the same builder and sources, which is then copied into out. A set made anew is
// stored there. Returns what build() returned, or 0 for a copy.
int sdCachedBuild(const std::string& src, const std::string& out, const std::function<int()>& build);
