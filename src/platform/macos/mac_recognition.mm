// Image decoding (Image I/O) and text recognition (Vision).
#include "platform/macos/mac_platform.h"

#import <ImageIO/ImageIO.h>
#import <Vision/Vision.h>

#include <vector>

namespace tapwright::macos {

static_assert(TextRecognitionSettings{}.recognitionLevel == VNRequestTextRecognitionLevelAccurate);
static_assert(VNRequestTextRecognitionLevelAccurate == 0);

std::unique_ptr<Image> MacPlatform::decodeImage(std::span<const std::uint8_t> bytes) {
  return inAutoreleasePool([&]() -> std::unique_ptr<Image> {
    // Copied: the decoded image reads its pixels from the source lazily, so
    // the bytes must live as long as the image, not as long as the caller's.
    CFOwned<CFDataRef> data(CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size())));
    if (!data) return nullptr;
    CFOwned<CGImageSourceRef> source(CGImageSourceCreateWithData(data.get(), nullptr));
    if (!source) return nullptr;
    CGImageRef image = CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr);
    if (!image) return nullptr;
    // Image I/O decodes pixels only when they are first drawn, so the size read
    // here comes from the header and nothing large has been allocated yet.
    auto decoded = std::make_unique<MacImage>(image);
    const std::uint64_t width = CGImageGetWidth(image);
    const std::uint64_t height = CGImageGetHeight(image);
    if (width == 0 || height == 0 || width > kMaxImagePixels / height) return nullptr;
    return decoded;
  });
}

std::vector<TextObservation> MacPlatform::recognizeText(const Image& image,
                                                        const TextRecognitionSettings& settings) {
  auto mac = dynamic_cast<const MacImage *>(&image);
  if (!mac) throw PlatformError("The image to recognise was not made by this platform.");
  return inAutoreleasePool([&] {
    VNRecognizeTextRequest *request = [[VNRecognizeTextRequest alloc] init];
    request.recognitionLevel = static_cast<VNRequestTextRecognitionLevel>(settings.recognitionLevel);
    request.usesLanguageCorrection = settings.usesLanguageCorrection;
    request.automaticallyDetectsLanguage = settings.automaticallyDetectsLanguage;

    VNImageRequestHandler *handler = [[VNImageRequestHandler alloc] initWithCGImage:mac->cgImage()
                                                                            options:@{}];
    NSError *error = nil;
    // Runs the request to its end on this thread.
    if (![handler performRequests:@[ request ] error:&error])
      throw PlatformError(error ? describe(error) : "Text recognition failed without an error.");

    std::vector<TextObservation> observations;
    NSArray<VNRecognizedTextObservation *> *results = request.results;
    observations.reserve(results.count);
    for (NSUInteger i = 0; i < results.count; ++i) {
      VNRecognizedTextObservation *observation = [results objectAtIndex:i];
      TextObservation found;
      NSArray<VNRecognizedText *> *candidates = [observation topCandidates:1];
      if (candidates.count > 0) {
        VNRecognizedText *best = [candidates objectAtIndex:0];
        found.topCandidate = RecognizedText{utf8(best.string), best.confidence};
      }
      CGRect box = observation.boundingBox;
      found.boundingBox = Rect{box.origin.x, box.origin.y, box.size.width, box.size.height};
      observations.push_back(std::move(found));
    }
    return observations;
  });
}

}  // namespace tapwright::macos
