#pragma once
// A small asset store built in memory the way the build tool builds the embedded one.
#include <brotli/encode.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "marnox/web/assets.hpp"

namespace marnox::web::testing {

class BrotliStore {
 public:
  // `damage` cuts the stream in half, so it no longer decodes.
  void add(std::string path, const std::string& bytes, bool damage = false) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    size_t n = out.size();
    if (!BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &n,
                               reinterpret_cast<uint8_t*>(out.data())))
      throw std::runtime_error("brotli failed");
    out.resize(n);
    if (damage) out.resize(out.size() / 2);
    paths_.push_back(std::move(path));
    blobs_.push_back(std::move(out));
    entries_.push_back({paths_.back(), reinterpret_cast<const unsigned char*>(blobs_.back().data()),
                        blobs_.back().size(), bytes.size()});
  }
  // The store refers to this object's memory: keep it alive as long as the store.
  AssetStore store() {
    std::sort(entries_.begin(), entries_.end(), [](auto& a, auto& b) { return a.path < b.path; });
    return AssetStore(entries_);
  }

 private:
  std::deque<std::string> paths_, blobs_;
  std::vector<AssetEntry> entries_;
};

}  // namespace marnox::web::testing
