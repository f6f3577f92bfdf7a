// The store of flood-sized batch buffers: what it keeps, its bound, and that a kept buffer
// serves one live batch at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "marnox/web/event_batch.hpp"

using namespace marnox::web;

namespace {

constexpr std::size_t kSmallest = BatchBuffers::kSmallest, kLargest = BatchBuffers::kLargest;

// A batch with one event whose payload fills `bytes` with `fill`.
EventBatch flood_batch(std::size_t bytes, char fill) {
  EventBatch b;
  b.begin("kolm:output");
  std::memset(b.reserve(bytes), fill, bytes);
  b.commit(bytes);
  b.end();
  return b;
}

}  // namespace

TEST(BatchBuffers, KeepsOnlyFloodSizesUnderItsBoundAndHandsEachOutOnce) {
  BatchBuffers store(4 * kSmallest);
  // Sizes it does not keep are freed (the sanitizer sees any that leaks or is freed twice).
  store.give(new char[kSmallest - 1], kSmallest - 1);
  store.give(new char[kLargest + 1], kLargest + 1);
  store.give(nullptr, 0);
  EXPECT_EQ(store.bytes(), 0u);

  std::set<char*> given;
  for (const std::size_t cap : {kSmallest, 2 * kSmallest, kSmallest, kSmallest}) {
    char* b = new char[cap];
    given.insert(b);
    store.give(b, cap);
    EXPECT_LE(store.bytes(), store.bound());
  }
  // Full: 4 * kSmallest held after the first three; the fourth did not fit and was freed.
  EXPECT_EQ(store.bytes(), 4 * kSmallest);

  std::size_t cap = 0;
  EXPECT_EQ(store.take(2 * kSmallest + 1, cap), nullptr);
  char* big = store.take(kSmallest + 1, cap);  // only the larger one fits
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(cap, 2 * kSmallest);
  EXPECT_EQ(store.bytes(), 2 * kSmallest);
  std::set<char*> taken = {big};
  for (int i = 0; i < 2; ++i) {
    char* b = store.take(100, cap);  // the smallest that fits
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(cap, kSmallest);
    EXPECT_TRUE(taken.insert(b).second) << "handed out twice";
  }
  EXPECT_EQ(store.take(1, cap), nullptr);
  EXPECT_EQ(store.bytes(), 0u);
  for (char* b : taken) {
    EXPECT_TRUE(given.count(b));
    store.give(b, b == big ? 2 * kSmallest : kSmallest);
  }
  EXPECT_EQ(store.bytes(), 4 * kSmallest);
}

// Batches of a flood, from several threads, made and let go in a shuffled order: no two
// live batches ever share memory, each keeps its own bytes, and the shared store stays
// within its bound.
TEST(BatchBuffers, EachLiveBatchHasItsOwnBuffer) {
  BatchBuffers& store = BatchBuffers::shared();
  const std::vector<std::size_t> sizes = {kSmallest, 300u << 10, kSmallest + 7, kLargest - 100, 5000, kLargest + 1};
  auto worker = [&](int t) {
    std::vector<EventBatch> live;
    for (int round = 0; round < 24; ++round) {
      const char fill = static_cast<char>('a' + (t * 7 + round) % 26);
      live.push_back(flood_batch(sizes[(round + t) % sizes.size()], fill));
      if (round % 3 == 2) live.erase(live.begin() + (round % static_cast<int>(live.size())));
      // A batch that grows out of a buffer gives it back and takes another.
      if (round % 5 == 4) {
        EventBatch& g = live.back();
        const std::size_t more = 200u << 10;
        std::memset(g.reserve(more), fill, more);
        g.begin("kolm:more");
        std::memset(g.reserve(more), fill, more);
        g.commit(more);
        g.end();
      }
      EXPECT_LE(store.bytes(), store.bound());
      for (const auto& b : live) {
        const auto payload = b[0].payload;
        EXPECT_EQ(payload.find_first_not_of(payload[0]), std::string_view::npos) << "written over by another batch";
      }
    }
    return live;
  };
  std::vector<std::vector<EventBatch>> kept(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { kept[t] = worker(t); });
  for (auto& th : threads) th.join();
  // What is still alive occupies disjoint memory.
  std::vector<std::pair<const char*, const char*>> spans;
  for (const auto& live : kept)
    for (const auto& b : live) {
      const auto last = b[b.size() - 1].payload;
      spans.emplace_back(b[0].name.data(), last.data() + last.size());
    }
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);
  kept.clear();
  EXPECT_LE(store.bytes(), store.bound());
  EXPECT_EQ(store.bound(), kDefaultEventBudget / 2);
}

namespace {

// A string of `capacity` bytes of room, its first `size` of them `fill`.
std::string text_of(std::size_t capacity, std::size_t size = 1, char fill = 'x') {
  std::string s;
  s.reserve(capacity);
  s.assign(size, fill);
  return s;
}

}  // namespace

// The spent text of a large payload: kept only at the sizes it is for, only while a link's
// reader runs, handed out only into a range of room, and given back by a far smaller item
// or by the last reader's end. A text it should have dropped would be a large list's memory
// held for as long as the process lives.
TEST(SpentText, KeepsOneLargeTextWhileAReaderRunsAndGivesItBack) {
  constexpr std::size_t kSmallestText = SpentText::kSmallest, kLargestText = SpentText::kLargest;
  SpentText store;
  store.give(text_of(4 * kSmallestText));
  EXPECT_EQ(store.bytes(), 0u) << "kept with no reader";
  {
    const SpentText::Use reader(store);
    struct Case {
      const char* name;
      std::size_t capacity;
      bool kept;
    };
    const Case cases[] = {
        {"under the smallest size", kSmallestText - 4096, false},
        {"the smallest size", kSmallestText, true},
        {"over the largest size", kLargestText + 4096, false},
        {"a list's size", 44u << 20, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      (void)store.take(0, ~std::size_t{0});
      std::string t = text_of(c.capacity);
      const std::size_t capacity = t.capacity();
      store.give(std::move(t));
      EXPECT_EQ(store.bytes(), c.kept ? capacity : 0u);
    }
    // The latest text given takes the place of the one before.
    store.give(text_of(8 * kSmallestText, 100, 'b'));
    const std::size_t kept = store.bytes();
    ASSERT_GE(kept, 8 * kSmallestText);
    EXPECT_TRUE(store.take(kept + 1, ~std::size_t{0}).empty()) << "handed out too little room";
    EXPECT_TRUE(store.take(0, kept - 1).empty()) << "handed out more room than asked for";
    EXPECT_EQ(store.bytes(), kept);
    std::string taken = store.take(kept, kept);
    EXPECT_EQ(taken.capacity(), kept);
    EXPECT_EQ(taken, std::string(100, 'b'));
    EXPECT_EQ(store.bytes(), 0u) << "handed out and kept";
    store.give(std::move(taken));
    // An item about as large as the text leaves it; one far smaller (a pong) takes it.
    store.fit(kept / SpentText::kFitRatio);
    EXPECT_EQ(store.bytes(), kept);
    store.fit(kept / SpentText::kFitRatio - 1);
    EXPECT_EQ(store.bytes(), 0u);
    // With two readers, the first to end leaves the text to the other.
    store.give(text_of(2 * kSmallestText));
    {
      const SpentText::Use other(store);
    }
    EXPECT_GE(store.bytes(), 2 * kSmallestText);
  }
  EXPECT_EQ(store.bytes(), 0u) << "kept after the last reader ended";
}
