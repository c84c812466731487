#pragma once
// The bridge to OpenCV: template matching with scores where higher is better, and conversions
// between OpenCV images (cv::Mat), the image library's colour ROI (TQROIRGB) and bitmaps (QImage).
//
// Images handed across are 8 bits per channel, 3 channels in B, G, R byte order; score maps are
// 32-bit float, 1 channel. Pixel (x, y) is column x, row y. Returned objects belong to the caller
// (a cv::Mat shares its pixels by reference count, so a returned image stays valid on its own).
//
// Matching methods are OpenCV's numbers: 0 squared difference, 1 normalised squared difference,
// 2 cross correlation, 3 normalised cross correlation, 4 correlation coefficient, 5 normalised
// correlation coefficient (cv::TM_SQDIFF .. cv::TM_CCOEFF_NORMED). The displacement field uses
// method 5 with threshold -1e100 and ties rejected.
//
// THalvorOpenCVMatch::ComputeScores(method): the map has (search - template + 1) columns and rows;
// false and no map when either is <= 0. The two squared-difference methods are turned round so
// that higher is better: every value v becomes ref - v in float, with ref = 1 for method 1 and,
// for method 0, the largest value of the map (the search for it starting from -1).
//
// FindBest(threshold, method, rejectTies): scans the map row by row (y outer, x inner) from
// best = threshold - 1. A value below the threshold (or NaN) is skipped; a value above best
// becomes the result, at (x + template width / 2, y + template height / 2) with its score; a
// value equal to best, with rejectTies, discards the result while best stays. So a maximum that
// occurs twice gives no result unless a strictly larger value follows in scan order.
//
// Matching objects are used on one thread each; several may run at once on their own images.
// The conversions are re-entrant.
#include <QImage>
#include <opencv2/core.hpp>

#include <memory>

class TQROIRGB;

// The best match: the template centre in search-image coordinates and its score.
struct TPointTM {
    int X = 0;
    int Y = 0;
    double MatchScore = 0.0;
};

class THalvorOpenCVMatch {
public:
    // Keeps references to both images (the pixels are shared, not copied).
    THalvorOpenCVMatch(const cv::Mat& search, const cv::Mat& templ);

    // Computes ResultImage. False, with ResultImage empty, when the template is wider or taller
    // than the search image, when either image is empty, when their types differ or when the
    // method is not 0..5 (OpenCV would refuse those). A map of the previous call's size is
    // overwritten in place (one match object can serve many cells without new memory), so a
    // copy of it must be taken with clone().
    bool ComputeScores(int method);
    // Null when there is no map or no value qualifies (see above).
    std::unique_ptr<TPointTM> FindBest(double threshold, int method, bool rejectTies);

    // The scan of FindBest over a finished score map (32-bit float, 1 channel) of a template of
    // templWidth x templHeight.
    static std::unique_ptr<TPointTM> BestOfMap(const cv::Mat& map, int templWidth, int templHeight, double threshold,
                                               bool rejectTies);

    cv::Mat SearchImage;
    cv::Mat TemplateImage;
    cv::Mat ResultImage;
};

// g[x][y] of target from an 8-bit image: with 3 channels, channel 0 the integer mean
// (B + G + R) / 3, 1 red, 2 green, any other blue; with another channel count always the first
// byte. Nothing for other depths. Only the pixels that both image and target have are written.
void IplToGrey(const cv::Mat& image, TQROIRGB& target, int channel);
// A new ROI of the image's size: mask all set, g by IplToGrey, RGB32 = B | G << 8 | R << 16 for
// an 8-bit 3-channel image (0 for other images). Null for an empty image.
std::unique_ptr<TQROIRGB> IplToQLib(const cv::Mat& image, int channel);
// An 8-bit 3-channel image of the ROI's size from RGB32; the mask is ignored.
cv::Mat QLibToIpl(const TQROIRGB& roi);
// An 8-bit 3-channel B, G, R image of the bitmap's pixels (any bitmap format; the bitmap itself
// is left as it is). Empty for a null bitmap.
cv::Mat BitmapToIpl(const QImage& bitmap);
// A 24-bit bitmap (QImage::Format_RGB888) of an 8-bit image with 1 (grey, spread to B, G, R as
// cv::COLOR_GRAY2BGR does), 3 (B, G, R) or 4 (B, G, R, ignored) channels. A null bitmap for other
// images.
QImage IplToBitmap(const cv::Mat& image);
// An exact copy of the rectangle (same depth and channels) with its own pixels. Empty when the
// rectangle is empty or does not lie inside the image.
cv::Mat CropIpl(const cv::Mat& image, int x, int y, int width, int height);
// One value of a 32-bit float image; NaN for another type or a position outside.
float PixelF32(const cv::Mat& image, int x, int y, int channel);

// The smoothing the displacement works on: an 11 x 11 Gaussian with both sigmas derived from the
// kernel size (2.0), replicating the border pixels; same size and type as the source.
cv::Mat GaussianSmooth11(const cv::Mat& image);
