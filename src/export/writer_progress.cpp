#include "export/writer_progress.h"

#include "common/host.h"

namespace rastrel {

// The quotient is formed in extended precision and rounded once to single precision; for every
// int32 count that gives the correctly rounded single-precision step.
WriterProgress::WriterProgress(Host& host, std::int32_t segmentCount)
    : host_(host)
    , step_(segmentCount > 0 ? static_cast<float>(20.0L / segmentCount) : 0.0f)
{
}

void WriterProgress::SegmentWritten()
{
    accumulator_ += step_;
    host_.Progress1(static_cast<int>(accumulator_));
    if (++written_ % 100 == 0)
        host_.ProcessMessages();
}

void WriterProgress::Finish() { host_.Progress1(20); }

WorkPool* WriterProgress::Pool() const { return host_.Pool; }

} // namespace rastrel
