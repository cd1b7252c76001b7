// The block planners, called directly: which items form one request, and the write data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/modbus_master.h"
#include "fixtures/bytes.h"
#include "polling/items.h"

namespace planning_test {

namespace {
// Field order matters, since the cases fill it by position: {5} is a cyclic holding register at
// address 5 of slave 1 on page 0, and {6, AccessCyclic, 2} moves it to slave 2.
struct TItem {
    int32_t Address;
    int32_t Access = AccessCyclic;
    int32_t Slave = 1;
    int32_t Area = AreaHoldingRegisters;
    int32_t Page = 0;
};

// Both ends are inclusive addresses, not item positions, so a block of one item at address 5 is
// {5, 5}.
struct TSpan {
    int32_t First, Last;
    bool operator==(const TSpan& o) const { return First == o.First && Last == o.Last; }
};

// Lets a failed comparison print spans as 5..6 instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const TSpan& s) {
    return os << s.First << ".." << s.Last;
}

// Items are numbered in the order added, which is how the tests address them afterwards. A failed
// ASSERT_GE leaves only this helper; the calling test goes on with fewer items.
void Fill(TModbusMaster& m, const std::vector<TItem>& items) {
    for (const TItem& i : items)
        ASSERT_GE(m.AddItem(i.Page, i.Slave, i.Area, i.Address, i.Access), 0);
}

// Plans from the first position to the last, as a pass does, and lists the blocks.
std::vector<TSpan> Blocks(TModbusMaster& m, bool write, bool usePageIndex = false) {
    // Positions count within the page index or the whole table, so the last one must come from the
    // same source the planner is told to use.
    int32_t last = (usePageIndex ? m.PageItemCount() : m.ItemsCount()) - 1;
    std::vector<TSpan> blocks;
    // The guard ends the loop after 1000 steps, so a planner that never reports the end fails the
    // test rather than hanging it.
    for (int32_t position = 0, guard = 0; guard < 1000; ++guard) {
        int32_t next = write ? m.PlanWriteBlock(position, last, usePageIndex)
                             : m.PlanReadBlock(position, last, usePageIndex);
        // The block is taken before the return value is looked at, because the call that plans the
        // final block also returns a negative next position. A negative FirstItem means that the
        // step found nothing to send.
        if (m.Block().FirstItem >= 0)
            blocks.push_back({m.Block().FirstAddress, m.Block().LastAddress});
        if (next < 0) break;
        EXPECT_GT(next, position);
        position = next;
    }
    // The master still holds the record of the last plan, which callers go on to check for members
    // and data.
    return blocks;
}

std::vector<TItem> Consecutive(int32_t first, int32_t count, int32_t area = AreaHoldingRegisters) {
    std::vector<TItem> items;
    for (int32_t a = first; a < first + count; ++a)
        items.push_back({a, AccessCyclic, 1, area});
    return items;
}

} // namespace

struct TReadCase {
    const char* Name;
    std::vector<TItem> Items;
    std::vector<TSpan> Expected;
};

TEST(ReadPlanner, BreakingRules) {
    // A block grows only while the next address is exactly one higher: 5, 6, 8 gives 5..6 and
    // 8..8, and a repeated or descending address starts a new block. An AccessNone item splits its
    // neighbours even when their addresses adjoin, but is skipped at the start. At 123 registers
    // the block is full, so 130 items leave 124..130 for a second one.
    const TReadCase cases[] = {
        {"ten in a row", Consecutive(101, 10), {{101, 110}}},
        {"123 at most", Consecutive(1, 130), {{1, 123}, {124, 130}}},
        {"246 exactly", Consecutive(1, 246), {{1, 123}, {124, 246}}},
        {"a gap", {{5}, {6}, {8}}, {{5, 6}, {8, 8}}},
        {"descending", {{6}, {5}}, {{6, 6}, {5, 5}}},
        {"same address twice", {{5}, {5}}, {{5, 5}, {5, 5}}},
        {"AccessNone between", {{5}, {9, AccessNone}, {6}}, {{5, 5}, {6, 6}}},
        {"AccessNone at the start", {{9, AccessNone}, {5}, {6}}, {{5, 6}}},
        {"another slave", {{5}, {6, AccessCyclic, 2}}, {{5, 5}, {6, 6}}},
        {"another area", {{5}, {6, AccessCyclic, 1, AreaInputRegisters}}, {{5, 5}, {6, 6}}},
        {"another page",
         {{5, AccessCyclic, 1, 3, 0}, {6, AccessCyclic, 1, 3, 1}},
         {{5, 5}, {6, 6}}},
        {"refresh unread is read", {{5, AccessRefresh}, {6}}, {{5, 6}}},
    };
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TModbusMaster m;
        Fill(m, c.Items);
        EXPECT_EQ(Blocks(m, false), c.Expected);
    }
}

TEST(ReadPlanner, MembersAndBlockRecord) {
    TModbusMaster m;
    Fill(m, Consecutive(101, 10));
    EXPECT_EQ(m.PlanReadBlock(0, 9, false), -1);
    EXPECT_EQ(m.Block().FirstItem, 0);
    EXPECT_EQ(m.Block().FirstAddress, 101);
    EXPECT_EQ(m.Block().LastAddress, 110);
    EXPECT_EQ(m.Block().Members.size(), 10u);
    EXPECT_TRUE(m.Block().Data.empty());
    // Positions outside the range give no block at all.
    for (int32_t position : {-1, 10})
        EXPECT_EQ(m.PlanReadBlock(position, 9, false), -1);
    EXPECT_EQ(m.PlanReadBlock(0, 10, false), -1); // last beyond the table
    // A refused range leaves no block in the record, so the 101..110 planned earlier cannot be
    // mistaken for a new one.
    EXPECT_EQ(m.Block().FirstItem, -1);
}

// Pending items are left to the write pass, a refresh item is read only while unread.
TEST(ReadPlanner, InclusionFollowsState) {
    TModbusMaster m;
    Fill(m, {{1}, {2}, {3, AccessRefresh}, {4, AccessRefresh}});
    // Items 1 and 3 are addresses 2 and 4. Once pending they drop out of the read plan, which
    // leaves 1 and 3 as separate blocks.
    m.SetDecimalValue(1, 7);
    m.SetDecimalValue(3, 7);
    EXPECT_EQ(Blocks(m, false), (std::vector<TSpan>{{1, 1}, {3, 3}}));
    EXPECT_EQ(Blocks(m, true), (std::vector<TSpan>{{2, 2}, {4, 4}}));
}

// Page 1 at addresses 1 and 2 with a page 2 item between them form one block through the
// page index; the members are the page 1 items.
TEST(ReadPlanner, InterleavedPagesThroughThePageIndex) {
    TModbusMaster m;
    Fill(m, {{1, AccessCyclic, 1, 3, 1}, {2, AccessCyclic, 1, 3, 2}, {2, AccessCyclic, 1, 3, 1}});
    m.SetActivePage(1);
    m.BuildPageIndex();
    EXPECT_EQ(Blocks(m, false, true), (std::vector<TSpan>{{1, 2}}));
    // Members are item numbers in the table, 0 and 2, not positions in the page index, where the
    // two are neighbours.
    EXPECT_EQ(m.Block().Members, (std::vector<int32_t>{0, 2}));
    // Without the index the page 2 item lies between them.
    EXPECT_EQ(Blocks(m, false, false), (std::vector<TSpan>{{1, 1}, {2, 2}, {2, 2}}));
}

struct TWriteCase {
    const char* Name;
    int32_t Area;
    std::vector<int32_t> Values; // set decimal, except coils: boolean
    std::vector<TSpan> Expected;
    std::string Data; // of the last block
};

TEST(WritePlanner, BlocksAndData) {
    const std::string ff17(2, '\xFF');
    // Registers go high byte first: 258 is 01 02. Several coils fill 16-bit groups, low byte
    // first, with the first coil in the lowest bit, so on, off, on is 05 00. A lone coil is FF 00
    // or 00 00 instead. Strings with zero bytes need an explicit length, or they would end at the
    // first zero.
    const TWriteCase cases[] = {
        {"one coil on", AreaCoils, {1}, {{1, 1}}, std::string("\xFF\x00", 2)},
        {"one coil off", AreaCoils, {0}, {{1, 1}}, std::string("\x00\x00", 2)},
        {"coils on off on", AreaCoils, {1, 0, 1}, {{1, 3}}, std::string("\x05\x00", 2)},
        {"16 coils on", AreaCoils, std::vector<int32_t>(16, 1), {{1, 16}}, ff17},
        {"17 coils on",
         AreaCoils,
         std::vector<int32_t>(17, 1),
         {{1, 17}},
         ff17 + std::string("\x01\x00", 2)},
        {"two registers", AreaHoldingRegisters, {258, 65535}, {{1, 2}}, "\x01\x02\xFF\xFF"},
        {"one register", AreaHoldingRegisters, {258}, {{1, 1}}, "\x01\x02"},
        {"input registers carry none", AreaInputRegisters, {1, 2}, {{1, 2}}, ""},
    };
    for (const TWriteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TModbusMaster m;
        Fill(m, Consecutive(1, static_cast<int32_t>(c.Values.size()), c.Area));
        // Setting a value is what makes an item pending, even a zero: the coil set to off still
        // gets its block.
        for (size_t i = 0; i < c.Values.size(); ++i) {
            int16_t index = static_cast<int16_t>(i);
            if (c.Area == AreaCoils)
                m.SetBooleanValue(index, static_cast<uint8_t>(c.Values[i]));
            else
                m.SetDecimalValue(index, static_cast<uint16_t>(c.Values[i]));
        }
        EXPECT_EQ(Blocks(m, true), c.Expected);
        EXPECT_EQ(Hex(m.Block().Data), Hex(c.Data));
    }
}

// 35 coils on, off alternately: three groups, the third with coils 33..35 (on off on).
TEST(WritePlanner, CoilGroupsOfSixteen) {
    TModbusMaster m;
    Fill(m, Consecutive(1, 35, AreaCoils));
    for (int16_t i = 0; i < 35; ++i)
        m.SetBooleanValue(i, i % 2 == 0);
    EXPECT_EQ(Blocks(m, true), (std::vector<TSpan>{{1, 35}}));
    // Alternating coils from an on one give 01010101, or 55, per byte. Coils 33 and 35 set bits 0
    // and 2 of the third group, 05, and the group is padded to two bytes.
    EXPECT_EQ(Hex(m.Block().Data), "55 55 55 55 05 00");
}

// A coil is on when WriteValue > 0 as a signed number.
TEST(WritePlanner, CoilValueSign) {
    TModbusMaster m;
    Fill(m, Consecutive(1, 3, AreaCoils));
    m.SetIntegerValue(0, -1);
    // 65535 has the same 16 bits as -1 but must stay positive, so only this coil, bit 1, is on: 02
    // 00.
    m.SetDecimalValue(1, 65535);
    m.SetIntegerValue(2, 0);
    // Called only for the block record it leaves behind; the three coils adjoin, so one block
    // holds them all.
    Blocks(m, true);
    EXPECT_EQ(Hex(m.Block().Data), "02 00");
}

} // namespace planning_test
