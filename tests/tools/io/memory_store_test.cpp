#include <atomic>
#include <thread>

#include "tests/tools/io/io_fixture.h"
#include "tools/io/memory_internal.h"

namespace {

std::atomic<std::uint64_t> g_now{1000};
std::uint64_t FakeNow() { return g_now.load(); }

struct MemoryStore : IoTest {
  void SetUp() override {
    IoTest::SetUp();
    INT_MemorySetClock(FakeNow);
  }
  void TearDown() override {
    INT_MemorySetClock(nullptr);
    IoTest::TearDown();
  }
  std::string List(int mode, const std::string& pattern = "") {
    return INT_WstrToUtf8(MCP_MemoryListKeys(mode, INT_Utf8ToWstr(pattern)));
  }
};

TEST_F(MemoryStore, TempEntriesExpireByElapsedTimeAndThenTheFileAnswers) {
  ASSERT_EQ(Store("k", "temp", kMemTemp, 2), 1);
  ASSERT_EQ(Store("never", "x", kMemTemp, -5), 1);
  g_now += 2000;
  EXPECT_EQ(Recall("k"), "temp");  // not yet later than the expiry
  g_now += 1;
  EXPECT_EQ(X_AU(u"k"), 1);  // an expired entry still exists until it is met
  int found = 1, from_temp = 1;
  std::string tier = "x";
  EXPECT_EQ(MCP_MemoryRecallEx(u"k", found, from_temp, tier), "");
  EXPECT_EQ(found, 0);
  EXPECT_EQ(X_AU(u"k"), 0);
  ASSERT_EQ(Store("k", "file", kMemPermanent), 1);
  ASSERT_EQ(Store("k", "temp", kMemTemp, 1), 1);
  g_now += 5000;
  EXPECT_EQ(MCP_MemoryRecallEx(u"k", found, from_temp, tier), "file");
  EXPECT_EQ(tier, "PERMANENT");
  EXPECT_EQ(Recall("never"), "x");
}

TEST_F(MemoryStore, PermanentEntriesAreUtf16FilesWithoutMarkAndTheCacheFollowsAStore) {
  ASSERT_EQ(Store("p", "one", kMemPermanent), 1);
  EXPECT_EQ(Recall("p"), "one");  // cached now
  ASSERT_EQ(Store("p", "twö", kMemPermanent), 1);
  EXPECT_EQ(Recall("p"), "twö");
  EXPECT_EQ(tmp.get("Memory/p"), std::string("t\0w\0\xF6\0", 6));
  EXPECT_EQ(List(2), "p\r\np");  // the file and its cached copy
  // Keys differing in case are two TEMP entries; a key of wildcards only has no name at all.
  ASSERT_EQ(Store("Case", "a"), 1);
  ASSERT_EQ(Store("case", "b"), 1);
  EXPECT_EQ(Recall("Case") + Recall("case"), "ab");
  EXPECT_EQ(Store("*?", "x", kMemTemp), 0);
  EXPECT_EQ(Store("*?", "x", kMemPermanent), 0);
}

TEST_F(MemoryStore, PermanentFilesAreReadByTheirLength) {
  std::filesystem::create_directories(tmp.path() / "Memory");
  const struct {
    const char* name;
    std::string bytes;
    std::string value;
  } cases[] = {
      {"bom", std::string("\xFF\xFE" "A\0", 4), "A"},
      {"odd", std::string("A\0B", 3), "A"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    tmp.put(std::string("Memory/") + c.name, c.bytes);
    int found = 0, from_temp = 1;
    std::string tier;
    EXPECT_EQ(MCP_MemoryRecallEx(INT_Utf8ToWstr(c.name), found, from_temp, tier), c.value) << c.name;
    EXPECT_EQ(found, 1) << c.name;
    EXPECT_EQ(from_temp, 0) << c.name;
    EXPECT_EQ(tier, "PERMANENT") << c.name;
  }
}

TEST_F(MemoryStore, PermanentKeysThatWouldLeaveTheFolderAreRefused) {
  for (const char* key : {"../up", "..", "a/b", "a\\b", "C:evil"}) {
    EXPECT_EQ(Store(key, "v", kMemPermanent), 0) << key;
  }
  EXPECT_EQ(MCP_MemoryStore(std::u16string(u"a\0b", 3), u"v", kMemPermanent), 0);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "up"));
  EXPECT_EQ(List(1), "");
  EXPECT_EQ(Store("fm::ok", "v", kMemPermanent), 1);  // ":" inside a key is no drive
  EXPECT_EQ(Recall("fm::ok"), "v");
}

// A value, the TEMP tier and the memory folder each have a bound (small
// here); a store past one is refused with its reason and changes nothing,
// and room comes back when entries go.
TEST_F(MemoryStore, ValuesAndBothTiersAreBounded) {
  INT_MemorySetBounds(10, 30, 40);
  struct Reset {
    ~Reset() { INT_MemorySetBounds(0, 0, 0); }
  } reset;
  auto refusal = [] { return INT_WstrToUtf8(MCP_MemoryStoreRefusal()); };
  EXPECT_EQ(Store("v", std::string(11, 'x')), 0);
  EXPECT_EQ(refusal(), "The value is too large for the memory store: it holds 11 characters; at most 10 are stored.");
  EXPECT_EQ(Store("v", std::string(11, 'x'), kMemPermanent), 0);
  EXPECT_EQ(Store("v", std::string(10, 'x')), 1);
  EXPECT_EQ(refusal(), "");
  // Keys count too: "a" + 10, "b" + 10, then "c" + 10 would make 33.
  EXPECT_EQ(Store("a", std::string(10, 'a')), 1);
  EXPECT_EQ(Store("c", std::string(10, 'c')), 0);
  EXPECT_EQ(refusal(), "The memory store is full: its temporary values would hold 33 characters; at most 30 are held.");
  EXPECT_EQ(Recall("c"), "");
  EXPECT_EQ(Store("v", "short"), 1);  // replacing frees the old value's room
  EXPECT_EQ(Store("c", std::string(10, 'c')), 1);
  EXPECT_EQ(MCP_MemoryDeleteKey(u"a"), 1);
  EXPECT_EQ(Store("d", std::string(9, 'd')), 1);
  // PERMANENT: two bytes a unit; a replaced file does not count against itself.
  EXPECT_EQ(Store("p", std::string(10, 'p'), kMemPermanent), 1);
  EXPECT_EQ(Store("p", std::string(10, 'q'), kMemPermanent), 1);
  EXPECT_EQ(Store("r", std::string(10, 'r'), kMemPermanent), 1);
  EXPECT_EQ(Store("s", "s", kMemPermanent), 0);
  EXPECT_EQ(refusal(), "The memory store is full: its permanent values would take 42 bytes; at most 40 are kept.");
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "Memory" / "s"));
}

// A PERMANENT store cut short by kill -9 leaves its temporary file in the
// folder: it is never listed as a key, and the start-up removes it.
TEST_F(MemoryStore, TemporaryFilesOfInterruptedStoresAreNoKeys) {
  ASSERT_EQ(Store("~note.tmp", "a key of the client's", kMemPermanent), 1);
  tmp.put("Memory/~33000.5121234.tmp", "partial");
  EXPECT_EQ(List(1), "~note.tmp");
  const std::vector<std::u16string> removed = MCP_MemoryRemoveInterruptedWrites();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_TRUE(removed[0].ends_with(u"~33000.5121234.tmp"));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "Memory" / "~33000.5121234.tmp"));
  EXPECT_EQ(Recall("~note.tmp"), "a key of the client's");
}

TEST_F(MemoryStore, DeleteAndListByPattern) {
  for (const char* k : {"Loop-Tool-1", "Loop-Tool-2", "Loop-Tool-12", "other"}) ASSERT_EQ(Store(k, "v"), 1);
  EXPECT_EQ(List(0, "loop-tool-*"), "Loop-Tool-1\r\nLoop-Tool-12\r\nLoop-Tool-2");
  EXPECT_EQ(MCP_MemoryDeleteByPattern(u"Loop-Tool-#"), 2);
  EXPECT_EQ(List(0), "Loop-Tool-12\r\nother");
  ASSERT_EQ(Store("BaseDir", "C:\\w\\", kMemPermanent), 1);
  EXPECT_EQ(MCP_MemoryDeleteKey(u"Loop-Tool-1*"), 0);  // exact keys only
  EXPECT_EQ(MCP_MemoryDeleteByPattern(u"*"), 3);
  EXPECT_EQ(List(2), "");
}

TEST_F(MemoryStore, MaintenanceRemovesExpiredAndOrphanedEntriesOnly) {
  ASSERT_EQ(MCP_MemoryStore(u"orphan", u"v", kMemTemp, 0, 0x7FFFFFF0), 1);  // no such process
  ASSERT_EQ(Store("ttl", "v", kMemTemp, 1), 1);
  ASSERT_EQ(Store("keep", "v"), 1);
  MemoryMaintenance();
  EXPECT_EQ(List(0), "keep\r\nttl");
  g_now += 1000;
  MemoryMaintenance();
  EXPECT_EQ(List(0), "keep");
}

TEST_F(MemoryStore, ConcurrentClientsNeverLoseOrMixEntries) {
  constexpr int kThreads = 8, kRounds = 200;
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &bad] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string key = "t" + std::to_string(t) + "-" + std::to_string(i % 5);
        const std::string value = key + "#" + std::to_string(i);
        const int persist = i % 4 == 0 ? kMemPermanent : kMemTemp;
        if (!Store(key, value, persist)) ++bad;
        if (Recall(key) != value) ++bad;
        if (i % 7 == 0 && MCP_MemoryDeleteKey(INT_Utf8ToWstr(key)) < 1) ++bad;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
