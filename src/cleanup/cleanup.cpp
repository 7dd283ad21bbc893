#include "cleanup/cleanup.h"

#include "cleanup/cleanup_planes.h"
#include "common/host.h"
#include "raster/ink_mask.h"
#include "raster/raster_image.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace rastrel {
namespace {

    struct SubStep {
        void (CleanupPlanes::*Pass)();
        bool GivesTurn; // BlueSet and WhiteSet end with a turn, the red passes do not
    };

    constexpr std::array<SubStep, 12> Iteration { {
        { &CleanupPlanes::BlueSet, true },
        { &CleanupPlanes::RedSetLeft, false },
        { &CleanupPlanes::WhiteSet, true },
        { &CleanupPlanes::BlueSet, true },
        { &CleanupPlanes::RedSetRight, false },
        { &CleanupPlanes::WhiteSet, true },
        { &CleanupPlanes::BlueSet, true },
        { &CleanupPlanes::RedSetTop, false },
        { &CleanupPlanes::WhiteSet, true },
        { &CleanupPlanes::BlueSet, true },
        { &CleanupPlanes::RedSetBottom, false },
        { &CleanupPlanes::WhiteSet, true },
    } };

    // `Cleaned` is a RasterImage or an InkMask; both are made from the black plane at the end.
    template <class Cleaned>
    ConversionResult RunIterations(
        CleanupPlanes& cleanDIB, int passCount, Host& host, Cleaned& cleaned)
    {
        cleanDIB.UsePool(host.Pool);
        host.ProcessMessages();
        const int n = static_cast<std::int16_t>(passCount);
        // Single precision throughout, as the progress steps depend on its rounding: for some
        // pass counts the last step of the iterations is 9, not 10.
        const float increment = n >= 1 ? 10.0f / static_cast<float>(n * 12) : 0.0f;
        float progress = 0.0f;
        bool stopped = false;
        for (int i = 0; i < n && !stopped; ++i) {
            for (const SubStep& step : Iteration) {
                // Once an iteration changed nothing the passes would change nothing either; the
                // sub-steps still report, give their turns and look at Cancelled.
                if (!cleanDIB.Settled())
                    (cleanDIB.*step.Pass)();
                if (step.GivesTurn)
                    host.ProcessMessages();
                stopped = host.Cancelled;
                if (stopped)
                    break;
                progress += increment;
                host.Progress1(static_cast<int>(progress));
            }
            if (!stopped)
                cleanDIB.FinishIteration();
        }
        if (host.Cancelled)
            return ConversionResult::Cancelled;
        cleanDIB.BlackSet();
        host.ProcessMessages();
        if (!host.Cancelled)
            host.Progress1(10);
        if constexpr (std::is_same_v<Cleaned, InkMask>)
            cleaned = cleanDIB.TakeInk();
        else
            cleaned = cleanDIB.InkPicture();
        return ConversionResult::Completed;
    }

} // namespace

ConversionResult CleanPicture(
    const RasterImage& picture, int passCount, Host& host, RasterImage& cleaned)
{
    CleanupPlanes cleanDIB(picture);
    return RunIterations(cleanDIB, passCount, host, cleaned);
}

ConversionResult CleanPlanes(CleanupPlanes planes, int passCount, Host& host, InkMask& cleaned)
{
    return RunIterations(planes, passCount, host, cleaned);
}

} // namespace rastrel
