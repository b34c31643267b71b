// SPDX-License-Identifier: MIT
// The id table: handles handed out and reused, and a long run of adds and
// removes, through many splits and levels, checked against a plain map.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include <scrollview/IdTable.h>

using namespace scrollview;

namespace {

TEST(IdTable, HandsOutHandlesDenselyAndReusesTheLastFreedFirst) {
    struct TStep {
        char Op;  // 'a' add, 'r' remove
        uint32_t Id;
        uint32_t Handle;  // what Add / Remove returns
    };
    const TStep steps[] = {
        {'a', 7, 0},
        {'a', 8, 1},
        {'a', 9, 2},
        {'r', 8, 1},
        {'r', 8, TIdTable::kNone},  // gone already
        {'r', 0, TIdTable::kNone},  // never stored
        {'r', 42, TIdTable::kNone},
        {'r', 7, 0},
        {'a', 10, 0},  // the last freed first
        {'a', 11, 1},
        {'a', 12, 3},  // then the next never used
    };
    TIdTable table;
    for (const TStep& s : steps) {
        SCOPED_TRACE(std::string(1, s.Op) + " " + std::to_string(s.Id));
        EXPECT_EQ(s.Op == 'a' ? table.Add(s.Id) : table.Remove(s.Id), s.Handle);
    }
    const std::map<uint32_t, uint32_t> expected{{9, 2}, {10, 0}, {11, 1}, {12, 3}};
    for (const auto& [id, handle] : expected) EXPECT_EQ(table.Find(id), handle) << id;
    for (uint32_t gone : {0u, 7u, 8u, 13u}) EXPECT_FALSE(table.Contains(gone)) << gone;
    EXPECT_EQ(table.Size(), 4u);
    EXPECT_EQ(table.HandleCount(), 4u);
}

TEST(IdTable, ClearForgetsEveryIdAndStartsTheHandlesAgain) {
    TIdTable table;
    for (uint32_t id = 1; id <= 5000; ++id) table.Add(id);
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.HandleCount(), 0u);
    for (uint32_t id : {1u, 64u, 4999u, 5000u}) EXPECT_FALSE(table.Contains(id)) << id;
    size_t seen = 0;
    table.ForEach([&](uint32_t, uint32_t) { ++seen; });
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(table.Add(4999), 0u);
    EXPECT_EQ(table.Add(77), 1u);
    EXPECT_EQ(table.Find(4999), 0u);
}

// Ids in the patterns the scheduler makes (one after another, then some
// killed at random) and ones sharing their low bits, grown to 300,000 live
// and shrunk again: every answer matches a std::map's, live handles are
// distinct, and ForEach visits each live id once.
TEST(IdTable, AgreesWithAMapThroughGrowthAndChurn) {
    struct TCase {
        const char* Name;
        uint32_t Stride;  // between consecutive new ids
    } cases[] = {{"consecutive ids", 1}, {"ids 4096 apart", 4096}, {"ids near the top, wrapping", 0x9E3779B9u}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIdTable table;
        std::map<uint32_t, uint32_t> reference;
        std::mt19937 random(7);
        uint32_t nextId = 0;
        auto check = [&] {
            ASSERT_EQ(table.Size(), reference.size());
            std::set<uint32_t> handles;
            size_t visited = 0;
            table.ForEach([&](uint32_t Id, uint32_t Handle) {
                ++visited;
                auto it = reference.find(Id);
                ASSERT_NE(it, reference.end()) << Id;
                EXPECT_EQ(it->second, Handle);
                EXPECT_TRUE(handles.insert(Handle).second) << Handle;
                EXPECT_LT(Handle, table.HandleCount());
            });
            EXPECT_EQ(visited, reference.size());
        };
        auto add = [&] {
            do nextId += c.Stride;
            while (nextId == 0 || reference.count(nextId));
            reference[nextId] = table.Add(nextId);
        };
        auto removeOne = [&] {
            auto it = reference.begin();
            std::advance(it, random() % std::min<size_t>(reference.size(), 64));
            ASSERT_EQ(table.Remove(it->first), it->second);
            reference.erase(it);
        };
        for (int i = 0; i < 300000; ++i) {
            add();
            if (random() % 4 == 0) removeOne();
            if (i % 100000 == 0) check();
        }
        check();
        for (const auto& [id, handle] : reference) ASSERT_EQ(table.Find(id), handle) << id;
        for (uint32_t probe = 0; probe < 2000; ++probe) {
            const uint32_t id = nextId + c.Stride * (probe + 1);
            if (!reference.count(id)) {
                EXPECT_FALSE(table.Contains(id)) << id;
            }
        }
        while (reference.size() > 1000) removeOne();
        check();
    }
}

}  // namespace
