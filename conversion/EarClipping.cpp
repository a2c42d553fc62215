#include "EarClipping.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <utility>

namespace meshbridge {

namespace {

vector3D Minus(const vector3D& a, const vector3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

vector3D Cross(const vector3D& u, const vector3D& v) {
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

double Dot(const vector3D& u, const vector3D& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

// the cross product of fan triangle (P0, Pi, Pi+1); taken from P0, so that coordinates far from the origin lose
// no more precision than the polygon's own size asks
template <class TCorners>
vector3D FanCross(const TCorners& polygon, std::size_t i) {
  return Cross(Minus(polygon[i], polygon[0]), Minus(polygon[i + 1], polygon[0]));
}

template <class TCorners>
vector3D SumOfFanCrosses(const TCorners& polygon, std::size_t size) {
  vector3D sum;
  for (std::size_t i = 1; i + 1 < size; ++i) {
    const vector3D cross = FanCross(polygon, i);
    sum = {sum.x + cross.x, sum.y + cross.y, sum.z + cross.z};
  }
  return sum;
}

// FanFolds of the corners polygon[0] .. polygon[size - 1]
template <class TCorners>
bool Folds(const TCorners& polygon, std::size_t size) {
  if (size == 4) {
    // a quad's Newell normal is the sum of its two fan triangles' cross products
    const vector3D first = FanCross(polygon, 1), second = FanCross(polygon, 2);
    const vector3D normal = {first.x + second.x, first.y + second.y, first.z + second.z};
    return Dot(first, normal) < 0 || Dot(second, normal) < 0;
  }
  const vector3D normal = SumOfFanCrosses(polygon, size);
  for (std::size_t i = 1; i + 1 < size; ++i)
    if (Dot(FanCross(polygon, i), normal) < 0) return true;
  return false;
}

// a facet's corners read from the vertex table where they lie, without a copy
struct TFacetCorners {
  const TMeshTables& Mesh;
  std::span<const std::int32_t> Corners;
  const vector3D& operator[](std::size_t i) const { return Mesh.Vertex(Corners[i]); }
};

double Component(const vector3D& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

struct TPoint {
  double X = 0, Y = 0;
};

// Twice the signed area of the triangle a, b, c: positive when they run counter-clockwise.
double Turn(const TPoint& a, const TPoint& b, const TPoint& c) {
  return (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
}

bool SamePlace(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }

// The work one polygon may take, counted in ear tests and in looks at corners within them, after which it is left to
// the fan: kWorkPerCorner for each corner, and kWorkFloor besides for a small polygon. Most polygons take a few
// looks a corner, as a test looks only at the corners that still stand near its ear; a shape whose tests keep
// finding many corners near the ear that lie outside it (thin triangles along rows of inward corners) would take
// work that grows with the square of its corners. Bounding the work by the corners keeps a file's clipping in
// proportion to its size, whatever its shapes: about a microsecond a corner at most.
constexpr std::int64_t kWorkPerCorner = 256;
constexpr std::int64_t kWorkFloor = std::int64_t{1} << 16;

// How much work goes between two looks at whether the run is to stop.
constexpr std::int64_t kWorkBetweenStopChecks = std::int64_t{1} << 16;

// The polygon, seen counter-clockwise in the plane, as a ring of corners from which ears are cut one by one.
//
// An ear is a corner that turns left and whose triangle with its two neighbours holds no other corner: cutting
// it leaves a smaller polygon. Only corners that do not turn left can lie in such a triangle when nothing else
// does, so only they are looked at, through a grid of cells that holds them, so that a triangle's test looks
// only at those near it; a corner leaves the grid when it is cut. Whether a corner is an ear changes only when
// a neighbour of its is cut, so the answer is kept until then: every corner is tested once, and again only
// after each cut beside it.
class TEarRing {
 public:
  TEarRing(std::span<const vector3D> polygon, int across, int up, const std::function<void()>& checkStop)
      : checkStop_(checkStop) {
    const auto n = static_cast<std::int32_t>(polygon.size());
    points_.resize(polygon.size());
    for (std::int32_t i = 0; i < n; ++i)
      points_[i] = {Component(polygon[i], across) - Component(polygon[0], across),
                    Component(polygon[i], up) - Component(polygon[0], up)};
    previous_.resize(polygon.size());
    next_.resize(polygon.size());
    for (std::int32_t i = 0; i < n; ++i) {
      previous_[i] = i == 0 ? n - 1 : i - 1;
      next_[i] = i == n - 1 ? 0 : i + 1;
    }
    left_ = n;
    workLeft_ = kWorkPerCorner * n + kWorkFloor;
    nextStopCheck_ = workLeft_ - kWorkBetweenStopChecks;
    state_.assign(polygon.size(), kUntested);
    queue_.resize(polygon.size());
    std::iota(queue_.begin(), queue_.end(), 0);
    queued_.assign(polygon.size(), 1);
    keptIn_.assign(polygon.size(), kNowhere);
    place_.assign(polygon.size(), 0);
    std::vector<std::int32_t> blockers;
    for (std::int32_t i = 0; i < n; ++i)
      if (CornerTurn(i) <= 0) blockers.push_back(i);
    PutInGrid(blockers);
  }

  TClipOutcome Clip(std::vector<TCornerTriple>& triangles) {
    while (left_ > 3) {
      if (head_ == queue_.size()) {
        // no ear left: a corner in line with its neighbours, or at the same place as one, is cut as a triangle of
        // no area; a polygon without one crosses itself
        std::int32_t corner = alive_;
        while (CornerTurn(corner) != 0) {
          corner = next_[corner];
          if (corner == alive_) return TClipOutcome::CannotSplit;
        }
        Cut(corner, triangles);
        continue;
      }
      const std::int32_t b = queue_[head_++];
      if (--queued_[b] > 0 || state_[b] != kUntested) continue;
      state_[b] = kTested;
      --workLeft_;
      if (IsEar(b)) Cut(b, triangles);
      if (workLeft_ < 0) return TClipOutcome::TooMuchWork;
      if (checkStop_ && workLeft_ <= nextStopCheck_) {
        nextStopCheck_ = workLeft_ - kWorkBetweenStopChecks;
        checkStop_();
      }
    }
    const std::int32_t a = previous_[alive_], c = next_[alive_];
    if (Turn(points_[a], points_[alive_], points_[c]) < 0) return TClipOutcome::CannotSplit;
    triangles.push_back({a, alive_, c});
    return TClipOutcome::Split;
  }

 private:
  enum : char { kUntested, kTested, kCut };
  // where a corner that does not turn left is kept for the ear tests
  enum : char { kNowhere, kInGrid, kLate };

  double CornerTurn(std::int32_t b) const { return Turn(points_[previous_[b]], points_[b], points_[next_[b]]); }

  // puts the corners in a grid of about one cell each, over the rectangle that holds them, its cells about as
  // wide as high: a long row of corners gets a row of cells
  void PutInGrid(const std::vector<std::int32_t>& blockers) {
    inGrid_ = blockers.size();
    if (blockers.empty()) {
      columns_ = rows_ = 0;
      cellStarts_.clear();
      cellEnds_.clear();
      return;
    }
    double maxX = points_[blockers[0]].X, maxY = points_[blockers[0]].Y;
    low_ = points_[blockers[0]];
    for (const std::int32_t p : blockers) {
      low_ = {std::min(low_.X, points_[p].X), std::min(low_.Y, points_[p].Y)};
      maxX = std::max(maxX, points_[p].X);
      maxY = std::max(maxY, points_[p].Y);
      keptIn_[p] = kInGrid;
    }
    const auto count = static_cast<double>(blockers.size());
    const double width = maxX - low_.X, height = maxY - low_.Y;
    const double wide = height > 0 ? std::sqrt(count * width / height) : width > 0 ? count : 1;
    columns_ = static_cast<std::int32_t>(std::clamp(std::round(wide), 1.0, count));
    rows_ = static_cast<std::int32_t>(std::max(1.0, std::floor(count / columns_)));
    scaleX_ = width > 0 ? columns_ / width : 0;
    scaleY_ = height > 0 ? rows_ / height : 0;
    cellStarts_.assign(static_cast<std::size_t>(columns_) * rows_ + 1, 0);
    for (const std::int32_t p : blockers) ++cellStarts_[CellOf(points_[p]) + 1];
    for (std::size_t cell = 1; cell < cellStarts_.size(); ++cell) cellStarts_[cell] += cellStarts_[cell - 1];
    cellEnds_.assign(cellStarts_.begin() + 1, cellStarts_.end());
    cells_.resize(blockers.size());
    std::vector<std::size_t> filled(cellStarts_.begin(), cellStarts_.end() - 1);
    for (const std::int32_t p : blockers) {
      const std::size_t at = filled[CellOf(points_[p])]++;
      cells_[at] = p;
      place_[p] = at;
    }
  }

  // takes a cut corner out of the grid or the late ones, so that no later test looks at it; once the grid holds
  // a quarter as many corners as it has cells, it is made anew for those left, so that a test's empty cells stay
  // as few as its corners
  void TakeOut(std::int32_t p) {
    if (keptIn_[p] == kInGrid) {
      const std::size_t last = --cellEnds_[CellOf(points_[p])];
      cells_[place_[p]] = cells_[last];
      place_[cells_[last]] = place_[p];
      if (--inGrid_ * 4 < cellEnds_.size() && cellEnds_.size() > 1) {
        std::vector<std::int32_t> standing;
        for (std::size_t cell = 0; cell < cellEnds_.size(); ++cell)
          standing.insert(standing.end(), cells_.begin() + cellStarts_[cell], cells_.begin() + cellEnds_[cell]);
        PutInGrid(standing);
      }
    } else if (keptIn_[p] == kLate) {
      late_[place_[p]] = late_.back();
      place_[late_.back()] = place_[p];
      late_.pop_back();
    }
    keptIn_[p] = kNowhere;
  }

  // the column or row of a coordinate, those outside the grid taken to its edge
  static std::int32_t Band(double coordinate, double low, double scale, std::int32_t bands) {
    return static_cast<std::int32_t>(std::clamp((coordinate - low) * scale, 0.0, bands - 1.0));
  }
  std::int32_t Column(double x) const { return Band(x, low_.X, scaleX_, columns_); }
  std::int32_t Row(double y) const { return Band(y, low_.Y, scaleY_, rows_); }
  std::size_t CellOf(const TPoint& p) const { return static_cast<std::size_t>(Row(p.Y)) * columns_ + Column(p.X); }

  bool IsEar(std::int32_t b) {
    const std::int32_t a = previous_[b], c = next_[b];
    const TPoint &pa = points_[a], &pb = points_[b], &pc = points_[c];
    if (!(Turn(pa, pb, pc) > 0)) return false;
    const double minX = std::min({pa.X, pb.X, pc.X}), maxX = std::max({pa.X, pb.X, pc.X});
    const double minY = std::min({pa.Y, pb.Y, pc.Y}), maxY = std::max({pa.Y, pb.Y, pc.Y});
    const auto blocks = [&](std::int32_t p) {
      --workLeft_;
      const TPoint& q = points_[p];
      if (q.X < minX || q.X > maxX || q.Y < minY || q.Y > maxY) return false;
      if (p == a || p == c) return false;
      // a corner on the triangle's edge blocks it too, unless it lies where one of the triangle's corners does:
      // the polygon touches itself there, and the cut leaves that as it is
      if (SamePlace(q, pa) || SamePlace(q, pb) || SamePlace(q, pc)) return false;
      return Turn(pa, pb, q) >= 0 && Turn(pb, pc, q) >= 0 && Turn(pc, pa, q) >= 0;
    };
    if (columns_ > 0) {
      const std::int32_t firstColumn = Column(minX), lastColumn = Column(maxX), lastRow = Row(maxY);
      for (std::int32_t row = Row(minY); row <= lastRow; ++row) {
        for (std::int32_t column = firstColumn; column <= lastColumn; ++column) {
          const std::size_t cell = static_cast<std::size_t>(row) * columns_ + column;
          --workLeft_;
          for (std::size_t i = cellStarts_[cell]; i < cellEnds_[cell]; ++i)
            if (blocks(cells_[i])) return false;
        }
      }
    }
    return std::none_of(late_.begin(), late_.end(), blocks);
  }

  void Cut(std::int32_t b, std::vector<TCornerTriple>& triangles) {
    const std::int32_t a = previous_[b], c = next_[b];
    triangles.push_back({a, b, c});
    next_[a] = c;
    previous_[c] = a;
    state_[b] = kCut;
    TakeOut(b);
    --left_;
    alive_ = a;
    for (const std::int32_t neighbour : {a, c}) {
      state_[neighbour] = kUntested;
      queue_.push_back(neighbour);
      ++queued_[neighbour];
    }
    // a corner that turns left never turns back, but in a polygon that crosses itself
    for (const std::int32_t neighbour : {a, c}) {
      if (keptIn_[neighbour] == kNowhere && CornerTurn(neighbour) <= 0) {
        keptIn_[neighbour] = kLate;
        place_[neighbour] = late_.size();
        late_.push_back(neighbour);
      }
    }
  }

  const std::function<void()>& checkStop_;
  std::vector<TPoint> points_;
  std::vector<std::int32_t> previous_, next_;
  std::vector<char> state_;
  std::int32_t left_ = 0;
  // a corner not cut yet
  std::int32_t alive_ = 0;
  // The corners to test, the whole ring in order first, then the two beside each cut. A corner is tested where
  // its last copy in the queue stands, so that the one after a cut waits its turn at the back: the cuts go round
  // the ring rather than fan out from one corner into slivers.
  std::vector<std::int32_t> queue_;
  std::size_t head_ = 0;
  std::vector<std::int32_t> queued_;
  // The corners that turned right or went straight on at the start and are not cut yet, kept by place: cell k
  // of the grid, row by row from the lowest, holds cells_[cellStarts_[k]] up to cells_[cellEnds_[k]]. Some of
  // them turn left later, and still count: a corner inside an ear's triangle means it is none.
  TPoint low_;
  double scaleX_ = 0, scaleY_ = 0;
  std::int32_t columns_ = 0, rows_ = 0;
  std::vector<std::size_t> cellStarts_, cellEnds_;
  std::vector<std::int32_t> cells_;
  std::size_t inGrid_ = 0;
  // whether a corner is in the grid or among the late ones, which stopped turning left after the start, and
  // where it stands in cells_ or late_
  std::vector<char> keptIn_;
  std::vector<std::size_t> place_;
  std::vector<std::int32_t> late_;
  // the work this polygon may still take before it is left to the fan, and how much of it is left when the
  // run is next asked whether to stop
  std::int64_t workLeft_ = 0;
  std::int64_t nextStopCheck_ = 0;
};

}  // namespace

vector3D NewellNormal(std::span<const vector3D> polygon) { return SumOfFanCrosses(polygon, polygon.size()); }

bool FanFolds(std::span<const vector3D> polygon) { return Folds(polygon, polygon.size()); }

bool FanFolds(const TMeshTables& mesh, std::span<const std::int32_t> corners) {
  return Folds(TFacetCorners{mesh, corners}, corners.size());
}

TClipOutcome ClipEars(std::span<const vector3D> polygon, std::vector<TCornerTriple>& triangles,
                      const std::function<void()>& checkStop) {
  triangles.clear();
  if (polygon.size() < 3 || polygon.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return TClipOutcome::CannotSplit;
  const vector3D normal = NewellNormal(polygon);
  // the plane is seen along the axis the normal leans on most; the other two, taken on from it in turn, see the
  // polygon counter-clockwise when the normal points along that axis, and are swapped when it points against it
  const double x = std::fabs(normal.x), y = std::fabs(normal.y), z = std::fabs(normal.z);
  const int along = z >= x && z >= y ? 2 : y >= x ? 1 : 0;
  const double lean = Component(normal, along);
  if (!std::isfinite(x + y + z) || lean == 0) return TClipOutcome::CannotSplit;
  int across = (along + 1) % 3, up = (along + 2) % 3;
  if (lean < 0) std::swap(across, up);
  triangles.reserve(polygon.size() - 2);
  TEarRing ring(polygon, across, up, checkStop);
  const TClipOutcome outcome = ring.Clip(triangles);
  if (outcome != TClipOutcome::Split) triangles.clear();
  return outcome;
}

}  // namespace meshbridge
