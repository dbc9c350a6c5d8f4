// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// Vision: one text-recognition request over one image.
#pragma once

#import <CoreGraphics/CoreGraphics.h>
#import <Foundation/Foundation.h>

NS_ASSUME_NONNULL_BEGIN

typedef float VNConfidence;
typedef NSString *VNImageOption;

@interface VNObservation : NSObject <NSCopying>
@end

@interface VNDetectedObjectObservation : VNObservation
@property(readonly) CGRect boundingBox;
@end

@interface VNRectangleObservation : VNDetectedObjectObservation
@end

API_AVAILABLE(macos(10.15))
@interface VNRecognizedText : NSObject <NSCopying>
@property(readonly, copy) NSString *string;
@property(readonly) VNConfidence confidence;
@end

API_AVAILABLE(macos(10.15))
@interface VNRecognizedTextObservation : VNRectangleObservation
- (NSArray<VNRecognizedText *> *)topCandidates:(NSUInteger)maxCandidateCount;
@end

@interface VNRequest : NSObject <NSCopying>
@property(readonly, copy, nullable) NSArray<__kindof VNObservation *> *results;
@end

@interface VNImageBasedRequest : VNRequest
@end

enum VNRequestTextRecognitionLevel : NSInteger {
  VNRequestTextRecognitionLevelAccurate = 0,
};
typedef enum VNRequestTextRecognitionLevel VNRequestTextRecognitionLevel;

API_AVAILABLE(macos(10.15))
@interface VNRecognizeTextRequest : VNImageBasedRequest
@property(readwrite, nonatomic, assign) VNRequestTextRecognitionLevel recognitionLevel;
@property(readwrite, nonatomic, assign) BOOL usesLanguageCorrection;
@property(readwrite, nonatomic, assign) BOOL automaticallyDetectsLanguage API_AVAILABLE(macos(13.0));
@property(readonly, copy, nullable) NSArray<VNRecognizedTextObservation *> *results;
@end

@interface VNImageRequestHandler : NSObject
- (instancetype)initWithCGImage:(CGImageRef)image options:(NSDictionary<VNImageOption, id> *)options;
- (BOOL)performRequests:(NSArray<VNRequest *> *)requests error:(NSError *_Nullable *_Nullable)error;
@end

NS_ASSUME_NONNULL_END
