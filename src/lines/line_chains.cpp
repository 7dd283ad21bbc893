#include "lines/line_chains.h"

#include "common/work_pool.h"
#include "lines/steady_math.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

namespace rastrel {
namespace {

    constexpr double QuarterTurn = std::numbers::pi / 2;
    // A piece that does not carry the chain on is taken only when it lies on the chain's line
    // this closely: a repeated or covered piece, not the other edge of a thin wall beside it.
    constexpr double OnTheLine = 0.5;
    // How far a piece must reach beyond the chain's end to count as carrying it on.
    constexpr double CarriesOn = 0.5;
    // How far behind the chain's end a piece that overlaps it may begin. A line at a slant that
    // the scan or a rotation made thicker than a pixel where its rows change has rows that
    // overlap by a few pixels instead of meeting end to end; the two short cross pieces at the
    // ends of such an overlap do not carry the line on, so without this the chain stops there.
    constexpr double Overlap = 8;
    // An overlapping piece runs within about 22 degrees of the chain's line, and only lines within
    // 10 degrees of horizontal or vertical take one: the overlap is of rows or columns, while two
    // parallel 45-degree runs side by side are the edges of a slanted stroke two pixels wide.
    constexpr double NearAnAxis = 0.1736; // sin 10 degrees
    constexpr double AlongTheLine = 0.92;
    // Marks a candidate found through an overlap rather than within the reach of the end.
    constexpr std::uint32_t OverlapFlag = 0x80000000u;
    // A riser's ends lie on the two pieces it joins this closely (they meet at a pixel corner).
    constexpr double OnAPiece = 0.1;
    // How many chains ahead the ends near a segment are asked for from memory.
    constexpr std::int32_t LookAhead = 8;
    // The pieces taken just before or after a riser was seen that may be the ones it joins.
    constexpr std::int32_t RiserNeighbours = 4;
    // How many first pieces a round of chains grown ahead on the pool starts from.
    constexpr std::size_t RoundStarts = 8192;
    // How many of them a thread takes at a time: one at a time, the count they are taken from
    // would be handed from core to core at every chain.
    constexpr std::size_t SlotsTaken = 64;
    // How many ends of a block are tested for a look-up's box at a time.
    constexpr std::uint32_t BoxBatch = 64;
    constexpr std::int32_t Unclaimed = std::numeric_limits<std::int32_t>::max();

    using Point = LineChains::Point;

    Point StartOf(const Segment& s) { return { s.x1, s.y1 }; }
    double SquaredDistance(Point a, Point b)
    {
        return (a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y);
    }
    Point EndOf(const Segment& s) { return { s.x2, s.y2 }; }
    double Length(const Segment& s) { return std::sqrt(SquaredDistance(StartOf(s), EndOf(s))); }

    // How far the point is from the segment.
    double DistanceFromPiece(Point p, const Segment& s)
    {
        const double dx = double { s.x2 } - s.x1, dy = double { s.y2 } - s.y1;
        const double length2 = dx * dx + dy * dy;
        const double u = length2 > 0
            ? std::clamp(((p.X - s.x1) * dx + (p.Y - s.y1) * dy) / length2, 0.0, 1.0)
            : 0.0;
        return steady::Hypot(p.X - (s.x1 + u * dx), p.Y - (s.y1 + u * dy));
    }

} // namespace

double Chain::Length() const
{
    return steady::Hypot(double { Line.x2 } - Line.x1, double { Line.y2 } - Line.y1);
}

// One chain while it grows. Points are held in the frame of its first piece: u along it from its
// middle, v across it. The lines through that middle that pass within the tolerance of every end
// taken so far have directions in [lo, hi] (radians from the first piece's direction); a piece is
// taken only if that interval stays open. The sums give the least-squares line through the ink of
// the pieces at the end.
struct LineChains::Growth {
    Point Anchor;
    double Dx, Dy; // unit direction of the first piece
    double HalfLength = 0; // of the first piece
    double Lo = -QuarterTurn, Hi = QuarterTurn;
    bool Opened = false; // whether [lo, hi] holds the first piece's own interval yet
    double N = 0, Su = 0, Sv = 0, Suu = 0, Svv = 0, Suv = 0;
    Point Front, Back;
    std::int32_t Pieces = 1;

    Point Local(Point p) const
    {
        const double x = p.X - Anchor.X, y = p.Y - Anchor.Y;
        return { x * Dx + y * Dy, y * Dx - x * Dy };
    }
    Point Global(Point q) const
    {
        return { Anchor.X + q.X * Dx - q.Y * Dy, Anchor.Y + q.X * Dy + q.Y * Dx };
    }
    // Both ends of the first piece lie on its own line, half its length from the anchor: the
    // interval is symmetric and the line is the piece's. Most chains take nothing, so the
    // interval is only worked out when a piece is first tried against it.
    void Open(double tolerance)
    {
        if (Opened)
            return;
        Opened = true;
        if (HalfLength > tolerance) {
            Hi = steady::Asin(tolerance / HalfLength);
            Lo = -Hi;
        }
    }
    // The direction interval narrowed by the point, or false when it closes.
    bool Narrow(Point p, double tolerance, double& lo, double& hi) const
    {
        const Point q = Local(p);
        const double r = std::sqrt(q.X * q.X + q.Y * q.Y);
        if (r <= tolerance)
            return true;
        double alpha = q.X != 0 ? steady::Atan(q.Y / q.X) : QuarterTurn;
        const double centre = (lo + hi) / 2;
        while (alpha - centre > QuarterTurn)
            alpha -= std::numbers::pi;
        while (alpha - centre < -QuarterTurn)
            alpha += std::numbers::pi;
        const double width = steady::Asin(tolerance / r);
        lo = std::max(lo, alpha - width);
        hi = std::min(hi, alpha + width);
        return lo <= hi;
    }
    // Adds a piece as the ink along it: every point of the piece weighs the same, so that the
    // line follows the long pieces and a corner bit of a pixel at the end of a line hardly moves
    // it. A piece of no length counts as a point of weight one pixel.
    void Add(Point a, Point b)
    {
        const Point p = Local(a), q = Local(b);
        const double w = std::max(1.0, steady::Hypot(q.X - p.X, q.Y - p.Y));
        N += w;
        Su += w * (p.X + q.X) / 2;
        Sv += w * (p.Y + q.Y) / 2;
        Suu += w * (p.X * p.X + p.X * q.X + q.X * q.X) / 3;
        Svv += w * (p.Y * p.Y + p.Y * q.Y + q.Y * q.Y) / 3;
        Suv += w * (2 * p.X * p.Y + p.X * q.Y + q.X * p.Y + 2 * q.X * q.Y) / 6;
    }
    // The unit direction of the present line estimate, in the picture, kept up to date by
    // Turned whenever [lo, hi] changes.
    Point Direction {};
    void Turned()
    {
        const double phi = (Lo + Hi) / 2;
        const double c = steady::Cos(phi), s = steady::Sin(phi);
        Direction = { c * Dx - s * Dy, c * Dy + s * Dx };
    }
    double DistanceFromLine(Point p) const
    {
        const double x = p.X - Anchor.X, y = p.Y - Anchor.Y;
        return std::abs(x * Direction.Y - y * Direction.X);
    }
    Segment Fit() const
    {
        const double mu = Su / N, mv = Sv / N;
        const double cuu = Suu / N - mu * mu, cvv = Svv / N - mv * mv, cuv = Suv / N - mu * mv;
        const double psi = 0.5 * steady::Atan2(2 * cuv, cuu - cvv);
        const double eu = steady::Cos(psi), ev = steady::Sin(psi);
        const auto onLine = [&](Point p) {
            const Point q = Local(p);
            const double t = (q.X - mu) * eu + (q.Y - mv) * ev;
            return Global({ mu + t * eu, mv + t * ev });
        };
        const Point a = onLine(Back), b = onLine(Front);
        return { static_cast<float>(a.X), static_cast<float>(a.Y), static_cast<float>(b.X),
            static_cast<float>(b.Y) };
    }
};

// What one thread needs to grow chains: which segments the chain being grown has taken (the rest
// of what is taken is in taken_, which a chain only reads), and its working lists.
struct LineChains::Scratch {
    std::int32_t First = 0;
    bool Ahead = false; // grown ahead of the commit, on the pool
    std::vector<std::uint64_t> Mine; // a bit for each segment in Taken
    // The untaken ends near a chain's end: how far the piece reaches along the line, its code.
    std::vector<std::pair<double, std::uint32_t>> Candidates;
    // The pieces of the chain, in the order taken, and the short pieces it refused, each with
    // how many pieces it had taken when it did.
    std::vector<std::int32_t> Pieces;
    std::vector<std::pair<std::int32_t, std::int32_t>> Risers;
    // Every segment the chain took, its first piece first, risers included; ahead of the commit,
    // the pieces it left because an earlier chain grown ahead had claimed them.
    std::vector<std::int32_t> Taken;
    std::vector<std::int32_t> Hinted;
    // Ahead of the commit: the Taken lists of the chains this thread grew in a round, one after
    // another, for the round being committed and the one being grown.
    std::vector<std::int32_t> Kept[2];
};

// A first piece of the present round and, once grown ahead, its chain and where its Taken list
// was kept.
struct LineChains::Ahead {
    std::int32_t First = 0;
    bool Grown = false;
    Chain Line {};
    std::uint32_t ScratchIndex = 0, From = 0, Count = 0, Hints = 0;
};

LineChains::~LineChains() = default;

LineChains::LineChains(
    std::span<const Segment> segments, float tolerance, float minLength, WorkPool* pool)
    : segments_(segments)
    , tolerance_(tolerance)
    , reach_(1.0 + tolerance)
{
    const auto n = segments.size();
    if (pool && pool->Threads() > 1 && n > RoundStarts)
        pool_ = pool;
    const std::size_t bands = pool_ ? pool_->Threads() : 1;
    // The extents, of a stretch of the list on each thread.
    struct Extents {
        double MinX, MinY, MaxX, MaxY;
    };
    std::vector<Extents> extents(bands, Extents { 0, 0, 0, 0 });
    if (n > 0) {
        const Extents start { segments[0].x1, segments[0].y1, segments[0].x1, segments[0].y1 };
        const auto stretch = [&](std::size_t k) {
            Extents e = start;
            for (std::size_t i = n * k / bands; i < n * (k + 1) / bands; ++i) {
                const Segment& s = segments[i];
                e.MinX = std::min({ e.MinX, double { s.x1 }, double { s.x2 } });
                e.MaxX = std::max({ e.MaxX, double { s.x1 }, double { s.x2 } });
                e.MinY = std::min({ e.MinY, double { s.y1 }, double { s.y2 } });
                e.MaxY = std::max({ e.MaxY, double { s.y1 }, double { s.y2 } });
            }
            extents[k] = e;
        };
        if (pool_)
            pool_->ForEach(bands, stretch);
        else
            stretch(0);
    }
    double minX = extents[0].MinX, minY = extents[0].MinY;
    double maxX = extents[0].MaxX, maxY = extents[0].MaxY;
    for (const Extents& e : extents) {
        minX = std::min(minX, e.MinX);
        minY = std::min(minY, e.MinY);
        maxX = std::max(maxX, e.MaxX);
        maxY = std::max(maxY, e.MaxY);
    }
    // Cells at least twice the reach, so that the ends near a point lie in two rows and two
    // columns of cells at the most; larger where a cell number would not fit in 32 bits.
    cell_ = std::max(2.0, std::ceil(2 * reach_));
    perCell_ = 1 / cell_;
    originX_ = minX;
    originY_ = minY;
    for (;;) {
        cellsX_ = static_cast<std::int64_t>((maxX - minX) / cell_) + 1;
        cellsY_ = static_cast<std::int64_t>((maxY - minY) / cell_) + 1;
        if (cellsX_ * cellsY_ < (std::int64_t { 1 } << 32))
            break;
        cell_ *= 2;
        perCell_ = 1 / cell_;
    }
    // An end's code, 2 * index + end, must leave the top bit free for OverlapFlag.
    if (n >= (std::size_t { 1 } << 30))
        throw std::bad_alloc();
    taken_ = std::make_unique<std::atomic<std::uint64_t>[]>(n / 64 + 1);
    std::size_t indexed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (minLength > 0 && Length(segments[i]) < minLength) {
            if (alone_.empty())
                alone_.assign(n, false);
            MarkTaken(i);
            alone_[i] = true;
        } else {
            indexed += 2;
        }
    }
    // The ends are laid out by blocks of cells, a block being a square of 2^blockShift_ cells a
    // side, and each block's ends are found through a table of where it starts. Square blocks
    // keep together the ends that the chains, in the order the scan found them (rows, columns,
    // then diagonals), look for one after another, so that they come from memory once. The
    // blocks are made large enough that the table has at most two entries an end (16 bytes a
    // segment, as much as the list); the index is made after the trace has given its picture
    // back. Counted and laid out in two passes, it needs no sort; within a block the ends are in
    // no order that matters, as every look-up reads the whole of a few blocks and picks the ends
    // in its box.
    const auto entries = std::max<std::size_t>(4 * n, 1);
    const auto cells = static_cast<std::size_t>(cellsX_ * cellsY_);
    while (((cellsX_ - 1) >> blockShift_) + 1 > 1 && cells >> (2 * blockShift_) > entries)
        ++blockShift_;
    blocksX_ = ((cellsX_ - 1) >> blockShift_) + 1;
    blocksY_ = ((cellsY_ - 1) >> blockShift_) + 1;
    const auto blocks = static_cast<std::size_t>(blocksY_ * blocksX_);
    const auto blockOf = [&](double x, double y) {
        return static_cast<std::size_t>(
            (CellOf(y, originY_) >> blockShift_) * blocksX_ + (CellOf(x, originX_) >> blockShift_));
    };
    // With a pool, each thread counts and lays out the ends of a band of block rows: a band is a
    // stretch of the table and of the index of its own. Each band's ends are first listed in
    // list order, the list cut into stretches that the threads sort out by band side by side, so
    // that every band sees its ends in the order one thread alone would and the index is the
    // same. Neither the table nor the index is cleared beforehand, so that each band's memory is
    // first touched by the thread that fills it.
    blockStart_ = std::make_unique_for_overwrite<std::uint32_t[]>(blocks + 1);
    ends_ = std::make_unique_for_overwrite<IndexedEnd[]>(std::max<std::size_t>(indexed, 1));
    endCount_ = indexed;
    const auto bandStart = [&](std::size_t band) {
        return static_cast<std::size_t>(blocksY_) * band / bands
            * static_cast<std::size_t>(blocksX_);
    };
    const auto eachBand = [&](auto&& work) {
        if (pool_)
            pool_->ForEach(bands, work);
        else
            work(std::size_t { 0 });
    };
    // Calls work(i, end) for every end of every segment not taken, the list cut into a stretch
    // for each thread.
    const auto eachEndOfStretch = [&](std::size_t stretch, auto&& work) {
        for (std::size_t i = n * stretch / bands; i < n * (stretch + 1) / bands; ++i)
            if (!WasTaken(i))
                for (std::size_t end = 0; end < 2; ++end)
                    work(i, end);
    };
    const auto rowOfEnd = [&](std::size_t i, std::size_t end) {
        const Segment& s = segments[i];
        return static_cast<std::size_t>(CellOf(end == 0 ? s.y1 : s.y2, originY_) >> blockShift_);
    };
    // For each band, the codes of its ends in list order, one band after another; where each
    // band's ends begin, in the list and in the index alike.
    std::vector<std::uint32_t> bandEnds(bands + 1, 0);
    std::unique_ptr<std::uint32_t[]> listed;
    if (bands > 1) {
        std::vector<std::uint32_t> bandOfRow(static_cast<std::size_t>(blocksY_));
        for (std::size_t band = 0; band < bands; ++band)
            std::fill(bandOfRow.begin() + static_cast<std::ptrdiff_t>(bandStart(band) / blocksX_),
                bandOfRow.begin() + static_cast<std::ptrdiff_t>(bandStart(band + 1) / blocksX_),
                static_cast<std::uint32_t>(band));
        // tally[stretch * bands + band]: how many of the stretch's ends lie in the band, then
        // where they go in the list.
        std::vector<std::uint32_t> tally(bands * bands, 0);
        eachBand([&](std::size_t stretch) {
            std::uint32_t* const mine = &tally[stretch * bands];
            eachEndOfStretch(stretch,
                [&](std::size_t i, std::size_t end) { ++mine[bandOfRow[rowOfEnd(i, end)]]; });
        });
        std::uint32_t at = 0;
        for (std::size_t band = 0; band < bands; ++band) {
            bandEnds[band] = at;
            for (std::size_t stretch = 0; stretch < bands; ++stretch)
                at += std::exchange(tally[stretch * bands + band], at);
        }
        bandEnds[bands] = at;
        listed = std::make_unique_for_overwrite<std::uint32_t[]>(std::max<std::size_t>(at, 1));
        eachBand([&](std::size_t stretch) {
            std::uint32_t* const next = &tally[stretch * bands];
            eachEndOfStretch(stretch, [&](std::size_t i, std::size_t end) {
                listed[next[bandOfRow[rowOfEnd(i, end)]]++]
                    = static_cast<std::uint32_t>(2 * i + end);
            });
        });
    } else {
        bandEnds[1] = static_cast<std::uint32_t>(indexed);
    }
    // Calls work(i, end, block) for every end of the band, in list order.
    const auto eachEndOfBand = [&](std::size_t band, auto&& work) {
        const auto withBlock = [&](std::size_t i, std::size_t end) {
            const Segment& s = segments[i];
            work(i, end, end == 0 ? blockOf(s.x1, s.y1) : blockOf(s.x2, s.y2));
        };
        if (!listed) {
            eachEndOfStretch(0, withBlock);
            return;
        }
        for (std::uint32_t k = bandEnds[band]; k < bandEnds[band + 1]; ++k)
            withBlock(listed[k] / 2, listed[k] % 2);
    };
    eachBand([&](std::size_t band) {
        std::fill(blockStart_.get() + bandStart(band), blockStart_.get() + bandStart(band + 1), 0);
        eachEndOfBand(
            band, [&](std::size_t, std::size_t, std::size_t block) { ++blockStart_[block]; });
    });
    blockStart_[blocks] = bandEnds[bands];
    // Each block's end; filling a block from the back moves it onto the block's start.
    eachBand([&](std::size_t band) {
        std::uint32_t sum = bandEnds[band];
        for (std::size_t block = bandStart(band); block < bandStart(band + 1); ++block) {
            sum += blockStart_[block];
            blockStart_[block] = sum;
        }
        eachEndOfBand(band, [&](std::size_t i, std::size_t end, std::size_t block) {
            const Segment& s = segments[i];
            const float x = end == 0 ? s.x1 : s.x2, y = end == 0 ? s.y1 : s.y2;
            ends_[--blockStart_[block]] = { x, y, static_cast<std::uint32_t>(2 * i + end) };
        });
    });
    // With a pool, a working set for each of its threads and one for the commit.
    const unsigned threads = pool_ ? pool_->Threads() + 1 : 1;
    for (unsigned t = 0; t < threads; ++t) {
        scratch_.push_back(std::make_unique<Scratch>());
        scratch_.back()->Mine.assign(n / 64 + 1, 0);
    }
    if (pool_) {
        claims_ = std::make_unique_for_overwrite<std::int32_t[]>(n);
        eachBand([&](std::size_t stretch) {
            std::fill(claims_.get() + n * stretch / bands,
                claims_.get() + n * (stretch + 1) / bands, Unclaimed);
        });
        for (std::vector<Ahead>& round : rounds_)
            round.reserve(RoundStarts);
    }
}

std::int64_t LineChains::CellOf(double v, double origin) const
{
    return static_cast<std::int64_t>((v - origin) * perCell_);
}

// Growing a chain reads which segments earlier chains took and takes some more, so the chains
// depend on one another through their order. On a pool they are grown ahead, a round of first
// pieces at a time, each against what was taken before the round (a segment before a chain's
// first piece always is), and then handed on in order: a chain grown ahead is the one its turn
// would grow unless an earlier chain of the round has taken one of its pieces since. Its growth
// read the other segments it found untaken only to refuse them, and a refusal leaves nothing
// behind, so those being taken by now changes nothing. A chain whose pieces were taken, or that
// was not grown ahead, is grown again in its turn; a first piece that an earlier chain took
// starts no chain. So the chains are those of one thread, whatever the pool and the timing.
// Chains grown ahead claim what they take, and a chain whose first piece is claimed by an
// earlier one stops growing: the rows of a staircase would each grow the rest of it otherwise.
// A piece claimed by an earlier chain is left as taken; the chain then counts only if that piece
// is taken by its turn, which it is unless the earlier chain grew otherwise in its own turn.
// (Growing A0 sheets, about 2 % of the chains were grown again; 1 % with the claimed pieces left.)
void LineChains::VisitChains(const ChainVisit& visit)
{
    if (pool_) {
        while (!finished_)
            GrowRound(visit);
        return;
    }
    Scratch& sc = *scratch_[0];
    Chain chain;
    const auto n = static_cast<std::int32_t>(segments_.size());
    for (std::int32_t first = 0; first < n; ++first) {
        if (Alone(first)) {
            visit({ first, 1, segments_[static_cast<std::size_t>(first)] });
        } else if (!WasTaken(static_cast<std::size_t>(first))) {
            Grow(sc, first, chain);
            Commit(sc.Taken);
            visit(chain);
        }
    }
}

bool LineChains::Alone(std::int32_t index) const
{
    return !alone_.empty() && alone_[static_cast<std::size_t>(index)];
}

// The first pieces of the next round: every segment in order that was not taken when it was
// gathered (the round before may still take some of them, which then start no chain).
void LineChains::Gather(std::vector<Ahead>& round)
{
    round.clear();
    const auto n = static_cast<std::int32_t>(segments_.size());
    for (; next_ < n && round.size() < RoundStarts; ++next_)
        if (!WasTaken(static_cast<std::size_t>(next_)) || Alone(next_))
            round.push_back({ next_ });
}

// Grows the round's chains ahead, `pieces` of work for the pool's threads, each with its own
// working set; the Taken lists go to the sets' Kept lists of that round's parity.
void LineChains::GrowAhead(
    std::vector<Ahead>& round, int parity, std::size_t piece, std::atomic<std::size_t>& slots)
{
    Scratch& sc = *scratch_[piece];
    std::vector<std::int32_t>& kept = sc.Kept[parity];
    kept.clear();
    sc.Ahead = true;
    for (std::size_t slot = 0, end = 0;; ++slot) {
        if (slot == end) {
            slot = slots.fetch_add(SlotsTaken, std::memory_order_relaxed);
            end = std::min(slot + SlotsTaken, round.size());
        }
        if (slot >= round.size())
            break;
        Ahead& a = round[slot];
        if (Alone(a.First) || Claim(a.First).load(std::memory_order_relaxed) < a.First
            || !Grow(sc, a.First, a.Line))
            continue;
        a.Grown = true;
        a.ScratchIndex = static_cast<std::uint32_t>(piece);
        a.From = static_cast<std::uint32_t>(kept.size());
        a.Count = static_cast<std::uint32_t>(sc.Taken.size());
        a.Hints = static_cast<std::uint32_t>(sc.Hinted.size());
        kept.insert(kept.end(), sc.Taken.begin(), sc.Taken.end());
        kept.insert(kept.end(), sc.Hinted.begin(), sc.Hinted.end());
    }
    sc.Ahead = false;
}

// Hands on the round's chains in order (see VisitChains), growing again on the calling thread those
// whose pieces an earlier chain took and those not grown ahead.
void LineChains::CommitRound(const std::vector<Ahead>& round, int parity, const ChainVisit& visit)
{
    Scratch& own = *scratch_.back();
    for (const Ahead& a : round) {
        if (Alone(a.First)) {
            visit({ a.First, 1, segments_[static_cast<std::size_t>(a.First)] });
            continue;
        }
        if (WasTaken(static_cast<std::size_t>(a.First)))
            continue;
        if (a.Grown) {
            const std::int32_t* from = scratch_[a.ScratchIndex]->Kept[parity].data() + a.From;
            const std::span<const std::int32_t> kept(from, a.Count), hints(from + a.Count, a.Hints);
            const auto taken
                = [&](std::int32_t i) { return WasTaken(static_cast<std::size_t>(i)); };
            if (std::none_of(kept.begin() + 1, kept.end(), taken)
                && std::all_of(hints.begin(), hints.end(), taken)) {
                Commit(kept);
                visit(a.Line);
                continue;
            }
        }
        Chain chain;
        Grow(own, a.First, chain);
        Commit(own.Taken);
        visit(chain);
    }
}

// One round is handed on while the next is grown ahead: the calling thread commits the round
// grown before, and the pool's other threads grow the next one beside it against what is taken
// so far. That the commit takes segments meanwhile is as for any chain grown ahead: a segment it
// reads as taken is taken before its turn, and one taken since is checked at its turn.
void LineChains::GrowRound(const ChainVisit& visit)
{
    const std::size_t pieces = scratch_.size() - 1;
    if (ahead_ < 0) {
        Gather(rounds_[0]);
        if (rounds_[0].empty()) {
            finished_ = true;
            return;
        }
        std::atomic<std::size_t> slots { 0 };
        pool_->ForEach(pieces, [&](std::size_t piece) { GrowAhead(rounds_[0], 0, piece, slots); });
        ahead_ = 0;
    }
    const int committed = ahead_, parity = 1 - ahead_;
    Gather(rounds_[parity]);
    if (rounds_[parity].empty()) {
        CommitRound(rounds_[committed], committed, visit);
        ahead_ = -1;
        finished_ = true;
        return;
    }
    std::atomic<std::size_t> slots { 0 };
    pool_->Alongside(
        pieces, [&](std::size_t piece) { GrowAhead(rounds_[parity], parity, piece, slots); },
        [&] { CommitRound(rounds_[committed], committed, visit); });
    ahead_ = parity;
}

bool LineChains::IsTaken(const Scratch& sc, std::size_t index) const
{
    return static_cast<std::int32_t>(index) <= sc.First || WasTaken(index)
        || (sc.Mine[index >> 6] >> (index & 63) & 1) != 0;
}

void LineChains::Take(Scratch& sc, std::int32_t index)
{
    sc.Mine[static_cast<std::size_t>(index) >> 6] |= std::uint64_t { 1 } << (index & 63);
    sc.Taken.push_back(index);
    if (!sc.Ahead)
        return;
    const std::atomic_ref<std::int32_t> claim = Claim(index);
    std::int32_t seen = claim.load(std::memory_order_relaxed);
    while (
        sc.First < seen && !claim.compare_exchange_weak(seen, sc.First, std::memory_order_relaxed))
        ;
}

// Ahead of the commit, a piece that an earlier chain grown ahead has claimed is left as if taken:
// it most likely is by its turn, and a chain that takes it anyway must be grown again. The chain
// counts only if every piece so left has been taken by its turn (see VisitChains).
bool LineChains::ClaimedBefore(Scratch& sc, std::int32_t index)
{
    if (!sc.Ahead || Claim(index).load(std::memory_order_relaxed) >= sc.First)
        return false;
    sc.Hinted.push_back(index);
    return true;
}

void LineChains::Commit(std::span<const std::int32_t> taken)
{
    for (const std::int32_t i : taken)
        MarkTaken(static_cast<std::size_t>(i));
}

bool LineChains::Grow(Scratch& sc, std::int32_t first, Chain& chain)
{
    const auto n = static_cast<std::int32_t>(segments_.size());
    for (const std::int32_t i : sc.Taken)
        sc.Mine[static_cast<std::size_t>(i) >> 6] = 0;
    sc.Taken.assign(1, first);
    sc.Hinted.clear();
    sc.First = first;
    // Much of a merge's time goes in waiting for the blocks of ends near each chain's ends to
    // come from memory; the blocks of the segments a few chains ahead are asked for now, their
    // table entries a few more ahead, so that both are more often at hand when those chains
    // begin.
    if (first + 2 * LookAhead < n)
        Prefetch(first + 2 * LookAhead, false);
    if (first + LookAhead < n)
        Prefetch(first + LookAhead, true);
    const Segment& s = segments_[static_cast<std::size_t>(first)];
    Growth growth;
    // The lines tried pass through the middle of the first piece: on a staircase the middle of a
    // row lies on the line, while its ends stand off it by half the row's rise (a whole rise
    // from either end), which would close the interval a pixel's rise too early.
    growth.Anchor = { (double { s.x1 } + s.x2) / 2, (double { s.y1 } + s.y2) / 2 };
    const double dx = double { s.x2 } - s.x1, dy = double { s.y2 } - s.y1;
    const double length = steady::Hypot(dx, dy);
    growth.Dx = length > 0 ? dx / length : 1;
    growth.Dy = length > 0 ? dy / length : 0;
    growth.HalfLength = length / 2;
    growth.Direction = { growth.Dx, growth.Dy };
    growth.Add(StartOf(s), EndOf(s));
    growth.Back = StartOf(s);
    growth.Front = EndOf(s);
    sc.Pieces.assign(1, first);
    sc.Risers.clear();
    if (!GrowEnd(sc, growth, true) || !GrowEnd(sc, growth, false))
        return false;
    TakeRisers(sc, growth);
    chain.First = first;
    chain.Pieces = growth.Pieces;
    chain.Line = growth.Pieces > 1 ? growth.Fit() : s;
    return true;
}

void LineChains::Prefetch(std::int32_t index, bool ends)
{
    const Segment& s = segments_[static_cast<std::size_t>(index)];
    for (const Point p : { StartOf(s), EndOf(s) }) {
        const std::uint32_t* start = &blockStart_[static_cast<std::size_t>(
            (CellOf(p.Y, originY_) >> blockShift_) * blocksX_
            + (CellOf(p.X, originX_) >> blockShift_))];
        if (!ends)
            __builtin_prefetch(start);
        else if (*start < endCount_)
            __builtin_prefetch(&ends_[*start]);
    }
}

// Calls visit(code) for every end not yet taken that lies in the box of the points within the
// reach of the segment from a to b. The ends carry their own coordinates, so that the segments of
// the ends outside the box, most of those read, are not read at all.
template <class Visit>
void LineChains::ForEachEndNear(const Scratch& sc, Point a, Point b, Visit&& visit)
{
    const double left = std::min(a.X, b.X) - reach_, right = std::max(a.X, b.X) + reach_;
    const double bottom = std::min(a.Y, b.Y) - reach_, top = std::max(a.Y, b.Y) + reach_;
    const std::int64_t x0 = std::max<std::int64_t>(0, CellOf(left, originX_));
    const std::int64_t x1 = std::min(cellsX_ - 1, CellOf(right, originX_));
    const std::int64_t y0 = std::max<std::int64_t>(0, CellOf(bottom, originY_));
    const std::int64_t y1 = std::min(cellsY_ - 1, CellOf(top, originY_));
    if (x0 > x1)
        return;
    // The blocks of one block row lie one after another in the index, so each row's blocks
    // within the box are read as one stretch. Whether an end lies in the box cannot be foretold,
    // and a branch on it would be guessed wrong at nearly every end that does: the ends are
    // tested a batch at a time without branches, those in the box written one after another,
    // and then these are visited.
    for (std::int64_t by = y0 >> blockShift_; by <= y1 >> blockShift_; ++by) {
        const auto row = static_cast<std::size_t>(by * blocksX_);
        const std::uint32_t from = blockStart_[row + static_cast<std::size_t>(x0 >> blockShift_)];
        const std::uint32_t to = blockStart_[row + static_cast<std::size_t>(x1 >> blockShift_) + 1];
        for (std::uint32_t at = from; at < to; at += BoxBatch) {
            const std::uint32_t stop = std::min(to, at + BoxBatch);
            std::uint32_t inBox[BoxBatch];
            std::uint32_t count = 0;
            for (std::uint32_t k = at; k < stop; ++k) {
                const IndexedEnd& e = ends_[k];
                inBox[count] = e.Code;
                count += static_cast<std::uint32_t>(
                    (e.X >= left) & (e.X <= right) & (e.Y >= bottom) & (e.Y <= top));
            }
            for (std::uint32_t k = 0; k < count; ++k)
                if (!IsTaken(sc, inBox[k] / 2))
                    visit(inBox[k]);
        }
    }
}

// The candidates near the chain's end are tried in the order of how far they reach along the line,
// nearest first, so that a short corner piece of a staircase is taken before the long piece beyond
// it moves the end away from it.
bool LineChains::GrowEnd(Scratch& sc, Growth& growth, bool front)
{
    bool took = true;
    while (took) {
        took = false;
        if (sc.Ahead && Claim(sc.First).load(std::memory_order_relaxed) < sc.First)
            return false;
        const Point p = front ? growth.Front : growth.Back;
        Point g = growth.Direction;
        if (!front)
            g = { -g.X, -g.Y };
        sc.Candidates.clear();
        const bool overlaps = SquaredDistance(growth.Front, growth.Back) > Overlap * Overlap
            && std::min(std::abs(g.X), std::abs(g.Y)) < NearAnAxis;
        // Every end within the reach of the chain's end, and of the stretch of the line behind
        // it where an overlapping piece may begin.
        const Point behind = overlaps ? Point { p.X - Overlap * g.X, p.Y - Overlap * g.Y } : p;
        ForEachEndNear(sc, p, behind, [&](std::uint32_t code) {
            const std::size_t index = code / 2;
            // The end nearer the chain's end is the one that meets it.
            const Segment& s = segments_[index];
            const double tStart = (s.x1 - p.X) * g.X + (s.y1 - p.Y) * g.Y;
            const double tEnd = (s.x2 - p.X) * g.X + (s.y2 - p.Y) * g.Y;
            const double toStart = SquaredDistance(StartOf(s), p);
            const double toEnd = SquaredDistance(EndOf(s), p);
            if (std::min(toStart, toEnd) <= reach_ * reach_) {
                const auto nearEnd = static_cast<std::uint32_t>(toEnd < toStart);
                sc.Candidates.push_back({ std::max(tStart, tEnd), 2 * (code / 2) + nearEnd });
                return;
            }
            // An end found here that lies on the line behind the chain's end, of a piece
            // that runs on past it nearly along the line: the next row of a staircase whose
            // rows overlap. The chain must already be longer than such an overlap, so that
            // its line has a direction to lie along.
            const int end = static_cast<int>(code % 2);
            const double tNear = end == 0 ? tStart : tEnd, tFar = end == 0 ? tEnd : tStart;
            const Point near = end == 0 ? StartOf(s) : EndOf(s);
            if (overlaps && tNear >= -Overlap && tNear <= 0 && tFar > CarriesOn
                && tFar - tNear >= AlongTheLine * std::sqrt(SquaredDistance(StartOf(s), EndOf(s)))
                && growth.DistanceFromLine(near) <= reach_)
                sc.Candidates.push_back({ tFar, OverlapFlag | code });
        });
        if (sc.Candidates.size() > 1)
            std::sort(sc.Candidates.begin(), sc.Candidates.end());
        for (const auto& [reach, flagged] : sc.Candidates) {
            const std::uint32_t code = flagged & ~OverlapFlag;
            const auto index = static_cast<std::int32_t>(code / 2);
            if (IsTaken(sc, static_cast<std::size_t>(index)))
                continue;
            const bool overlapping = (flagged & OverlapFlag) != 0;
            if (TryTake(sc, growth, index, static_cast<int>(code % 2), front, overlapping))
                took = true;
            else if (!overlapping && Length(segments_[static_cast<std::size_t>(index)]) <= reach_)
                sc.Risers.push_back({ index, static_cast<std::int32_t>(sc.Pieces.size()) });
        }
    }
    return true;
}

bool LineChains::TryTake(
    Scratch& sc, Growth& growth, std::int32_t index, int nearEnd, bool front, bool overlapping)
{
    const Segment& s = segments_[static_cast<std::size_t>(index)];
    const Point near = nearEnd == 0 ? StartOf(s) : EndOf(s);
    const Point far = nearEnd == 0 ? EndOf(s) : StartOf(s);
    const Point p = front ? growth.Front : growth.Back;
    if (!overlapping && SquaredDistance(near, p) > reach_ * reach_)
        return false;
    Point g = growth.Direction;
    if (!front)
        g = { -g.X, -g.Y };
    const double tNear = (near.X - p.X) * g.X + (near.Y - p.Y) * g.Y;
    const double tFar = (far.X - p.X) * g.X + (far.Y - p.Y) * g.Y;
    const bool carriesOn = tFar > tNear && tFar > CarriesOn;
    // A piece that meets this end and runs back past the chain's other end is not taken for
    // carrying the chain on there: beside a chain of one row it is the other edge of a wall two
    // pixels thick, and the rows of a staircase that overlap are taken as overlaps.
    if (!carriesOn
        && (growth.DistanceFromLine(near) > OnTheLine || growth.DistanceFromLine(far) > OnTheLine))
        return false;
    growth.Open(tolerance_);
    double lo = growth.Lo, hi = growth.Hi;
    if (!growth.Narrow(near, tolerance_, lo, hi) || !growth.Narrow(far, tolerance_, lo, hi)
        || ClaimedBefore(sc, index))
        return false;
    growth.Lo = lo;
    growth.Hi = hi;
    growth.Turned();
    growth.Add(near, far);
    ++growth.Pieces;
    Take(sc, index);
    sc.Pieces.push_back(index);
    // The riser at the start of an overlap stands at the new piece's near end, which no end of
    // the chain comes near.
    if (overlapping) {
        ForEachEndNear(sc, near, near, [&](std::uint32_t code) {
            const Segment& r = segments_[code / 2];
            if (Length(r) <= reach_
                && std::min(SquaredDistance(StartOf(r), near), SquaredDistance(EndOf(r), near))
                    <= reach_ * reach_)
                sc.Risers.push_back({ static_cast<std::int32_t>(code / 2),
                    static_cast<std::int32_t>(sc.Pieces.size()) });
        });
    }
    if (carriesOn)
        (front ? growth.Front : growth.Back) = far;
    return true;
}

} // namespace rastrel

namespace rastrel {

// The short cross pieces of a staircase (a pixel high, from one row to the next where the rows
// meet or overlap) neither carry the line on nor lie on it, so TryTake leaves them; yet they are
// ink of the line and, left alone, one stays behind at every step. A short piece that was seen at
// a chain's end and refused is taken afterwards when its two ends lie on two different pieces of
// the chain and within the tolerance of its line: it joins two of its rows. The line is not
// moved by it. The end of a wall two pixels thick is not such a riser: its second edge is no
// piece of the chain that ends there.
void LineChains::TakeRisers(Scratch& sc, Growth& growth)
{
    const auto onPiece = [&](Point p, std::int32_t from, std::int32_t to) {
        for (std::int32_t k = from; k < to; ++k)
            if (DistanceFromPiece(p, segments_[static_cast<std::size_t>(sc.Pieces[k])]) <= OnAPiece)
                return k;
        return std::int32_t { -1 };
    };
    for (const auto& [index, seen] : sc.Risers) {
        if (IsTaken(sc, static_cast<std::size_t>(index)))
            continue;
        const Segment& s = segments_[static_cast<std::size_t>(index)];
        if (growth.DistanceFromLine(StartOf(s)) > tolerance_
            || growth.DistanceFromLine(EndOf(s)) > tolerance_)
            continue;
        const std::int32_t from = std::max(0, seen - RiserNeighbours);
        const std::int32_t to
            = std::min(static_cast<std::int32_t>(sc.Pieces.size()), seen + RiserNeighbours);
        const std::int32_t a = onPiece(StartOf(s), from, to);
        if (a < 0)
            continue;
        const std::int32_t b = onPiece(EndOf(s), from, to);
        if (b < 0 || b == a || ClaimedBefore(sc, index))
            continue;
        Take(sc, index);
        ++growth.Pieces;
    }
}

} // namespace rastrel
