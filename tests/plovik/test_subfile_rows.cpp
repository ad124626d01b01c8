// The subfile list's model: sorting with ties broken by name, the filter,
// removing records and noticing a record out of order.
#include "subfile_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

subfile Rec(const char *fn, const char *ft, const char *fm, int64_t size, int day = 1) {
    subfile r{};
    std::strcpy(r.fn, fn);
    std::strcpy(r.ft, ft);
    std::strcpy(r.fm, fm);
    r.compressed = r.uncompressed = size;
    r.year = 2020;
    r.month = 1;
    r.day = static_cast<uint8_t>(day);
    return r;
}

std::vector<std::string> Shown(const SubfileRows &rows) {
    std::vector<std::string> out;
    for (size_t i = 0; i < rows.Size(); ++i)
        out.push_back(std::string(rows.At(i)->fn) + "." + rows.At(i)->ft + "." + rows.At(i)->fm);
    return out;
}

TEST(SubfileRows, TiesGoByNameThenArchiveOrderWhateverCameBefore) {
    std::vector<subfile> recs = {Rec("B", "EXEC", "A1", 10), Rec("a", "DATA", "A1", 20), Rec("A", "DATA", "B1", 10),
                                 Rec("B", "EXEC", "A1", 10), Rec("C", "LIST", "A1", 20)};
    std::vector<subfile *> ptrs;
    for (auto &r : recs)
        ptrs.push_back(&r);
    SubfileRows rows;
    rows.Assign(ptrs);
    // Descending by name; equal names ascending by type and mode, then in
    // archive order.
    EXPECT_EQ(Shown(rows),
              (std::vector<std::string>{"C.LIST.A1", "B.EXEC.A1", "B.EXEC.A1", "a.DATA.A1", "A.DATA.B1"}));
    EXPECT_EQ(rows.At(1), &recs[0]);
    EXPECT_EQ(rows.At(2), &recs[3]);

    // By size, both ways: the ties keep their name order, however the rows
    // stood before.
    rows.ClickColumn(6);
    rows.Sort();
    EXPECT_EQ(Shown(rows),
              (std::vector<std::string>{"a.DATA.A1", "C.LIST.A1", "A.DATA.B1", "B.EXEC.A1", "B.EXEC.A1"}));
    rows.ClickColumn(6);
    rows.Sort();
    EXPECT_EQ(Shown(rows),
              (std::vector<std::string>{"A.DATA.B1", "B.EXEC.A1", "B.EXEC.A1", "a.DATA.A1", "C.LIST.A1"}));

    // A record whose value changed stands out of order until sorted again.
    EXPECT_TRUE(rows.InOrder(0));
    rows.At(0)->compressed = 99;
    EXPECT_FALSE(rows.InOrder(0));
    rows.Sort();
    EXPECT_EQ(rows.At(4), &recs[2]);
    EXPECT_TRUE(rows.InOrder(4));
}

TEST(SubfileRows, FilterAndRemoveKeepTheOrder) {
    std::vector<subfile> recs = {Rec("PROFILE", "EXEC", "A1", 1), Rec("README", "TXT", "A1", 2),
                                 Rec("SETUP", "EXEC", "B1", 3), Rec("DATA", "BIN", "A1", 4)};
    std::vector<subfile *> ptrs;
    for (auto &r : recs)
        ptrs.push_back(&r);
    SubfileRows rows;
    rows.Assign(ptrs);
    rows.SetFilter(L"exec");
    EXPECT_EQ(Shown(rows), (std::vector<std::string>{"SETUP.EXEC.B1", "PROFILE.EXEC.A1"}));
    EXPECT_EQ(rows.Total(), 4u);
    rows.SetFilter(L"r?a*a1");
    EXPECT_EQ(Shown(rows), (std::vector<std::string>{"README.TXT.A1"}));
    EXPECT_EQ(rows.RowOf(&recs[1]), 0);
    EXPECT_EQ(rows.RowOf(&recs[0]), -1);

    rows.SetFilter(L"");
    rows.Remove({&recs[1], &recs[3]});
    EXPECT_EQ(Shown(rows), (std::vector<std::string>{"SETUP.EXEC.B1", "PROFILE.EXEC.A1"}));
    EXPECT_EQ(rows.Total(), 2u);
    // The filter applies to the records left.
    rows.SetFilter(L"a1");
    EXPECT_EQ(Shown(rows), (std::vector<std::string>{"PROFILE.EXEC.A1"}));
}

}  // namespace
