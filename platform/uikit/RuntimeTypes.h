#pragma once

// The encodings of the drawing layer's structures, so that points, sizes, rectangles and
// insets travel through messages of the class runtime as the platform's CGPoint, CGSize,
// CGRect and UIEdgeInsets.

#include <string>

#include "coregraphics/Geometry.h"
#include "runtime/TypeEncoding.h"

template <> struct rt::TypeEncoding<cg::Point> {
    static std::string text() { return "{CGPoint=dd}"; }
};
template <> struct rt::TypeEncoding<cg::Size> {
    static std::string text() { return "{CGSize=dd}"; }
};
template <> struct rt::TypeEncoding<cg::Rect> {
    static std::string text() { return "{CGRect={CGPoint=dd}{CGSize=dd}}"; }
};
template <> struct rt::TypeEncoding<cg::EdgeInsets> {
    static std::string text() { return "{UIEdgeInsets=dddd}"; }
};
