// How a writer reports progress while it goes through the segment list: the 20 steps spread evenly
// over the segments in single precision, a turn for the user interface after every 100th segment,
// and a closing step 20 that is shown however the single-precision sum ended.
#pragma once

#include <cstdint>

namespace rastrel {

class Host;
class WorkPool;

class WriterProgress {
public:
    // The step is 20 / segmentCount rounded once to single precision; an empty list has none.
    WriterProgress(Host& host, std::int32_t segmentCount);

    // After the records of the next segment are written: the step is added to the single-precision
    // sum, whose truncation is reported, and every 100th segment gives the user interface a turn.
    void SegmentWritten();

    // Progress1(20).
    void Finish();

    // The host's pool, on which a writer may format its records.
    WorkPool* Pool() const;

private:
    Host& host_;
    float step_ = 0;
    float accumulator_ = 0;
    std::int32_t written_ = 0;
};

} // namespace rastrel
