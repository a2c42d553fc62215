#include "Normal.h"

#include <cmath>

#include "Errors.h"
#include "Tokens.h"

namespace meshbridge {

namespace {

double Rounded(long double value) {
  const double rounded = NarrowToDouble(value);
  if (std::isinf(rounded)) throw EOverflow();
  return rounded;
}

}  // namespace

vector3D CalculateNormal(vector3D p1, vector3D p2, vector3D p3) {
  using Wide = long double;
  const vector3D u{Rounded(Wide{p2.x} - p1.x), Rounded(Wide{p2.y} - p1.y), Rounded(Wide{p2.z} - p1.z)};
  const vector3D v{Rounded(Wide{p3.x} - p1.x), Rounded(Wide{p3.y} - p1.y), Rounded(Wide{p3.z} - p1.z)};
  vector3D n{Rounded(Wide{u.y} * v.z - Wide{u.z} * v.y), Rounded(Wide{u.z} * v.x - Wide{u.x} * v.z),
             Rounded(Wide{u.x} * v.y - Wide{u.y} * v.x)};
  const double sumOfSquares = Rounded((Wide{n.x} * n.x + Wide{n.y} * n.y) + Wide{n.z} * n.z);
  const double length = static_cast<double>(std::sqrt(Wide{sumOfSquares}));
  if (length > 0) {
    n.x = static_cast<double>(Wide{n.x} / length);
    n.y = static_cast<double>(Wide{n.y} / length);
    n.z = static_cast<double>(Wide{n.z} / length);
  }
  return n;
}

}  // namespace meshbridge
