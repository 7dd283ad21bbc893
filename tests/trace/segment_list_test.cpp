/*
 * Checks that the capacity a SegmentList reports moves in blocks of 1024 records, while its real
 * storage is reallocated far less often and the records survive growth.
 */
#include "trace/segment_list.h"

#include <gtest/gtest.h>

namespace rastrel::test {
namespace {

    TEST(SegmentList, GrowsByOneBlockAndKeepsItsRecords)
    {
        SegmentList list;
        list.StartTrace(100, 50);
        for (int i = 0; i < 1024; ++i)
            ASSERT_TRUE(list.AppendSegment(float(i), 0, float(i), 49));
        EXPECT_EQ(list.SegmentCapacity(), 1024);
        ASSERT_TRUE(list.AppendSegment(3, 0, 9, 0));
        EXPECT_EQ(list.SegmentCapacity(), 2048);
        EXPECT_EQ(list.SegmentCount(), 1025);
        // Appending turns y over against the height given to StartTrace: 0 is stored as 50 - 0 =
        // 50, and 49 as 50 - 49 = 1.
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(list[i], (Segment { float(i), 50, float(i), 1 }));
        EXPECT_EQ(list[1024], (Segment { 3, 50, 9, 50 }));

        ASSERT_TRUE(list.ResetSegments());
        EXPECT_EQ(list.SegmentCount(), 0);
        EXPECT_EQ(list.SegmentCapacity(), 1024);
    }

    TEST(SegmentList, MillionsOfAppendsStayCheap)
    {
        // Growth by 1024 records must not copy the whole list every time: the real storage is
        // reallocated only a logarithmic number of times.
        SegmentList list;
        list.StartTrace(10, 10);
        int moves = 0;
        const Segment* data = list.Segments().data();
        for (int i = 0; i < 3'000'000; ++i) {
            ASSERT_TRUE(list.AppendSegment(1, 1, 2, 2));
            // A changed data pointer shows that the storage was reallocated.
            if (list.Segments().data() != data) {
                ++moves;
                data = list.Segments().data();
            }
        }
        // 3,000,000 / 1024 is 2929.7, so 2930 blocks are needed. Growing the storage at each block
        // would move it up to thousands of times, whereas doubling needs about 22 moves, well
        // under the limit of 40.
        EXPECT_EQ(list.SegmentCapacity(), 2930 * 1024);
        EXPECT_LT(moves, 40);
    }

} // namespace
} // namespace rastrel::test
