#pragma once
// TPreparedTemplate: one template searched in several windows by normalised correlation
// coefficient, its spectrum made once.
//
//   TPreparedTemplate t;
//   t.Prepare(templateF);          // 32-bit float, 1 to 4 channels; the pixels are shared
//   t.Match(windowA, scoresA);     // scores as cv::matchTemplate(windowA, templateF, ..., TM_CCOEFF_NORMED)
//   t.Match(windowB, scoresB);     // the template's spectrum is reused when the sizes allow
//
// Contract:
//  - Match gives, bit for bit, the map cv::matchTemplate gives for the same window and template
//    with method 5 (the same blocks, transform sizes, transforms, products, channel sums in
//    float and the same normalisation in double, in the same order); tests/registration compare
//    both over many sizes, flat windows included.
//  - OpenCV computes the spectrum of every channel of the template on each call; it depends only
//    on the template and the transform size, which depends on the size of the map. Windows of
//    one cell's fine search nearly always give the same transform size, so all but the first of
//    them skip that third of the work.
//  - The window must be of the template's type and at least its size (float depth only). The
//    caller must not change the template's pixels between Prepare and the last Match.
//  - Buffers are kept from call to call; one object is used by one thread at a time.
#include <opencv2/core.hpp>

class TPreparedTemplate {
public:
    void Prepare(const cv::Mat& templ);
    void Match(const cv::Mat& window, cv::Mat& scores);

    // Transform sizes for which the spectrum was made since Prepare (for tests).
    int SpectraMade() const { return fSpectraMade; }

private:
    void MakeSpectrum(cv::Size transform);
    void Normalise(const cv::Mat& window, cv::Mat& scores);

    cv::Mat fTemplate;
    cv::Scalar fMean, fDeviation;
    cv::Size fTransform{0, 0};
    cv::Mat fSpectrum;  // channel k in rows k * height .. (k + 1) * height - 1
    cv::Mat fPlane, fWork, fChannelSum, fSum, fSquares;
    int fSpectraMade = 0;
};
