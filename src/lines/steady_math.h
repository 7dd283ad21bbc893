// The angles and lengths the merge and the deskew decide by, worked out the same to the last bit
// on every platform. The C libraries' sines, arctangents and hypotenuses may round differently
// (the Windows build's differ from glibc's in the last bit now and then), and a merge that
// compares such a value with a tolerance may then take a piece on one and leave it on the other.
// These use only additions, multiplications, divisions and square roots of doubles, which IEEE
// arithmetic rounds alike everywhere (x86-64 without fused multiply-add, as both builds compile),
// and constants written out here. They are accurate to a few units in the last place over the
// ranges used: any argument for the arctangents, angles of a few turns at most for the sine and
// cosine.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>

namespace rastrel::steady {

namespace detail {

    // c[0] - x2 c[1] + x2^2 c[2] - ..., summed from the smallest term up.
    template <std::size_t N> double AlternatingSeries(double x2, const double (&c)[N])
    {
        double sum = c[N - 1];
        for (std::size_t k = N - 1; k-- > 0;)
            sum = c[k] - x2 * sum;
        return sum;
    }

    // atan(t) for |t| <= tan(pi / 32) ~ 0.0985: the series t - t^3/3 + t^5/5 - ..., whose terms
    // fall by t^2 < 0.0097 each; nine of them reach below the last bit.
    inline double AtanNearZero(double t)
    {
        static constexpr double Odd[]
            = { 1.0, 1.0 / 3, 1.0 / 5, 1.0 / 7, 1.0 / 9, 1.0 / 11, 1.0 / 13, 1.0 / 15, 1.0 / 17 };
        return t * AlternatingSeries(t * t, Odd);
    }

    // sin(r) and cos(r) for |r| <= pi / 4, by their series to the 17th and 18th power.
    inline double SinNearZero(double r)
    {
        static constexpr double OverOddFactorials[]
            = { 1.0, 1.0 / 6, 1.0 / 120, 1.0 / 5040, 1.0 / 362880, 1.0 / 39916800,
                  1.0 / 6227020800.0, 1.0 / 1307674368000.0, 1.0 / 355687428096000.0 };
        return r * AlternatingSeries(r * r, OverOddFactorials);
    }
    inline double CosNearZero(double r)
    {
        static constexpr double OverEvenFactorials[]
            = { 1.0, 1.0 / 2, 1.0 / 24, 1.0 / 720, 1.0 / 40320, 1.0 / 3628800, 1.0 / 479001600,
                  1.0 / 87178291200.0, 1.0 / 20922789888000.0, 1.0 / 6402373705728000.0 };
        return AlternatingSeries(r * r, OverEvenFactorials);
    }

    // The quarter turns in x and what is left, |rest| <= pi / 4 (pi / 2 in two parts, so that
    // the rest keeps its bits for a few turns).
    inline double QuarterTurns(double x, double& rest)
    {
        constexpr double HalfPiHigh = 1.5707963267948966;
        constexpr double HalfPiLow = 6.123233995736766e-17;
        const double k = std::round(x * (2 / std::numbers::pi));
        rest = (x - k * HalfPiHigh) - k * HalfPiLow;
        return k;
    }

} // namespace detail

inline double Atan(double x)
{
    if (std::isnan(x))
        return x;
    constexpr double Pi = std::numbers::pi;
    double a = std::abs(x);
    const bool inverted = a > 1;
    if (inverted)
        a = 1 / a; // atan(x) = pi/2 - atan(1/x)
    // atan(a) = i pi/16 + atan((a - b) / (1 + a b)), b = tan(i pi/16) for the i whose angle is
    // nearest: the rest is then within pi/32.
    static constexpr double Tangents[]
        = { 0.0, 0.198912367379658, 0.41421356237309503, 0.6681786379192989, 1.0 };
    static constexpr double Between[]
        = { 0.09849140335716425, 0.3033466836073424, 0.5345111359507916, 0.8206787908286602 };
    int i = 0;
    while (i < 4 && a > Between[i])
        ++i;
    const double b = Tangents[i];
    double angle = i * (Pi / 16) + detail::AtanNearZero(i == 0 ? a : (a - b) / (1 + a * b));
    if (inverted)
        angle = Pi / 2 - angle;
    return std::copysign(angle, x);
}

// As std::atan2, zeros' signs included.
inline double Atan2(double y, double x)
{
    constexpr double Pi = std::numbers::pi;
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    if (x == 0) {
        if (y == 0)
            return std::signbit(x) ? (std::signbit(y) ? -Pi : Pi) : y;
        return y > 0 ? Pi / 2 : -Pi / 2;
    }
    const double angle = Atan(y / x);
    if (x > 0)
        return angle;
    return std::signbit(y) ? angle - Pi : angle + Pi;
}

// For |x| <= 1.
inline double Asin(double x)
{
    if (x >= 1)
        return std::numbers::pi / 2;
    if (x <= -1)
        return -std::numbers::pi / 2;
    return Atan(x / std::sqrt((1 - x) * (1 + x)));
}

namespace detail {

    // sin(x + quarters * pi / 2).
    inline double SinTurned(double x, long long quarters)
    {
        double r = 0;
        switch ((static_cast<long long>(QuarterTurns(x, r)) + quarters) & 3) {
        case 0:
            return SinNearZero(r);
        case 1:
            return CosNearZero(r);
        case 2:
            return -SinNearZero(r);
        default:
            return -CosNearZero(r);
        }
    }

} // namespace detail

inline double Sin(double x) { return detail::SinTurned(x, 0); }
inline double Cos(double x) { return detail::SinTurned(x, 1); }

// Lengths of pixel coordinates, far from overflow.
inline double Hypot(double x, double y) { return std::sqrt(x * x + y * y); }

} // namespace rastrel::steady
