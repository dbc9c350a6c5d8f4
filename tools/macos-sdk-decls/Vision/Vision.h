// Our own minimal declarations, from Apple's documentation, for the Linux
// syntax check of the macOS backend (see tools/macos-sdk-decls/README.md).
// Vision: one text-recognition request over one image.
#pragma once

#import <CoreGraphics/CoreGraphics.h>
#import <Foundation/Foundation.h>

typedef float VNConfidence;
typedef NSString *VNImageOption;

@interface VNObservation : NSObject <NSCopying>
@end

@interface VNDetectedObjectObservation : VNObservation
@property(readonly) CGRect boundingBox;
@end

@interface VNRectangleObservation : VNDetectedObjectObservation
@end

@interface VNRecognizedText : NSObject <NSCopying>
@property(readonly, copy) NSString *_Nonnull string;
@property(readonly) VNConfidence confidence;
@end

@interface VNRecognizedTextObservation : VNRectangleObservation
- (NSArray<VNRecognizedText *> *_Nonnull)topCandidates:(NSUInteger)maxCandidateCount;
@end

@interface VNRequest : NSObject <NSCopying>
@property(readonly, copy, nullable) NSArray<VNObservation *> *results;
@end

@interface VNImageBasedRequest : VNRequest
@end

enum VNRequestTextRecognitionLevel : NSInteger {
  VNRequestTextRecognitionLevelAccurate = 0,
};
typedef enum VNRequestTextRecognitionLevel VNRequestTextRecognitionLevel;

@interface VNRecognizeTextRequest : VNImageBasedRequest
@property(readwrite, nonatomic, assign) VNRequestTextRecognitionLevel recognitionLevel;
@property(readwrite, nonatomic, assign) BOOL usesLanguageCorrection;
@property(readwrite, nonatomic, assign) BOOL automaticallyDetectsLanguage;
@property(readonly, copy, nullable) NSArray<VNRecognizedTextObservation *> *results;
@end

@interface VNImageRequestHandler : NSObject
- (instancetype _Nonnull)initWithCGImage:(CGImageRef _Nonnull)image
                                 options:(NSDictionary<VNImageOption, id> *_Nonnull)options;
- (BOOL)performRequests:(NSArray<VNRequest *> *_Nonnull)requests error:(NSError *_Nullable *_Nullable)error;
@end
