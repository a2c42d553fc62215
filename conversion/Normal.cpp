#include "Normal.h"

#include <cmath>

#include "Errors.h"

namespace meshbridge {

vector3D CalculateNormal(vector3D p1, vector3D p2, vector3D p3) {
  // Rounding twice, to the extended format and then to double, is not the same as rounding once: a
  // value just off the halfway point between two doubles can land on it in extended precision, and
  // the tie then goes to the even neighbour. About one quotient of random doubles in four thousand
  // differs so, and so do some edges and square roots: none of the steps below can move to plain
  // double arithmetic without changing some results.
  using Wide = long double;
  // each result is formed in the extended format and rounded to double; a value
  // beyond the double range rounds to an infinity, and an infinite edge makes two
  // components of the cross product infinite or NaN, so the check below sees every
  // overflow
  auto rounded = [](Wide value) { return static_cast<double>(value); };
  const vector3D u{rounded(Wide{p2.x} - p1.x), rounded(Wide{p2.y} - p1.y), rounded(Wide{p2.z} - p1.z)};
  const vector3D v{rounded(Wide{p3.x} - p1.x), rounded(Wide{p3.y} - p1.y), rounded(Wide{p3.z} - p1.z)};
  vector3D n{rounded(Wide{u.y} * v.z - Wide{u.z} * v.y), rounded(Wide{u.z} * v.x - Wide{u.x} * v.z),
             rounded(Wide{u.x} * v.y - Wide{u.y} * v.x)};
  const double sumOfSquares = rounded((Wide{n.x} * n.x + Wide{n.y} * n.y) + Wide{n.z} * n.z);
  if (!(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) && std::isfinite(sumOfSquares)))
    throw EOverflow();
  const double length = rounded(std::sqrt(Wide{sumOfSquares}));
  if (length > 0) {
    n.x = rounded(Wide{n.x} / length);
    n.y = rounded(Wide{n.y} / length);
    n.z = rounded(Wide{n.z} / length);
  }
  return n;
}

}  // namespace meshbridge
