#include "platform/image/png.h"

#include <libdeflate.h>
#include <spng.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace tapwright::image {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Larger chunks are allowed, but some readers choke on IDAT chunks near 2^31.
constexpr std::size_t kMaxChunk = 1u << 30;
// Larger images are not decoded: four bytes a pixel, this is 400 MB.
constexpr std::uint64_t kMaxDecodedPixels = 100'000'000;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct SpngDeleter {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

void putBigEndian(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void putChunk(Bytes& out, const char type[4], const std::uint8_t* data, std::size_t size) {
  putBigEndian(out, static_cast<std::uint32_t>(size));
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  putBigEndian(out, static_cast<std::uint32_t>(libdeflate_crc32(0, out.data() + start, size + 4)));
}

std::uint8_t paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Writes the filtered row (without its filter-type byte) for one filter.
void filterRow(PngFilter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t length,
               std::size_t bpp, std::uint8_t* out) {
  switch (filter) {
    case PngFilter::NoFilter:
      std::memcpy(out, row, length);
      break;
    case PngFilter::Sub:
      for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - (i >= bpp ? row[i - bpp] : 0));
      break;
    case PngFilter::Up:
      for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
      break;
    case PngFilter::Average:
      for (std::size_t i = 0; i < length; ++i) {
        int left = i >= bpp ? row[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - ((left + above[i]) >> 1));
      }
      break;
    case PngFilter::Paeth:
      for (std::size_t i = 0; i < length; ++i) {
        int left = i >= bpp ? row[i - bpp] : 0;
        int upperLeft = i >= bpp ? above[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - paeth(left, above[i], upperLeft));
      }
      break;
    case PngFilter::Adaptive:
      break;  // resolved per row by the caller
  }
}

std::uint64_t magnitude(const std::uint8_t* data, std::size_t length) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < length; ++i)
    sum += static_cast<std::uint8_t>(std::abs(static_cast<std::int8_t>(data[i])));
  return sum;
}

// One image row in the file's channel layout.
void packRow(const Bitmap& bitmap, std::int64_t y, std::uint8_t* out) {
  const std::uint8_t* in = bitmap.row(y);
  const auto width = static_cast<std::size_t>(bitmap.width());
  if (bitmap.order() == ChannelOrder::Rgba) {
    std::memcpy(out, in, width * 4);
    return;
  }
  for (std::size_t x = 0; x < width; ++x, in += 4, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

}  // namespace

bool hasPngSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignature.size() &&
         std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) == 0;
}

std::optional<Bytes> encodePng(const Bitmap& bitmap, const PngSettings& settings) {
  if (bitmap.width() <= 0 || bitmap.height() <= 0 ||
      bitmap.width() > std::numeric_limits<std::int32_t>::max() ||
      bitmap.height() > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  const std::size_t channels = bitmap.hasAlpha() ? 4 : 3;
  const std::size_t length = static_cast<std::size_t>(bitmap.width()) * channels;
  const auto height = static_cast<std::size_t>(bitmap.height());

  // Filter every row into one buffer: the filter-type byte, then the row. The
  // big buffers are left uninitialised: every byte is written before use.
  const std::size_t filteredSize = height * (length + 1);
  std::unique_ptr<std::uint8_t[]> filtered(new (std::nothrow) std::uint8_t[filteredSize]);
  if (!filtered) return std::nullopt;
  std::vector<std::uint8_t> previous(length, 0), current(length), candidate(length);
  const std::size_t sourceRowBytes = static_cast<std::size_t>(bitmap.width()) * 4;
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* out = filtered.get() + y * (length + 1);
    PngFilter filter = settings.filter;
    // Most rows of a screen are the same as the one above: under Up they are
    // all zeros, found by one comparison of the source rows.
    if (filter == PngFilter::Up && y > 0 &&
        std::memcmp(bitmap.row(static_cast<std::int64_t>(y)), bitmap.row(static_cast<std::int64_t>(y) - 1),
                    sourceRowBytes) == 0) {
      out[0] = static_cast<std::uint8_t>(filter);
      std::memset(out + 1, 0, length);
      continue;  // `previous` already holds this row
    }
    packRow(bitmap, static_cast<std::int64_t>(y), current.data());
    if (filter == PngFilter::Adaptive) {
      std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
      for (PngFilter option :
           {PngFilter::NoFilter, PngFilter::Sub, PngFilter::Up, PngFilter::Average, PngFilter::Paeth}) {
        filterRow(option, current.data(), previous.data(), length, channels, candidate.data());
        std::uint64_t score = magnitude(candidate.data(), length);
        if (score < best) {
          best = score;
          filter = option;
          std::memcpy(out + 1, candidate.data(), length);
        }
      }
    } else {
      filterRow(filter, current.data(), previous.data(), length, channels, out + 1);
    }
    out[0] = static_cast<std::uint8_t>(filter);
    std::swap(previous, current);
  }

  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(settings.level));
  if (!compressor) return std::nullopt;
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filteredSize);
  std::unique_ptr<std::uint8_t[]> compressed(new (std::nothrow) std::uint8_t[bound]);
  if (!compressed) return std::nullopt;
  std::size_t size =
      libdeflate_zlib_compress(compressor.get(), filtered.get(), filteredSize, compressed.get(), bound);
  if (size == 0) return std::nullopt;
  filtered.reset();

  Bytes png(kSignature.begin(), kSignature.end());
  png.reserve(size + size / kMaxChunk * 12 + 64);
  std::uint8_t header[13];
  auto put32 = [](std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
  };
  put32(header, static_cast<std::uint32_t>(bitmap.width()));
  put32(header + 4, static_cast<std::uint32_t>(bitmap.height()));
  header[8] = 8;                             // bits per channel
  header[9] = channels == 4 ? 6 : 2;         // truecolour, with or without alpha
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
  putChunk(png, "IHDR", header, sizeof header);
  for (std::size_t at = 0; at < size; at += kMaxChunk) {
    putChunk(png, "IDAT", compressed.get() + at, std::min(kMaxChunk, size - at));
  }
  putChunk(png, "IEND", nullptr, 0);
  return png;
}

std::unique_ptr<Bitmap> decodePng(std::span<const std::uint8_t> bytes) {
  if (!hasPngSignature(bytes)) return nullptr;
  std::unique_ptr<spng_ctx, SpngDeleter> context(spng_ctx_new(0));
  if (!context) return nullptr;
  if (spng_set_png_buffer(context.get(), bytes.data(), bytes.size()) != 0) return nullptr;
  spng_ihdr header{};
  if (spng_get_ihdr(context.get(), &header) != 0) return nullptr;
  if (header.width == 0 || header.height == 0 ||
      std::uint64_t{header.width} * header.height > kMaxDecodedPixels) {
    return nullptr;
  }
  std::size_t size = 0;
  if (spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size) != 0) return nullptr;
  auto bitmap = Bitmap::allocate(header.width, header.height, ChannelOrder::Rgba);
  if (!bitmap || size != bitmap->stride() * header.height) return nullptr;
  // Transparency given by a tRNS chunk becomes alpha, as in any image viewer.
  if (spng_decode_image(context.get(), bitmap->row(0), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
    return nullptr;
  return bitmap;
}

}  // namespace tapwright::image
