#include "foundation/http_body_read.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr std::uint64_t kBudget = HTP_kBodyBudgetBytes;

// Reads holding these shares beside a last response; one of them asks for
// more while the budget is full: who yields, and whether it gets the room.
TEST(HttpBodyRead, WhoYieldsWhenTheBudgetIsFull) {
  const struct {
    const char* what;
    std::vector<std::uint64_t> reads;
    std::uint64_t last_response;
    std::size_t asker;
    std::uint64_t bytes;
    int yields;  // -1: none
    bool granted;
  } cases[] = {
      {"the largest yields to a smaller one", {kBudget - 1000, 500}, 0, 1, 1000, 0, true},
      {"the largest read, not the next", {kBudget - 3000, 1000, 500}, 0, 2, 3000, 0, true},
      {"the largest in need fails itself", {kBudget - 1000, 500}, 0, 0, 1000, -1, false},
      {"equal shares: the one in need fails", {1000, 1000}, kBudget - 2000, 1, 10, -1, false},
      {"a share that makes no room is kept", {2000, 500}, kBudget - 3000, 1, 5000, -1, false},
      {"a last response is never taken", {500}, kBudget - 600, 0, 1000, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(HTP_BodyBudgetInUse(), 0u);
    HTP_BodyCharge last;
    ASSERT_TRUE(last.Grow(c.last_response));
    std::deque<HTP_BodyCharge> charges(c.reads.size());
    std::vector<std::unique_ptr<HTP_BodyRead>> reads;
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      reads.push_back(std::make_unique<HTP_BodyRead>(charges[i]));
      ASSERT_TRUE(reads[i]->Grow(c.reads[i]));
    }
    EXPECT_EQ(reads[c.asker]->Grow(c.bytes), c.granted);
    std::uint64_t in_use = last.Held();
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      const bool yielded = static_cast<int>(i) == c.yields;
      EXPECT_EQ(reads[i]->Yielded(), yielded) << i;
      std::uint64_t want = c.reads[i];
      if (yielded) want = 0;
      if (i == c.asker) want = c.granted ? c.reads[i] + c.bytes : 0;
      EXPECT_EQ(charges[i].Held(), want) << i;
      in_use += want;
    }
    EXPECT_EQ(last.Held(), c.last_response);
    EXPECT_EQ(HTP_BodyBudgetInUse(), in_use);
    // A read that yielded takes nothing more.
    if (c.yields >= 0) {
      EXPECT_FALSE(reads[static_cast<std::size_t>(c.yields)]->Grow(1));
    }
  }
  EXPECT_EQ(HTP_BodyBudgetInUse(), 0u);
}

// A read that ended stands for a whole body: it is never taken from, and
// one that yielded says so as it ends (its body must go too).
TEST(HttpBodyRead, AnEndedReadKeepsItsShare) {
  HTP_BodyCharge ended_charge, taken_charge, asker_charge;
  HTP_BodyRead ended(ended_charge), taken(taken_charge), asker(asker_charge);
  ASSERT_TRUE(ended.Grow(kBudget / 2));
  ASSERT_TRUE(taken.Grow(kBudget / 2 - 1000));
  EXPECT_FALSE(ended.Finish());
  ASSERT_TRUE(asker.Grow(500));
  EXPECT_TRUE(asker.Grow(1000));  // from `taken`, not the larger ended one
  EXPECT_EQ(ended_charge.Held(), kBudget / 2);
  EXPECT_EQ(taken_charge.Held(), 0u);
  EXPECT_TRUE(taken.Finish());
  EXPECT_FALSE(asker.Finish());
}

}  // namespace
