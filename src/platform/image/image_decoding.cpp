#include "platform/image/image_decoding.h"

#include <fcntl.h>
#include <spng.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <vector>

#include "platform/image/leptonica_library.h"
#include "platform/image/png.h"

namespace tapwright::image {
namespace {

bool withinPixelLimit(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width * height <= kMaxImagePixels;
}

struct SpngDeleter {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

// Row by row into grey: only one RGBA row exists at a time. Interlaced files
// arrive pass by pass, so they are decoded whole, within the budget.
std::unique_ptr<GreyImage> decodePngGrey(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<spng_ctx, SpngDeleter> context(spng_ctx_new(0));
  if (!context) return nullptr;
  // libspng's own limit on chunk sizes; the pixel limit is ours.
  spng_set_chunk_limits(context.get(), 1u << 24, 1u << 26);
  if (spng_set_png_buffer(context.get(), bytes.data(), bytes.size()) != 0) return nullptr;
  spng_ihdr header{};
  if (spng_get_ihdr(context.get(), &header) != 0) return nullptr;
  if (!withinPixelLimit(header.width, header.height)) return nullptr;
  const std::uint64_t rowBytes = std::uint64_t{header.width} * 4;
  if (header.interlace_method != 0 && rowBytes * header.height > kDecodeMemoryBudget) return nullptr;
  auto grey = GreyImage::allocate(header.width, header.height);
  if (!grey) return nullptr;
  if (header.interlace_method != 0) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(rowBytes * header.height));
    if (spng_decode_image(context.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
      return nullptr;
    for (std::uint32_t y = 0; y < header.height; ++y) {
      const std::uint8_t* p = rgba.data() + y * rowBytes;
      std::uint8_t* out = grey->row(y);
      for (std::uint32_t x = 0; x < header.width; ++x, p += 4)
        out[x] = luminanceOverWhite(p[0], p[1], p[2], p[3]);
    }
    return grey;
  }
  if (spng_decode_image(context.get(), nullptr, 0, SPNG_FMT_RGBA8,
                        SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0)
    return nullptr;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
  for (std::uint32_t y = 0; y < header.height; ++y) {
    const int status = spng_decode_row(context.get(), row.data(), row.size());
    if (status != 0 && !(status == SPNG_EOI && y + 1 == header.height)) return nullptr;
    const std::uint8_t* p = row.data();
    std::uint8_t* out = grey->row(y);
    for (std::uint32_t x = 0; x < header.width; ++x, p += 4)
      out[x] = luminanceOverWhite(p[0], p[1], p[2], p[3]);
  }
  return grey;
}

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg-turbo converts to grey itself (it then skips the colour planes);
// CMYK files, which it cannot, arrive as CMYK and are converted here.
std::unique_ptr<GreyImage> decodeJpegGrey(std::span<const std::uint8_t> bytes) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegError*>(common->err)->jump, 1);
  };
  error.manager.output_message = [](j_common_ptr) {};
  std::unique_ptr<GreyImage> grey;
  std::vector<std::uint8_t> row;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  // Progressive files keep every coefficient of the image while they decode;
  // beyond the budget libjpeg fails instead of allocating.
  info.mem->max_memory_to_use = static_cast<long>(kDecodeMemoryBudget);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
      !withinPixelLimit(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  grey = GreyImage::allocate(info.output_width, info.output_height);
  if (!grey) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  row.resize(static_cast<std::size_t>(info.output_width) * static_cast<std::size_t>(info.output_components));
  while (info.output_scanline < info.output_height) {
    const JDIMENSION y = info.output_scanline;
    JSAMPROW target = cmyk ? row.data() : grey->row(y);
    if (jpeg_read_scanlines(&info, &target, 1) != 1) break;
    if (cmyk) {
      // Adobe writes CMYK inverted: each value is already 255 minus the ink.
      std::uint8_t* out = grey->row(y);
      for (JDIMENSION x = 0; x < info.output_width; ++x) {
        const std::uint8_t* p = row.data() + x * 4;
        out[x] = luminance(p[0] * p[3] / 255u, p[1] * p[3] / 255u, p[2] * p[3] / 255u);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return grey;
}

// A Pix of the loaded Leptonica, destroyed by it.
class PixPtr {
 public:
  PixPtr(const LeptonicaFunctions& library, Pix* pix) : library_(library), pix_(pix) {}
  ~PixPtr() { reset(); }
  PixPtr(const PixPtr&) = delete;
  PixPtr& operator=(const PixPtr&) = delete;
  Pix* get() const { return pix_; }
  explicit operator bool() const { return pix_ != nullptr; }
  void reset(Pix* pix = nullptr) {
    if (pix_) library_.pixDestroy(&pix_);
    pix_ = pix;
  }

 private:
  const LeptonicaFunctions& library_;
  Pix* pix_;
};

// Sends standard error to /dev/null while it lives. The codecs under Leptonica
// print warnings there with handlers of their own that Leptonica does not let
// us replace.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// The other formats through Leptonica, which decodes a whole image at its
// own depth (up to four bytes a pixel) before it can be made grey: the header
// must show that this fits the budget.
std::unique_ptr<GreyImage> decodeWithLeptonica(std::span<const std::uint8_t> bytes) {
  const LeptonicaFunctions* library = leptonica();
  if (!library) return nullptr;
  const LeptonicaFunctions& lept = *library;
  // Leptonica reports every refusal on standard error, which carries nothing
  // but the helper's own silence here.
  lept.setMsgSeverity(L_SEVERITY_NONE);
  QuietStandardError quiet;
  l_int32 format = 0, w = 0, h = 0, bitsPerSample = 0, samplesPerPixel = 0, colormapped = 0;
  if (lept.pixReadHeaderMem(bytes.data(), bytes.size(), &format, &w, &h, &bitsPerSample, &samplesPerPixel,
                            &colormapped) != 0)
    return nullptr;
  if (w <= 0 || h <= 0 || !withinPixelLimit(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)))
    return nullptr;
  const std::uint64_t pixels = std::uint64_t(w) * std::uint64_t(h);
  // Leptonica's depths: 1, 2, 4, 8 or 16 bits for one sample, 32 for colour.
  const std::uint64_t bits = samplesPerPixel > 1 ? 32 : std::uint64_t(std::max(1, bitsPerSample));
  // JPEG 2000 decodes every component to 32-bit integers first.
  const std::uint64_t componentBytes = format == IFF_JP2 ? 4ull * std::max(1, samplesPerPixel) : 0;
  if (pixels * bits / 8 + pixels * componentBytes + pixels > kDecodeMemoryBudget + pixels) return nullptr;

  PixPtr pix(lept, lept.pixReadMem(bytes.data(), bytes.size()));
  if (!pix || lept.pixGetWidth(pix.get()) != w || lept.pixGetHeight(pix.get()) != h) return nullptr;
  if (lept.pixGetDepth(pix.get()) == 32 && lept.pixGetSpp(pix.get()) == 4) {
    pix.reset(lept.pixAlphaBlendUniform(pix.get(), 0xffffff00));
    if (!pix) return nullptr;
  }
  PixPtr eight(lept, lept.pixGetDepth(pix.get()) == 32 ? lept.pixConvertRGBToLuminance(pix.get())
                                                       : lept.pixConvertTo8(pix.get(), 0));
  pix.reset();
  if (!eight) return nullptr;
  auto grey = GreyImage::allocate(w, h);
  if (!grey) return nullptr;
  const l_uint32* words = lept.pixGetData(eight.get());
  const l_int32 wordsPerLine = lept.pixGetWpl(eight.get());
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint32* line = words + y * wordsPerLine;
    std::uint8_t* out = grey->row(y);
    for (l_int32 x = 0; x < w; ++x) out[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
  }
  return grey;
}

// Leptonica learns a GIF's size only by decoding it (giflib allocates the
// whole first image), so the sizes are read here first: the logical screen
// and the first image's descriptor, past any extensions and colour table.
bool gifWithinLimits(std::span<const std::uint8_t> bytes) {
  auto le16 = [&](std::size_t at) { return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8; };
  if (bytes.size() < 13 || std::memcmp(bytes.data(), "GIF8", 4) != 0) return true;  // not a GIF
  if (!withinPixelLimit(le16(6), le16(8))) return false;
  std::size_t at = 13;
  if (bytes[10] & 0x80) at += 3u << ((bytes[10] & 7) + 1);
  while (at < bytes.size()) {
    if (bytes[at] == 0x2C) return at + 9 <= bytes.size() && withinPixelLimit(le16(at + 5), le16(at + 7));
    if (bytes[at] != 0x21 || at + 2 > bytes.size()) return false;
    at += 2;  // introducer and label, then sub-blocks up to an empty one
    while (at < bytes.size() && bytes[at] != 0) at += bytes[at] + 1u;
    ++at;
  }
  return false;
}

bool hasJpegSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}  // namespace

std::unique_ptr<GreyImage> decodeGreyImage(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  if (hasPngSignature(bytes)) return decodePngGrey(bytes);
  if (hasJpegSignature(bytes)) return decodeJpegGrey(bytes);
  if (!gifWithinLimits(bytes)) return nullptr;
  return decodeWithLeptonica(bytes);
}

}  // namespace tapwright::image
