#include "SyntheticScene.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include <opencv2/core/utility.hpp>

namespace demo {
namespace {

enum class Shape {
  Wall,    // the plane z = z0, unbounded
  Floor,   // the plane y = y0, unbounded
  Rect,    // the plane z = z0 within |x - x0| <= a and |y - y0| <= b
  Disk,    // the plane z = z0 within radius a of (x0, y0)
  Sphere,  // radius a around (x0, y0, z0)
};

struct SceneObject {
  Shape shape;
  double x0, y0, z0;
  double a, b;
  std::uint32_t seed;
  double blue, green, red;
};

// Metres in the centre camera's frame. Depths 1.5 to 4.0 m give disparities
// of about 42 to 16 pixels between neighbouring cameras.
// clang-format off
constexpr SceneObject kObjects[] = {
    // shape          x0     y0    z0    a     b     seed  blue  green red
    {Shape::Wall,     0.0,   0.0,  4.0,  0.0,  0.0,  11u,  0.85, 0.80, 0.70},
    {Shape::Floor,    0.0,   0.9,  0.0,  0.0,  0.0,  23u,  0.45, 0.65, 0.80},
    {Shape::Rect,    -0.30,  0.0,  1.5,  0.20, 0.30, 37u,  0.30, 0.40, 0.95},
    {Shape::Disk,     0.35, -0.10, 2.2,  0.30, 0.0,  41u,  0.95, 0.55, 0.30},
    {Shape::Rect,     0.20,  0.30, 3.0,  0.40, 0.20, 53u,  0.40, 0.90, 0.45},
    {Shape::Sphere,  -0.90,  0.15, 2.6,  0.35, 0.0,  67u,  0.90, 0.35, 0.85},
};
// clang-format on
static_assert(sizeof(kObjects) / sizeof(kObjects[0]) == kSceneObjects, "six objects");

// The path of each object: x = ax sin(w t + p0), y = ay sin(2 w t + p1),
// z = az sin(w t + p2), with w = 2 pi / period and the phases p from the
// seed. Amplitudes keep every object in view and nearer than 4 m, and no
// nearer than 1.2 m (a disparity of 53 pixels, within the matcher's 80).
struct Path {
  double ax, ay, az;  // metres
  double period_s;    // 0: the object does not move
};
// clang-format off
constexpr Path kPaths[] = {
    // ax    ay    az    period_s
    {0.00,  0.00, 0.00,  0.0},   // wall
    {0.00,  0.00, 0.00,  0.0},   // floor
    {0.25,  0.08, 0.25, 11.0},   // box
    {0.20,  0.10, 0.30,  9.0},   // disk
    {0.30,  0.05, 0.20, 13.0},   // plate
    {0.25,  0.10, 0.30,  7.0},   // sphere
};
// clang-format on
static_assert(sizeof(kPaths) / sizeof(kPaths[0]) == kSceneObjects, "one path per object");

// The light: 1 + kLightSwing sin(2 pi t / kLightPeriod + phase).
constexpr double kLightSwing = 0.06;
constexpr double kLightPeriod = 17.0;
constexpr double kTwoPi = 6.283185307179586;

// Cell sizes (metres) and weights of the texture's noise octaves: fine enough
// for a match at 4 m (7.6 mm per pixel), coarse enough not to alias at 1.5 m.
// clang-format off
constexpr std::array<std::array<double, 2>, 3> kOctaves{{
    // cell    weight
    {{0.012,  0.5}},
    {{0.030,  0.3}},
    {{0.080,  0.2}},
}};
// clang-format on
static_assert(kOctaves.size() == 3, "three octaves");

struct Vec3 {
  double x, y, z;
};

std::uint32_t hash(std::int64_t ix, std::int64_t iy, std::int64_t iz, std::uint32_t seed) {
  std::uint64_t h = static_cast<std::uint64_t>(ix) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint64_t>(iy) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(iz) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
  h ^= seed * 0x27D4EB2F165667C5ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise in [0, 1] on a cubic lattice of the given cell size.
double valueNoise(const Vec3& p, double cell, std::uint32_t seed) {
  double fx = p.x / cell, fy = p.y / cell, fz = p.z / cell;
  double bx = std::floor(fx), by = std::floor(fy), bz = std::floor(fz);
  double tx = smooth(fx - bx), ty = smooth(fy - by), tz = smooth(fz - bz);
  auto ix = static_cast<std::int64_t>(bx);
  auto iy = static_cast<std::int64_t>(by);
  auto iz = static_cast<std::int64_t>(bz);
  double corner[2][2][2];
  for (int dz = 0; dz < 2; ++dz) {
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        corner[dz][dy][dx] = hash(ix + dx, iy + dy, iz + dz, seed) / 4294967295.0;
      }
    }
  }
  double v[2][2];
  for (int dz = 0; dz < 2; ++dz) {
    for (int dy = 0; dy < 2; ++dy) {
      v[dz][dy] = corner[dz][dy][0] + tx * (corner[dz][dy][1] - corner[dz][dy][0]);
    }
  }
  double w0 = v[0][0] + ty * (v[0][1] - v[0][0]);
  double w1 = v[1][0] + ty * (v[1][1] - v[1][0]);
  return w0 + tz * (w1 - w0);
}

// Returns the distance t > 0 along origin + t * dir to the object, or
// infinity when the ray misses it.
double intersect(const SceneObject& o, const Vec3& origin, const Vec3& dir) {
  constexpr double kMiss = std::numeric_limits<double>::infinity();
  switch (o.shape) {
    case Shape::Wall:
    case Shape::Rect:
    case Shape::Disk: {
      double t = (o.z0 - origin.z) / dir.z;
      if (t <= 0.0) {
        return kMiss;
      }
      double x = origin.x + t * dir.x - o.x0;
      double y = origin.y + t * dir.y - o.y0;
      if (o.shape == Shape::Rect && (std::fabs(x) > o.a || std::fabs(y) > o.b)) {
        return kMiss;
      }
      if (o.shape == Shape::Disk && x * x + y * y > o.a * o.a) {
        return kMiss;
      }
      return t;
    }
    case Shape::Floor: {
      if (dir.y <= 0.0) {
        return kMiss;
      }
      return (o.y0 - origin.y) / dir.y;
    }
    case Shape::Sphere: {
      Vec3 oc{origin.x - o.x0, origin.y - o.y0, origin.z - o.z0};
      double b = oc.x * dir.x + oc.y * dir.y + oc.z * dir.z;
      double c = oc.x * oc.x + oc.y * oc.y + oc.z * oc.z - o.a * o.a;
      double a = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
      double disc = b * b - a * c;
      if (disc < 0.0) {
        return kMiss;
      }
      double t = (-b - std::sqrt(disc)) / a;
      return t > 0.0 ? t : kMiss;
    }
  }
  return kMiss;
}

struct Hit {
  const SceneObject* object;
  Vec3 point;  // in the object's own frame, where its texture is fixed
  double z;    // depth in the camera frame
};

bool still(const SceneObject& o) { return kPaths[&o - kObjects].period_s == 0.0; }

// The wall is unbounded, so every ray of the rig hits something. Each object
// is met in its own frame (the ray moved by minus its offset).
Hit trace(const Vec3& origin, const Vec3& dir, const SceneFrame& frame) {
  Hit hit{&kObjects[0], origin, 0.0};
  double nearest = std::numeric_limits<double>::infinity();
  Vec3 shift{};
  for (std::size_t i = 0; i < kSceneObjects; ++i) {
    const auto& d = frame.offset[i];
    Vec3 local{origin.x - d[0], origin.y - d[1], origin.z - d[2]};
    double t = intersect(kObjects[i], local, dir);
    if (t < nearest) {
      nearest = t;
      hit.object = &kObjects[i];
      shift = Vec3{d[0], d[1], d[2]};
    }
  }
  hit.point = Vec3{origin.x - shift.x + nearest * dir.x, origin.y - shift.y + nearest * dir.y,
                   origin.z - shift.z + nearest * dir.z};
  hit.z = hit.point.z + shift.z;
  return hit;
}

// The ray of view's camera through image point (u, v), with dir.z = 1.
void ray(View view, double u, double v, Vec3& origin, Vec3& dir) {
  origin = Vec3{(static_cast<int>(view) - 1) * CameraRig::kBaseline, 0.0, 0.0};
  dir = Vec3{(u - CameraRig::kCx) / CameraRig::kFocal, (v - CameraRig::kCy) / CameraRig::kFocal,
             1.0};
}

// The texture is a function of the surface point, so every camera sees the
// same colour at the same point.
void shade(const Hit& hit, double bgr[3]) {
  const SceneObject& o = *hit.object;
  const double tint[3] = {o.blue, o.green, o.red};
  double n = 0.0;
  for (const auto& octave : kOctaves) {
    n += octave[1] * valueNoise(hit.point, octave[0], o.seed);
  }
  double fine = valueNoise(hit.point, kOctaves[0][0], o.seed + 1000u);
  for (int c = 0; c < 3; ++c) {
    bgr[c] = 255.0 * tint[c] * (0.15 + 0.7 * n + 0.15 * fine);
  }
}

// A number in [0, 1) from the seed and a salt.
double unitFromSeed(std::uint32_t seed, std::uint32_t salt) {
  return hash(seed, salt, 0, 0x5EEDu) / 4294967296.0;
}

constexpr double kSampleOffsets[2] = {-0.25, 0.25};

// The shading (light 1) of the 2 x 2 samples of pixel (x, y), summed. Unless
// all_still is null, *all_still tells whether every sample hit the wall or
// the floor, and then nothing is shaded.
void shadePixel(View view, int x, int y, const SceneFrame& frame, double sum[3], bool* all_still) {
  sum[0] = sum[1] = sum[2] = 0.0;
  Hit hits[4];
  int n = 0;
  bool only_still = true;
  for (double oy : kSampleOffsets) {
    for (double ox : kSampleOffsets) {
      Vec3 origin{}, dir{};
      ray(view, x + ox, y + oy, origin, dir);
      hits[n] = trace(origin, dir, frame);
      only_still = only_still && still(*hits[n].object);
      ++n;
    }
  }
  if (all_still != nullptr) {
    *all_still = only_still;
    if (only_still) {
      return;
    }
  }
  for (const Hit& hit : hits) {
    double bgr[3];
    shade(hit, bgr);
    for (int c = 0; c < 3; ++c) {
      sum[c] += bgr[c];
    }
  }
}

void storePixel(cv::Vec3b& pixel, const double sum[3], double light) {
  for (int c = 0; c < 3; ++c) {
    pixel[c] = cv::saturate_cast<uchar>(light * sum[c] / 4.0);
  }
}

// Renders view; still, when given, holds the summed shading of the wall and
// the floor for pixels that show nothing else.
cv::Mat render(View view, const SceneFrame& frame, const cv::Mat* still_shading) {
  cv::Mat image(CameraRig::kHeight, CameraRig::kWidth, CV_8UC3);
  cv::parallel_for_(cv::Range(0, CameraRig::kHeight), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      auto* row = image.ptr<cv::Vec3b>(y);
      const cv::Vec3d* cached = still_shading ? still_shading->ptr<cv::Vec3d>(y) : nullptr;
      for (int x = 0; x < CameraRig::kWidth; ++x) {
        double sum[3];
        bool all_still = false;
        shadePixel(view, x, y, frame, sum, cached ? &all_still : nullptr);
        if (all_still) {
          for (int c = 0; c < 3; ++c) {
            sum[c] = cached[x][c];
          }
        }
        storePixel(row[x], sum, frame.light);
      }
    }
  });
  return image;
}

}  // namespace

SceneFrame sceneAt(std::uint32_t seed, double time_s) {
  SceneFrame frame;
  frame.moving = true;
  frame.seed = seed;
  frame.time_s = time_s;
  for (std::size_t i = 0; i < kSceneObjects; ++i) {
    const Path& p = kPaths[i];
    if (p.period_s == 0.0) {
      continue;
    }
    const double w = kTwoPi / p.period_s;
    const auto salt = static_cast<std::uint32_t>(3 * i);
    frame.offset[i] = {{p.ax * std::sin(w * time_s + kTwoPi * unitFromSeed(seed, salt)),
                        p.ay * std::sin(2.0 * w * time_s + kTwoPi * unitFromSeed(seed, salt + 1)),
                        p.az * std::sin(w * time_s + kTwoPi * unitFromSeed(seed, salt + 2))}};
  }
  frame.light = 1.0 + kLightSwing * std::sin(kTwoPi * (time_s / kLightPeriod +
                                                       unitFromSeed(seed, 3 * kSceneObjects)));
  return frame;
}

cv::Mat renderView(View view, const SceneFrame& frame) { return render(view, frame, nullptr); }

cv::Mat centreDepth(const SceneFrame& frame) {
  cv::Mat depth(CameraRig::kHeight, CameraRig::kWidth, CV_32F);
  cv::parallel_for_(cv::Range(0, CameraRig::kHeight), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      auto* row = depth.ptr<float>(y);
      for (int x = 0; x < CameraRig::kWidth; ++x) {
        Vec3 origin{}, dir{};
        ray(View::Centre, x, y, origin, dir);
        row[x] = static_cast<float>(trace(origin, dir, frame).z);
      }
    }
  });
  return depth;
}

// The wall and the floor are shaded once per view with every moving object
// moved out of sight, so each sample meets the still surface behind it.
SceneRenderer::SceneRenderer() {
  SceneFrame empty;
  for (std::size_t i = 0; i < kSceneObjects; ++i) {
    if (kPaths[i].period_s != 0.0) {
      empty.offset[i] = {{0.0, 0.0, -1e6}};
    }
  }
  for (int v = 0; v < 3; ++v) {
    cv::Mat& shading = m_still[static_cast<std::size_t>(v)];
    shading.create(CameraRig::kHeight, CameraRig::kWidth, CV_64FC3);
    cv::parallel_for_(cv::Range(0, CameraRig::kHeight), [&](const cv::Range& rows) {
      for (int y = rows.start; y < rows.end; ++y) {
        auto* row = shading.ptr<cv::Vec3d>(y);
        for (int x = 0; x < CameraRig::kWidth; ++x) {
          double sum[3];
          shadePixel(static_cast<View>(v), x, y, empty, sum, nullptr);
          row[x] = cv::Vec3d(sum[0], sum[1], sum[2]);
        }
      }
    });
  }
}

cv::Mat SceneRenderer::render(View view, const SceneFrame& frame) const {
  return demo::render(view, frame, &m_still[static_cast<std::size_t>(view)]);
}

}  // namespace demo
