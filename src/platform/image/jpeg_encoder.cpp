#include "platform/image/jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace tapwright::image {
namespace {

constexpr std::int64_t kLargestSide = 65535;

// libjpeg's default reaction to an error is to end the process; this one
// jumps back to the encoder instead.
struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jumpBack(j_common_ptr info) {
  auto* error = reinterpret_cast<ErrorJump*>(info->err);
  std::longjmp(error->jump, 1);
}

void stayQuiet(j_common_ptr, int) {}

// Everything libjpeg touches between setjmp and longjmp lives here, outside
// the function that calls setjmp, so no local variable is left indeterminate.
struct Encoder {
  jpeg_compress_struct info{};
  ErrorJump error{};
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;

  ~Encoder() {
    jpeg_destroy_compress(&info);
    std::free(output);
  }

  bool run(const FourByteRows& rows, int quality) {
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpBack;
    error.manager.emit_message = stayQuiet;
    if (setjmp(error.jump)) return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &output, &outputSize);
    info.image_width = static_cast<JDIMENSION>(rows.width);
    info.image_height = static_cast<JDIMENSION>(rows.height);
    info.input_components = 4;
    info.in_color_space = rows.blueFirst ? JCS_EXT_BGRX : JCS_EXT_RGBX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Full colour resolution at high qualities, where fine coloured text
    // would otherwise bleed; halved chroma below, where size matters more.
    const int chroma = quality >= 90 ? 1 : 2;
    info.comp_info[0].h_samp_factor = chroma;
    info.comp_info[0].v_samp_factor = chroma;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(rows.first + static_cast<std::size_t>(info.next_scanline) * rows.stride);
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
  }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeJpeg(const FourByteRows& rows, int quality) {
  if (!rows.first || rows.width <= 0 || rows.height <= 0 || rows.width > kLargestSide ||
      rows.height > kLargestSide)
    return std::nullopt;
  Encoder encoder;
  if (!encoder.run(rows, std::clamp(quality, 1, 100)) || !encoder.output) return std::nullopt;
  return std::vector<std::uint8_t>(encoder.output, encoder.output + encoder.outputSize);
}

}  // namespace tapwright::image
