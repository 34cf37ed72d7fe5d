#include "imaging/halving.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tn {

namespace {

// Shrinking to half is the resampler's Mitchell filter at scale 1/2: every
// output pixel takes the same eight inputs around it (2k-3 .. 2k+4, edges
// clamped) with the same eight weights. The steps below are the
// resampler's own, operation for operation in single precision (tables,
// kernel, normalising, sums in input order, alpha weighting and its
// epsilon, the encoding back to bytes), so the result is the same to the
// bit; the file is built without fused multiply-adds so that no rounding
// is skipped. What differs is only the work around them: no generic loops
// over channels and filters, no ring buffer, no division per pixel.
constexpr int kTaps = 8;
constexpr int kChannels = 4;
constexpr int kAlpha = std::endian::native == std::endian::little ? 3 : 0;
// The resampler's weight of alpha before it multiplies the colours, so that
// colours of transparent pixels are not lost to zero.
constexpr float kAlphaEpsilon = 1.0f / (1 << 20) / (1 << 20) / (1 << 20) / (1 << 20);

// sRGB bytes to linear light, the resampler's table.
constexpr std::array<float, 256> kSrgbToLinear = {
    0.000000f, 0.000304f, 0.000607f, 0.000911f, 0.001214f, 0.001518f, 0.001821f, 0.002125f,
    0.002428f, 0.002732f, 0.003035f, 0.003347f, 0.003677f, 0.004025f, 0.004391f, 0.004777f,
    0.005182f, 0.005605f, 0.006049f, 0.006512f, 0.006995f, 0.007499f, 0.008023f, 0.008568f,
    0.009134f, 0.009721f, 0.010330f, 0.010960f, 0.011612f, 0.012286f, 0.012983f, 0.013702f,
    0.014444f, 0.015209f, 0.015996f, 0.016807f, 0.017642f, 0.018500f, 0.019382f, 0.020289f,
    0.021219f, 0.022174f, 0.023153f, 0.024158f, 0.025187f, 0.026241f, 0.027321f, 0.028426f,
    0.029557f, 0.030713f, 0.031896f, 0.033105f, 0.034340f, 0.035601f, 0.036889f, 0.038204f,
    0.039546f, 0.040915f, 0.042311f, 0.043735f, 0.045186f, 0.046665f, 0.048172f, 0.049707f,
    0.051269f, 0.052861f, 0.054480f, 0.056128f, 0.057805f, 0.059511f, 0.061246f, 0.063010f,
    0.064803f, 0.066626f, 0.068478f, 0.070360f, 0.072272f, 0.074214f, 0.076185f, 0.078187f,
    0.080220f, 0.082283f, 0.084376f, 0.086500f, 0.088656f, 0.090842f, 0.093059f, 0.095307f,
    0.097587f, 0.099899f, 0.102242f, 0.104616f, 0.107023f, 0.109462f, 0.111932f, 0.114435f,
    0.116971f, 0.119538f, 0.122139f, 0.124772f, 0.127438f, 0.130136f, 0.132868f, 0.135633f,
    0.138432f, 0.141263f, 0.144128f, 0.147027f, 0.149960f, 0.152926f, 0.155926f, 0.158961f,
    0.162029f, 0.165132f, 0.168269f, 0.171441f, 0.174647f, 0.177888f, 0.181164f, 0.184475f,
    0.187821f, 0.191202f, 0.194618f, 0.198069f, 0.201556f, 0.205079f, 0.208637f, 0.212231f,
    0.215861f, 0.219526f, 0.223228f, 0.226966f, 0.230740f, 0.234551f, 0.238398f, 0.242281f,
    0.246201f, 0.250158f, 0.254152f, 0.258183f, 0.262251f, 0.266356f, 0.270498f, 0.274677f,
    0.278894f, 0.283149f, 0.287441f, 0.291771f, 0.296138f, 0.300544f, 0.304987f, 0.309469f,
    0.313989f, 0.318547f, 0.323143f, 0.327778f, 0.332452f, 0.337164f, 0.341914f, 0.346704f,
    0.351533f, 0.356400f, 0.361307f, 0.366253f, 0.371238f, 0.376262f, 0.381326f, 0.386430f,
    0.391573f, 0.396755f, 0.401978f, 0.407240f, 0.412543f, 0.417885f, 0.423268f, 0.428691f,
    0.434154f, 0.439657f, 0.445201f, 0.450786f, 0.456411f, 0.462077f, 0.467784f, 0.473532f,
    0.479320f, 0.485150f, 0.491021f, 0.496933f, 0.502887f, 0.508881f, 0.514918f, 0.520996f,
    0.527115f, 0.533276f, 0.539480f, 0.545725f, 0.552011f, 0.558340f, 0.564712f, 0.571125f,
    0.577581f, 0.584078f, 0.590619f, 0.597202f, 0.603827f, 0.610496f, 0.617207f, 0.623960f,
    0.630757f, 0.637597f, 0.644480f, 0.651406f, 0.658375f, 0.665387f, 0.672443f, 0.679543f,
    0.686685f, 0.693872f, 0.701102f, 0.708376f, 0.715694f, 0.723055f, 0.730461f, 0.737911f,
    0.745404f, 0.752942f, 0.760525f, 0.768151f, 0.775822f, 0.783538f, 0.791298f, 0.799103f,
    0.806952f, 0.814847f, 0.822786f, 0.830770f, 0.838799f, 0.846873f, 0.854993f, 0.863157f,
    0.871367f, 0.879622f, 0.887923f, 0.896269f, 0.904661f, 0.913099f, 0.921582f, 0.930111f,
    0.938686f, 0.947307f, 0.955974f, 0.964686f, 0.973445f, 0.982251f, 0.991102f, 1.0f};

// Linear light to sRGB bytes, the resampler's table-driven rounding.
constexpr std::array<std::uint32_t, 104> kLinearToSrgb = {
    0x0073000d, 0x007a000d, 0x0080000d, 0x0087000d, 0x008d000d, 0x0094000d, 0x009a000d, 0x00a1000d,
    0x00a7001a, 0x00b4001a, 0x00c1001a, 0x00ce001a, 0x00da001a, 0x00e7001a, 0x00f4001a, 0x0101001a,
    0x010e0033, 0x01280033, 0x01410033, 0x015b0033, 0x01750033, 0x018f0033, 0x01a80033, 0x01c20033,
    0x01dc0067, 0x020f0067, 0x02430067, 0x02760067, 0x02aa0067, 0x02dd0067, 0x03110067, 0x03440067,
    0x037800ce, 0x03df00ce, 0x044600ce, 0x04ad00ce, 0x051400ce, 0x057b00c5, 0x05dd00bc, 0x063b00b5,
    0x06970158, 0x07420142, 0x07e30130, 0x087b0120, 0x090b0112, 0x09940106, 0x0a1700fc, 0x0a9500f2,
    0x0b0f01cb, 0x0bf401ae, 0x0ccb0195, 0x0d950180, 0x0e56016e, 0x0f0d015e, 0x0fbc0150, 0x10630143,
    0x11070264, 0x1238023e, 0x1357021d, 0x14660201, 0x156601e9, 0x165a01d3, 0x174401c0, 0x182401af,
    0x18fe0331, 0x1a9602fe, 0x1c1502d2, 0x1d7e02ad, 0x1ed4028d, 0x201a0270, 0x21520256, 0x227d0240,
    0x239f0443, 0x25c003fe, 0x27bf03c4, 0x29a10392, 0x2b6a0367, 0x2d1d0341, 0x2ebe031f, 0x304d0300,
    0x31d105b0, 0x34a80555, 0x37520507, 0x39d504c5, 0x3c37048b, 0x3e7c0458, 0x40a8042a, 0x42bd0401,
    0x44c20798, 0x488e071e, 0x4c1c06b6, 0x4f76065d, 0x52a50610, 0x55ac05cc, 0x5892058f, 0x5b590559,
    0x5e0c0a23, 0x631c0980, 0x67db08f6, 0x6c55087f, 0x70940818, 0x74a007bd, 0x787d076c, 0x7c330723};

std::uint8_t linearToSrgb(float in) {
  const float almostOne = std::bit_cast<float>(std::uint32_t{0x3f7fffff});
  const std::uint32_t minBits = (127 - 13) << 23;
  const float minValue = std::bit_cast<float>(minBits);
  if (!(in > minValue)) // NaN too
    in = minValue;
  if (in > almostOne)
    in = almostOne;
  const std::uint32_t u = std::bit_cast<std::uint32_t>(in);
  const std::uint32_t tab = kLinearToSrgb[(u - minBits) >> 20];
  const std::uint32_t bias = (tab >> 16) << 9;
  const std::uint32_t scale = tab & 0xffff;
  const std::uint32_t t = (u >> 12) & 0xff;
  return static_cast<std::uint8_t>((bias + scale * t) >> 16);
}

std::uint8_t linearToByte(float f) {
  f = f < 0 ? 0.0f : (f > 1 ? 1.0f : f);
  return static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(f * 255.0f) + 0.5));
}

float mitchell(float x) {
  x = std::fabs(x);
  if (x < 1.0f)
    return (16 + x * x * (21 * x - 36)) / 18;
  if (x < 2.0f)
    return (32 + x * (-60 + x * (36 - 7 * x))) / 18;
  return 0.0f;
}

struct Tables {
  std::array<float, kTaps> Weights{};
  std::array<float, 256> Alpha{}; // alpha bytes as the resampler weighs them
};

Tables makeTables() {
  Tables t;
  // Weight of input 2k-3+j for output k, as the resampler works it out per
  // input pixel and then scales each output's weights to sum to one.
  std::array<float, kTaps> raw{};
  float total = 0;
  for (int j = 0; j < kTaps; ++j) {
    const float inCentre = (static_cast<float>(j - 3) + 0.5f) * 0.5f - 0.0f;
    raw[static_cast<std::size_t>(j)] = mitchell((0.0f + 0.5f) - inCentre) * 0.5f;
    total += raw[static_cast<std::size_t>(j)];
  }
  const float scale = 1 / total;
  for (std::size_t j = 0; j < kTaps; ++j)
    t.Weights[j] = raw[j] * scale;
  for (std::size_t a = 0; a < 256; ++a)
    t.Alpha[a] = static_cast<float>(a) / 255.0f + kAlphaEpsilon;
  return t;
}

const Tables &tables() {
  static const Tables t = makeTables();
  return t;
}

// Four channels of one pixel, added and multiplied as one (each lane
// rounds as the resampler's own float does).
using Pixel4 = float __attribute__((vector_size(16)));

// One row of 0xAARRGGBB words as weighted linear light, with kMargin
// clamped pixels on either side (the taps reach 2k-3 and 2k+4).
constexpr int kMargin = 4;
void decodeRow(const std::uint32_t *in, int width, Pixel4 *out) {
  const Tables &t = tables();
  for (int x = 0; x < width; ++x) {
    std::uint8_t b[kChannels];
    std::memcpy(b, &in[x], sizeof b);
    const float alpha = t.Alpha[b[kAlpha]];
    Pixel4 px;
    for (int c = 0; c < kChannels; ++c)
      px[c] = c == kAlpha ? alpha : kSrgbToLinear[b[c]] * alpha;
    out[x + kMargin] = px;
  }
  for (int m = 0; m < kMargin; ++m) {
    out[m] = out[kMargin];
    out[kMargin + width + m] = out[kMargin + width - 1];
  }
}

// The source rows shrunk across, computed as the rows below need them:
// eight at a time, each once.
class AcrossRows final {
public:
  AcrossRows(const TBitmapData &source, const std::array<float, kTaps> &weights)
      : FSource(source), FWeights(weights), FWidth(static_cast<std::size_t>(source.Width / 2)),
        FDecoded(static_cast<std::size_t>(source.Width + 2 * kMargin)), FRows(kTaps * FWidth) {
    FTags.fill(-1);
  }
  const Pixel4 *Row(int r) {
    const auto slot = static_cast<std::size_t>(r % kTaps);
    Pixel4 *row = FRows.data() + slot * FWidth;
    if (FTags[slot] == r)
      return row;
    FTags[slot] = r;
    decodeRow(FSource.Pixels.data() +
                  static_cast<std::size_t>(r) * static_cast<std::size_t>(FSource.Width),
              FSource.Width, FDecoded.data());
    for (std::size_t k = 0; k < FWidth; ++k) {
      const Pixel4 *src = FDecoded.data() + 2 * k + (kMargin - 3);
      Pixel4 acc = {0, 0, 0, 0};
      for (std::size_t j = 0; j < kTaps; ++j)
        acc += src[j] * FWeights[j];
      row[k] = acc;
    }
    return row;
  }

private:
  const TBitmapData &FSource;
  const std::array<float, kTaps> &FWeights;
  std::size_t FWidth;
  std::vector<Pixel4> FDecoded;
  std::vector<Pixel4> FRows;
  std::array<int, kTaps> FTags{};
};

} // namespace

TBitmapData HalveBitmap(const TBitmapData &source) {
  const int sw = source.Width, sh = source.Height;
  TBitmapData out;
  if (sw < 2 || sh < 2 || sw % 2 != 0 || sh % 2 != 0 ||
      source.Pixels.size() != static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh))
    return out;
  const int w = sw / 2, h = sh / 2;
  const auto &weights = tables().Weights;
  const auto uw = static_cast<std::size_t>(w);
  out.Width = w;
  out.Height = h;
  out.BitsPixel = 32;
  out.Pixels.resize(uw * static_cast<std::size_t>(h));
  AcrossRows across(source, weights);
  std::vector<Pixel4> sum(uw);
  for (int l = 0; l < h; ++l) {
    std::fill(sum.begin(), sum.end(), Pixel4{0, 0, 0, 0});
    for (int j = 0; j < kTaps; ++j) {
      const Pixel4 *src = across.Row(std::clamp(2 * l - 3 + j, 0, sh - 1));
      const float wj = weights[static_cast<std::size_t>(j)];
      for (std::size_t k = 0; k < uw; ++k)
        sum[k] += src[k] * wj;
    }
    std::uint32_t *dst = out.Pixels.data() + static_cast<std::size_t>(l) * uw;
    for (std::size_t k = 0; k < uw; ++k) {
      const Pixel4 px = sum[k];
      const float alpha = px[kAlpha];
      const float reciprocal = alpha != 0.0f ? 1.0f / alpha : 0.0f;
      std::uint8_t b[kChannels];
      for (int c = 0; c < kChannels; ++c)
        b[c] = c == kAlpha ? linearToByte(alpha) : linearToSrgb(px[c] * reciprocal);
      std::memcpy(&dst[k], b, sizeof b);
    }
  }
  return out;
}

} // namespace tn
