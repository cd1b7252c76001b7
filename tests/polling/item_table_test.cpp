// The item table, its refusals and the page index, on the channel object itself.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "channel/modbus_master.h"
#include "fixtures/pty_pair.h"
#include "polling/items.h"

namespace item_table_test {

namespace {
struct TDef {
    int32_t Page, Slave, Area, Address, Access;
};

std::vector<int32_t> Pages(const TModbusMaster& m) {
    std::vector<int32_t> pages;
    for (int32_t i = 0; i < m.ItemsCount(); ++i)
        pages.push_back(m.Item(i)->Page);
    return pages;
}

std::vector<int32_t> PageIndex(const TModbusMaster& m) {
    return std::vector<int32_t>(m.PageItems(), m.PageItems() + m.PageItemCount());
}
} // namespace

TEST(ItemTable, RangesOfADefinition) {
    // Each row puts one field just outside its range and keeps the others valid, so a refusal
    // points to that field. The ranges are page 0 to 32767, slave 0 to 247, area 1 to 4, address 1
    // to 10000 and access 0 to 2.
    const TDef bad[] = {{-1, 1, 3, 1, 2},  {32768, 1, 3, 1, 2}, {0, -1, 3, 1, 2},
                        {0, 248, 3, 1, 2}, {0, 1, 0, 1, 2},     {0, 1, 5, 1, 2},
                        {0, 1, 3, 0, 2},   {0, 1, 3, 10001, 2}, {0, 1, 3, 1, -1},
                        {0, 1, 3, 1, 3}};
    TModbusMaster m;
    for (const TDef& d : bad) {
        SCOPED_TRACE(testing::Message() << d.Page << ' ' << d.Slave << ' ' << d.Area << ' '
                                        << d.Address << ' ' << d.Access);
        EXPECT_EQ(m.AddItem(d.Page, d.Slave, d.Area, d.Address, d.Access), -1);
    }
    EXPECT_EQ(m.ItemsCount(), 0);
    // The upper end of the ranges, then the lower end, must pass. The result is the new item's
    // index, 0 here because the refused rows left nothing in the table.
    EXPECT_EQ(m.AddItem(32767, 247, 4, 10000, 2), 0);
    EXPECT_EQ(m.AddItem(0, 0, 1, 1, 0), 1);
    ASSERT_EQ(m.AddItem(1, 2, 3, 4, 1), 2);
    for (const TDef& d : bad)
        EXPECT_FALSE(m.SetItem(2, d.Page, d.Slave, d.Area, d.Address, d.Access));
    int32_t def[5];
    ASSERT_TRUE(m.GetItem(2, def));
    EXPECT_EQ(std::vector<int32_t>(def, def + 5), (std::vector<int32_t>{1, 2, 3, 4, 1}));
}

TEST(ItemTable, InsertDeleteAndIndexChecks) {
    TModbusMaster m;
    EXPECT_EQ(m.InsertItem(0, 1, 1, 3, 1, 2), -1); // nothing to insert before
    for (int32_t page : {1, 2, 3})
        m.AddItem(page, 1, 3, 1, 2);
    EXPECT_EQ(m.InsertItem(3, 9, 1, 3, 1, 2), -1); // insert never appends
    EXPECT_EQ(m.InsertItem(-1, 9, 1, 3, 1, 2), -1);
    EXPECT_EQ(m.InsertItem(0, 9, 1, 3, 1, 2), 0);
    EXPECT_EQ(Pages(m), (std::vector<int32_t>{9, 1, 2, 3}));
    EXPECT_EQ(m.DeleteItem(4), 0);
    EXPECT_EQ(m.DeleteItem(-1), 0);
    EXPECT_EQ(m.DeleteItem(1), 1);
    EXPECT_EQ(Pages(m), (std::vector<int32_t>{9, 2, 3}));
    int32_t def[5];
    EXPECT_FALSE(m.GetItem(3, def));
    // Index 0 is valid here, so the refusal comes from the null buffer.
    EXPECT_FALSE(m.GetItem(0, nullptr));
    EXPECT_FALSE(m.SetItem(3, 0, 1, 3, 1, 2));
    EXPECT_EQ(m.GetItemState(3), -1);
    EXPECT_EQ(m.ClearItems(), 1);
    EXPECT_EQ(m.ItemsCount(), 0);
    EXPECT_EQ(m.ClearItems(), 1);
}

TEST(ItemTable, SetItemDropsValueAndPendingWrite) {
    TModbusMaster m;
    m.AddItem(0, 1, 3, 10, 2);
    ASSERT_TRUE(m.SetDecimalValue(0, 1234));
    EXPECT_EQ(m.GetItemState(0), StateWritePending);
    // Only the address changes, from 10 to 11. If the pending write survived, 1234 would go to a
    // register the host did not set.
    ASSERT_TRUE(m.SetItem(0, 0, 1, 3, 11, 2));
    EXPECT_EQ(m.GetItemState(0), StateUnread);
    EXPECT_EQ(m.Item(0)->WriteValue, 0);
    EXPECT_EQ(m.Item(0)->Value.load(), 0);
    EXPECT_EQ(m.Item(0)->Address, 11);
}

// Every edit is refused, and changes nothing, while the worker exists or the line is open.
void ExpectEditsRefused(TModbusMaster& m) {
    // The caller has to supply a table with one item at address 5, since the count and the address
    // below are compared with that.
    EXPECT_EQ(m.AddItem(0, 1, 3, 1, 2), -1);
    EXPECT_EQ(m.InsertItem(0, 0, 1, 3, 1, 2), -1);
    EXPECT_EQ(m.DeleteItem(0), 0);
    EXPECT_EQ(m.ClearItems(), 0);
    EXPECT_FALSE(m.SetItem(0, 0, 1, 3, 7, 2));
    EXPECT_EQ(m.ItemsCount(), 1);
    EXPECT_EQ(m.Item(0)->Address, 5);
    // Values and the page stay open to the host.
    EXPECT_TRUE(m.SetActivePage(3));
    EXPECT_TRUE(m.SetDecimalValue(0, 1));
}

TEST(ItemTable, EditsRefusedWhileStarted) {
    TModbusMaster m;
    m.AddItem(0, 1, 3, 5, 2);
    // No line has been opened, so here the worker alone causes the refusals.
    ASSERT_TRUE(m.StartComm());
    ExpectEditsRefused(m);
    EXPECT_TRUE(m.StopComm());
    EXPECT_EQ(m.AddItem(0, 1, 3, 6, 2), 1);
}

TEST(ItemTable, EditsRefusedWhileOpen) {
    TPtyPair pty;
    TModbusMaster m;
    m.AddItem(0, 1, 3, 5, 2);
    ASSERT_TRUE(m.SetCommDevice(pty.SlavePath()));
    ASSERT_TRUE(m.OpenComm());
    ExpectEditsRefused(m);
    EXPECT_TRUE(m.CloseComm());
    EXPECT_EQ(m.AddItem(0, 1, 3, 6, 2), 1);
}

// One host thread edits the table while another starts and stops the channel: each edit
// is refused or done whole, never under a worker that walks the table (ThreadSanitizer
// shows an edit that slipped past its refusal).
TEST(ItemTable, EditsRacingAStartAreRefusedOrDoneWhole) {
    TModbusMaster m;
    m.AddItem(1, 1, 3, 5, 2);
    std::atomic<bool> stop{false};
    std::thread host([&] {
        for (int n = 0; n < 1000000 && !stop; ++n) {
            // The results are ignored because a refusal and a completed edit are both right,
            // depending on where the other thread is between start and stop.
            m.AddItem(n % 3, 1, 3, 1 + n % 100, 2);
            m.SetItem(0, n % 3, 1, 3, 7, 2);
            if (n % 16 == 0) m.ClearItems();
        }
    });
    for (int k = 0; k < 300; ++k) {
        ASSERT_TRUE(m.StartComm());
        std::this_thread::yield();
        ASSERT_TRUE(m.StopComm());
    }
    stop = true;
    host.join();
    EXPECT_FALSE(m.IsStarted());
}

TEST(PageIndex, ActivePageAndPageZero) {
    TModbusMaster m;
    // Items 0 to 3 get pages 2, 0, 1 and 0. Items on page 0 belong to the index whichever page is
    // active, so page 1 gives item 2 plus items 1 and 3, in table order, and page 5, with no items
    // of its own, gives just 1 and 3.
    for (int32_t page : {2, 0, 1, 0})
        m.AddItem(page, 1, 3, 1, 2);
    struct {
        int32_t Active;
        std::vector<int32_t> Index;
    } cases[] = {{1, {1, 2, 3}}, {0, {1, 3}}, {5, {1, 3}}, {2, {0, 1, 3}}};
    for (const auto& c : cases) {
        ASSERT_TRUE(m.SetActivePage(c.Active));
        m.BuildPageIndex();
        EXPECT_EQ(m.PreparedPage(), c.Active);
        EXPECT_EQ(PageIndex(m), c.Index) << "active page " << c.Active;
    }
    EXPECT_FALSE(m.SetActivePage(-1));
    EXPECT_FALSE(m.SetActivePage(32768));
    EXPECT_EQ(m.GetActivePage(), 2);
}

TEST(PageIndex, NoItemOnThePageGivesAnEmptyIndex) {
    TModbusMaster m;
    m.AddItem(1, 1, 3, 1, 2);
    m.SetActivePage(5);
    m.BuildPageIndex();
    EXPECT_EQ(m.PageItemCount(), 0);
    // With no items the last position is 0 - 1 = -1, so the planner gets an empty range and has to
    // answer -1 with no first item in the block.
    EXPECT_EQ(m.PlanReadBlock(0, m.PageItemCount() - 1, true), -1);
    EXPECT_EQ(m.Block().FirstItem, -1);
}

TEST(PageIndex, RebuiltOnlyWhenThePageChangedOrAfterAStart) {
    TModbusMaster m;
    m.AddItem(1, 1, 3, 1, 2);
    m.SetActivePage(1);
    m.BuildPageIndex();
    ASSERT_EQ(PageIndex(m), std::vector<int32_t>{0});
    // An edit between two builds of the same page is not picked up by itself...
    m.InsertItem(0, 1, 1, 3, 2, 2);
    // The active page is still 1, so this build keeps the old index although the table now has two
    // items on that page.
    m.BuildPageIndex();
    EXPECT_EQ(PageIndex(m), std::vector<int32_t>{0});
    // ...but a start forgets the prepared page, so the first cycle builds afresh.
    ASSERT_TRUE(m.StartComm());
    // Whether or not the worker built the index before this stop, the build below has to list both
    // items.
    ASSERT_TRUE(m.StopComm());
    m.BuildPageIndex();
    EXPECT_EQ(PageIndex(m), (std::vector<int32_t>{0, 1}));
}

} // namespace item_table_test
