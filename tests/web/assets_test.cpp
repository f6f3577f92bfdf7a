#include "marnox/web/assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "brotli_store.hpp"
#include "marnox/web/context.hpp"

namespace marnox::web {
namespace {

using StoreFixture = testing::BrotliStore;

const std::string kIndex = "<!doctype html><div id=app></div>";
const std::string kWoff2 = std::string("wOF2") + std::string(40, '\x01');
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(20, '\0');
const std::string kWav = std::string("RIFF\x10\0\0\0WAVEfmt ", 16);

void standard(StoreFixture& f) {
  f.add("/index.html", kIndex);
  f.add("/assets/index-DOcdXerI.css", "body{}");
  f.add("/assets/index-CXlSTh5C.js", "export {}");
  f.add("/assets/KaTeX_Main-Regular-B22Nviop.woff2", kWoff2);
  f.add("/assets/notify-Dq6DoLvv.wav", kWav);
  f.add("/assets/en-AbCdEfGh.dic", "3\nhello\n");
  f.add("/icon.svg", kPng);  // an SVG that happens to start like a PNG keeps its SVG type
  f.add("/pwa-192x192.png", kPng);
  f.add("/docs/index.html", "<p>docs</p>");
  f.add("/assets/broken-12345678.js", std::string(4000, 'x'), /*damage=*/true);
}

TEST(AssetStore, GetIsExactAndDecodesWholeFile) {
  StoreFixture f;
  standard(f);
  auto s = f.store();
  EXPECT_EQ(s.get("/index.html"), kIndex);
  EXPECT_EQ(s.get("index.html"), std::nullopt);   // the leading "/" is part of the key
  EXPECT_EQ(s.get("/Index.html"), std::nullopt);  // case matters
  EXPECT_EQ(s.get("/assets/broken-12345678.js"), std::nullopt);  // damaged counts as absent
  EXPECT_TRUE(s.policy_hashes("/index.html").empty());
}

TEST(AssetStore, StreamWithTrailingBytesIsNotAFile) {
  StoreFixture f;
  f.add("/a.txt", "hello");
  auto s = f.store();
  auto e = s.entries()[0];
  std::string padded(reinterpret_cast<const char*>(e.data), e.stored_len);
  padded += "junk";
  AssetEntry bad{"/a.txt", reinterpret_cast<const unsigned char*>(padded.data()), padded.size(), 5};
  EXPECT_EQ(AssetStore(std::span(&bad, 1)).get("/a.txt"), std::nullopt);
}

struct ResolveCase {
  const char* request;
  const char* key;
  const char* type;
  bool csp;
};

TEST(ResolveAsset, CandidatesTypesAndPolicy) {
  StoreFixture f;
  standard(f);
  auto store = f.store();
  auto policy = default_content_policy();
  const ResolveCase cases[] = {
      {"/", "/index.html", "text/html", true},
      {"", "/index.html", "text/html", true},
      {"/index.html", "/index.html", "text/html", true},
      {"/index", "/index.html", "text/html", true},
      {"/docs", "/docs/index.html", "text/html", true},
      {"/assets/index-DOcdXerI.css", "/assets/index-DOcdXerI.css", "text/css", false},
      {"/assets/index-DOcdXerI.css/", "/assets/index-DOcdXerI.css", "text/css", false},
      {"/assets/index-CXlSTh5C.js", "/assets/index-CXlSTh5C.js", "text/javascript", false},
      {"/settings/profiles", "/index.html", "text/html", true},  // a view of the UI
      {"/Index.html", "/index.html", "text/html", true},         // through the last candidate
      {"/assets/KaTeX%5FMain%2DRegular-B22Nviop.woff2", "/assets/KaTeX_Main-Regular-B22Nviop.woff2",
       "font/woff2", false},
      {"/assets/notify-Dq6DoLvv.wav", "/assets/notify-Dq6DoLvv.wav", "audio/wav", false},
      {"/assets/en-AbCdEfGh.dic", "/assets/en-AbCdEfGh.dic", "text/html", false},
      {"/icon.svg", "/icon.svg", "image/svg+xml", false},
      {"/pwa-192x192.png", "/pwa-192x192.png", "image/png", false},
      {"/assets/broken-12345678.js", "/index.html", "text/javascript", true},
      {"index.html", "/index.html", "text/html", true},  // no leading "/" at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto a = resolve_asset(store, c.request, policy);
    ASSERT_TRUE(a.has_value()) << a.error();
    EXPECT_EQ(a->key, c.key);
    EXPECT_EQ(a->content_type, c.type);
    EXPECT_EQ(a->csp.has_value(), c.csp);
    if (c.csp) {
      EXPECT_EQ(*a->csp, policy.render());
    }
  }
}

TEST(ResolveAsset, FailsOnlyWithoutAnEntryPage) {
  StoreFixture f;
  f.add("/app.js", "1");
  f.add("/index.html", "x", /*damage=*/true);
  auto store = f.store();
  auto policy = default_content_policy();
  auto a = resolve_asset(store, "/nothing/here/", policy);
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error(), "asset not found: nothing/here");
  // Bytes that are not UTF-8 after percent-decoding become U+FFFD in the candidate.
  auto b = resolve_asset(store, "/a%FFb", policy);
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error(), "asset not found: a\xEF\xBF\xBD" "b");
  // A dangling "%" is kept as it is.
  auto c = resolve_asset(store, "/x%4", policy);
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error(), "asset not found: x%4");
}

TEST(ResolveAsset, HtmlWithBadUtf8IsRepaired) {
  StoreFixture f;
  f.add("/index.html", "a\xC3(b\xF0\x9F\x98\x80");
  auto store = f.store();
  auto a = resolve_asset(store, "/", default_content_policy());
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->bytes, "a\xEF\xBF\xBD(b\xF0\x9F\x98\x80");
}

TEST(ContentPolicy, RendersTheThirteenDirectives) {
  EXPECT_EQ(default_content_policy().render(),
            "base-uri 'self'; connect-src 'self' ipc: http://ipc.localhost http: https:; "
            "default-src 'self' ipc: http://ipc.localhost; font-src 'self' data:; "
            "form-action 'none'; frame-ancestors 'self'; frame-src 'self' data: blob:; "
            "img-src 'self' data: blob: https:; media-src 'self' data: blob:; object-src 'none'; "
            "script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
            "worker-src 'self'");
}

TEST(EmbeddedAssets, EveryEntryDecodesToItsRecordedSizeAndServesTheStatusPage) {
  auto store = AssetStore::embedded();
  ASSERT_FALSE(store.entries().empty());
  for (size_t i = 0; i < store.entries().size(); ++i) {
    const auto& e = store.entries()[i];
    if (i > 0) {
      EXPECT_LT(store.entries()[i - 1].path, e.path);
    }
    auto bytes = store.get(e.path);
    ASSERT_TRUE(bytes.has_value()) << e.path;
    EXPECT_EQ(bytes->size(), e.decoded_len) << e.path;
  }
  auto page = resolve_asset(store, "/", default_content_policy());
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->bytes.find("src=\"/app.js\""), std::string::npos);
  EXPECT_EQ(page->bytes.find("<script>"), std::string::npos) << "the page must not inline scripts";
}

}  // namespace
}  // namespace marnox::web
